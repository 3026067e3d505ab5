// What the run time and the machine boot need of DOS beyond its calls: the
// layout of the program that DOS has loaded, and handle details.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/settings.h"

namespace dos::internal {

void Boot(const machine::Settings& c);
void Shut();

// Builds the memory control block chain afresh with the program's environment
// block and its memory block (all memory up to 640 KiB), and its PSP with the
// command tail made of `args`. Returns the PSP segment.
std::uint16_t Load_Program(const std::string& program_name, const std::vector<std::string>& args);
// Closes the files the program left open (DOS does this at its end).
void End_Program();
std::uint16_t Program_Psp();  // valid from boot on

// The current drive and every drive's current directory as text (DOSDIRS),
// and the same taken in: from the parent at boot, from a child machine
// program when it ends. A text that does not read whole changes nothing; a
// folder that is gone leaves its drive at the root.
std::string Directories_Text();
void Take_Directories(const std::string& text);
// At the end: what the parent asked for in DOSDIRSOUT, written there.
void Hand_Back_Directories();
}  // namespace dos::internal
