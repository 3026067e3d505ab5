// The host's main of a program of the machine. A program's main.cpp calls
// one of these and nothing else of the host.
#pragma once
#include "machine/runtime.h"

namespace machine {

// Reads the configuration (a malformed variable is one line and exit code
// 2), boots the machine in the terminal, runs `main` on it, gives the
// terminal back, prints the run-time error report if there is one, and gives
// the program's exit code.
int Run_In_Terminal(const char* program_name, rt::Program_Main main, int argc, char** argv);

// The same for a program that shares the terminal as a plain stream
// (COMMAND): console output goes to standard output as text, nothing is
// drawn. A malformed variable is one line and exit code 1; a run-time
// error report goes to standard error.
int Run_Streamed(rt::Program_Main main, int argc, char** argv);

// The same for the command interpreter: as a plain stream on standard output,
// or, when `wants_keys` (its prompt) and standard input and output are a
// terminal, with the terminal in raw mode and the console written through as
// plain text. As a stream it still takes keys when standard input is a
// terminal, in raw mode only while it waits for one.
int Run_Interpreter(rt::Program_Main main, int argc, char** argv, bool wants_keys);

// Whether the running program reads the terminal's keys (at the prompt, or
// as a stream over a terminal) rather than having none to read.
bool Reads_Terminal_Keys();

}  // namespace machine
