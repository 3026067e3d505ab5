// The run time's part in a machine boot.
#pragma once
#include <cstdint>

namespace rt::internal {

// Sets the heap and the run-time state up for the program image that DOS
// has laid out at boot, so units can use their state before a program runs.
void Boot_Reset();

// Moves the heap's end down to just above what is in use, with `slack`
// bytes to spare (the free list moves with it), so a DOS program that this
// program runs gets the memory above. Returns the linear address of the new
// end; the heap is unchanged when no program is running.
std::uint32_t Lower_Heap_End(std::uint32_t slack);
// Gives the heap its end back (the block has been grown to it again).
void Raise_Heap_End(std::uint32_t end);

// Called by Replace_File just before the new file takes the old one's
// place, for tests that put another program's work in between; none by
// default.
void Set_Before_Replace(void (*hook)());

}  // namespace rt::internal
