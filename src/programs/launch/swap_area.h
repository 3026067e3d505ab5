// The swap area the launcher writes TOLVANE's image into: pages of expanded
// memory when a manager is present, otherwise a hidden swap file on a drive
// that is no floppy and has room for the image.
#pragma once
#include <cstdint>
#include <string_view>

// Settings fixed at build time.
constexpr bool kUseEms = true;          // EMS is tried before the swap file
constexpr bool kQuietInEms = true;      // a swap area in EMS switches the messages off
constexpr bool kFloppySwap = false;     // the swap file may not go on a floppy
constexpr bool kHiddenSwapFile = true;  // hidden and system attributes

// Swap state, zero at start-up; the launcher copies what it needs into its
// resident part before the image leaves memory.
struct Swap_State {
  bool ems_allocated;
  bool file_allocated;
  std::int32_t bytes_to_swap;
  std::uint16_t ems_handle;
  std::uint16_t page_frame;
  std::uint16_t file_handle;
  char file_name[80];  // NUL-terminated
};
Swap_State& Swap();

// Fixes the bytes to swap (swap boundary up to `last`, a linear address) and
// gets EMS pages or a swap file named `name` for them.
bool Prepare_Swap_Area(std::uint32_t last, std::string_view name);
void Release_Swap_Area();
// When the program ends while its image is out of memory (a signal during a
// run, an image that cannot come back), the swap state in the image is gone:
// this puts it back from the resident part's copies, so that the exit chain
// can still free the EMS pages and delete the swap file. Otherwise nothing.
void Recover_Swap_State();
bool Expanded_Memory_Present();

// Drive classes of Classify_Drive.
enum Drive_Class : int {
  kFloppy360 = 0, kFloppy720 = 1, kFloppy1200 = 2, kFloppy1440 = 3, kFloppyOther = 4,
  kMediaFdOdd = 5, kFixedDisk = 6, kSingleFat = 7, kSubstituted = 8, kUnrecognised = 9,
  kInvalidDrive = 10
};
int Classify_Drive(char letter, char& real_letter);
bool Is_Floppy_Drive(char letter);

bool Make_Swap_File();
void Drop_Swap_File();
// Deletes a swap file of this name that no running instance holds (a killed
// run left it).
void Remove_Stale_Swap_File(std::string_view name);
