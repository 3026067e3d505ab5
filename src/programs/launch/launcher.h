// Running a program with TOLVANE swapped out: the image from the swap
// boundary to the heap top goes to expanded memory or to a swap file, the
// memory block shrinks to the resident part, the program runs through DOS
// EXEC, then the block grows back and the image is read in again.
#pragma once
#include <cstdint>
#include <string_view>

#include "programs/launch/resident.h"
#include "toolkit/toolkit.h"

// Called before and after a run: 0 the swap area is ready; 1 (empty command
// only) with an estimate in KiB of the memory the shell gets; 2 after the
// run when the command was not empty or the run failed; 3 after the run.
using Notifier = void (*)(Byte notification, std::uint16_t value);

// Runs `command` (through COMSPEC "/C " when `use_interpreter`, or always for
// an empty command) with the image swapped out. Result: 0 ran, -1 no heap
// block for the free-block list, -5 no swap area, 1 the image could not be
// written out or the block not shrunk, else the DOS error of EXEC.
std::int16_t Run_Swapped(std::string_view command, bool use_interpreter, Notifier notifier,
                         std::string_view swap_name);

// The swapping run itself, over the swap area already prepared. Gives the
// DOS error (0 success), also left in the run time's DOS error variable.
int Swap_And_Run(std::string_view program_path, std::string_view command_tail);


