/*
 * Holds one Swap_State, which Swap hands out by reference, so callers share changes.
 */
#include "launch/swap_area.h"

#include "platform/runtime.h"

namespace {
rt::Module_State<Swap_State> S;
}  // namespace

Swap_State& Swap() { return *S; }
bool Prepare_Swap_Area(std::uint32_t, std::string_view) { return false; }
void Release_Swap_Area() {}
bool Expanded_Memory_Present() { return false; }
// real_letter is set even though the drive is reported invalid.
int Classify_Drive(char letter, char& real_letter) { real_letter = letter; return kInvalidDrive; }
bool Is_Floppy_Drive(char) { return false; }
bool Make_Swap_File() { return false; }
void Drop_Swap_File() {}
