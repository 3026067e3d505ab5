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
}  // namespace dos::internal
