// Boots the whole machine (memory, vectors, BIOS data area, DOS, EMS, video,
// keyboard, mouse, clock) from a configuration, in a real terminal or
// headless for tests.
#pragma once
#include "host/config.h"

namespace machine {

// Terminal: the screen is presented and keys are read in the real terminal.
// Headless: for tests; keys come from a script, the screen stays in memory.
// Stream: a program that shares the terminal as a plain stream (COMMAND):
// console output goes to standard output as text, nothing is drawn, and it
// reads no keys.
enum class Presentation { Terminal, Headless, Stream };

void Boot(const host::Config& config, Presentation how);
const host::Config& Config();
Presentation How();

// Shuts the machine down: closes handles, gives the terminal back.
void Shut_Down();

}  // namespace machine

#include "machine/runtime.h"

namespace machine {

// The host's main of a program of the machine: reads the configuration (a
// malformed variable is one line and exit code 2), boots the machine in the
// terminal, runs `main` on it, gives the terminal back, prints the run-time
// error report if there is one, and gives the program's exit code.
int Run_In_Terminal(const char* program_name, rt::Program_Main main, int argc, char** argv);

// The same for the command interpreter: as a plain stream on standard output,
// or, when `wants_keys` and standard input and output are a terminal, with
// the terminal's keys and the console written through as plain text.
int Run_Interpreter(rt::Program_Main main, int argc, char** argv, bool wants_keys);

}  // namespace machine
