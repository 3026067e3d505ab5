// The launcher's resident part: what the swapping run needs while the image
// is out of memory, right after the program prefix, and the switches kept
// there (the status messages, a run in progress).
#pragma once
#include <cstdint>

#include "machine/memory.h"
#include "machine/runtime.h"

#pragma pack(push, 1)
struct Resident {
  std::int32_t bytes_to_swap;
  std::uint16_t ems_handle, page_frame, file_handle, prefix_seg;
  std::uint8_t area;                // 1 EMS, 2 swap file, 0 none
  std::int32_t bytes_left;
  std::uint16_t status;
  std::uint8_t cursor_row, cursor_column;
  std::uint8_t in_ems;
  std::uint8_t quiet;               // message switch: 0 on (as at program start), 1 off
  std::uint8_t image_out;           // from the write-out to the read-back
  mem::Far_Ptr program_path, command_tail;
  std::uint16_t former_size;        // paragraphs of the block before the shrink
  mem::Far_Ptr old_1b, old_23;
  std::uint8_t do_nothing;          // a bare IRET, where INT 1Bh and 23h point during the run
  char path_copy[64];
  std::uint8_t tail_copy[128];      // length byte and characters
  char swap_name[80];               // for cleaning up if the image cannot come back
  std::uint8_t fcb_scratch[37];
  std::uint8_t stack[512];
  char msg_out[15], msg_out_clear[17], msg_in[16], msg_in_clear[16];
};
#pragma pack(pop)
static_assert(sizeof(Resident) <= rt::kResidentSize - 256, "the resident part is 4,736 bytes with the PSP");


Resident& Resident_Part();

// The status messages on handle 2 ("Swapping out...", "Swapping in...").
void Set_Swap_Messages(bool on);
bool Swap_Messages_On();
// Start-up: no run in progress.
void Clear_Run_State();
