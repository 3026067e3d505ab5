#include "programs/launch/launcher.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "programs/launch/resident.h"
#include "programs/launch/swap_area.h"
#include "machine/bios.h"
#include "machine/dos.h"
#include "machine/ems.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace {

#pragma pack(push, 1)
struct Exec_Data {                  // 238 bytes, built on the resident stack
  std::uint16_t environment;        // parameter block
  mem::Far_Ptr tail, fcb1, fcb2;
  char path[64];                    // NUL-terminated, at most 63 characters
  std::uint8_t tail_text[128];      // length byte, at most 126 characters, 0Dh
  std::uint8_t fcb_1[16], fcb_2[16];
};
static_assert(sizeof(Exec_Data) == 238);
#pragma pack(pop)

mem::Far_Ptr Far(std::uint32_t linear) {
  return mem::Far_Ptr{std::uint16_t(linear & 0xF), std::uint16_t(linear >> 4)};
}
std::uint32_t Linear_Of(const void* p) {
  return std::uint32_t(static_cast<const std::uint8_t*>(p) - mem::Base());
}

constexpr std::uint32_t kEmsPiece = 16384;
constexpr std::uint32_t kFilePiece = 32768;

void Put_Messages(Resident& r) {
  std::memcpy(r.msg_out, "Swapping out...", 15);
  r.msg_out_clear[0] = '\r';
  std::memset(r.msg_out_clear + 1, ' ', 15);
  r.msg_out_clear[16] = '\r';
  std::memcpy(r.msg_in, "\r\nSwapping in...", 16);
  r.msg_in_clear[0] = '\r';
  std::memset(r.msg_in_clear + 1, ' ', 14);
  r.msg_in_clear[15] = '\r';
}

void Message(const char* text, std::uint16_t n) {
  if (!Swap_Messages_On()) return;
  std::uint16_t done = 0;
  dos::Write(2, text, n, done);
}

// Words, with the single odd byte first, as the page frame copies go.
void Copy_Words(std::uint32_t to, std::uint32_t from, std::uint32_t count) {
  std::uint8_t* d = mem::Ptr(to);
  const std::uint8_t* s = mem::Ptr(from);
  if (count & 1) {
    *d++ = *s++;
    --count;
  }
  for (std::uint32_t i = 0; i < count; i += 2) {
    std::uint16_t w;
    std::memcpy(&w, s + i, 2);
    std::memcpy(d + i, &w, 2);
  }
}

// The image cannot come back: end at once with exit code 1 and no message
// (the exit chain still frees the swap area, see Recover_Swap_State).
[[noreturn]] void Fatal_End() { dos::Terminate(1); }

bool Write_Out(Resident& r, std::uint32_t source) {
  if (r.area == 1) {
    ems::Save_Page_Map(r.ems_handle);
    bool ok = true;
    const std::uint32_t frame = mem::Linear(r.page_frame, 0);
    for (std::uint16_t page = 0; r.bytes_left > 0; ++page, source += kEmsPiece) {
      if (ems::Map(0, page, r.ems_handle) != 0) {
        ok = false;
        break;
      }
      const auto count = std::min<std::uint32_t>(kEmsPiece, std::uint32_t(r.bytes_left));
      Copy_Words(frame, source, count);
      r.bytes_left -= std::int32_t(count);
    }
    ems::Restore_Page_Map(r.ems_handle);
    if (ok) r.in_ems = 1;
    return ok;
  }
  if (r.area == 2) {
    std::uint32_t position = 0;
    if (dos::Seek(r.file_handle, 0, 0, position) != 0) return false;
    for (; r.bytes_left > 0; source += kFilePiece) {
      const auto count = std::uint16_t(std::min<std::uint32_t>(kFilePiece, std::uint32_t(r.bytes_left)));
      std::uint16_t done = 0;
      if (dos::Write(r.file_handle, mem::Ptr(source), count, done) != 0 || done < count) return false;
      r.bytes_left -= count;
    }
    return true;
  }
  return false;
}

void Read_Back(Resident& r, std::uint32_t destination) {
  r.bytes_left = r.bytes_to_swap;
  if (r.in_ems) {
    ems::Save_Page_Map(r.ems_handle);
    const std::uint32_t frame = mem::Linear(r.page_frame, 0);
    for (std::uint16_t page = 0; r.bytes_left > 0; ++page, destination += kEmsPiece) {
      if (ems::Map(0, page, r.ems_handle) != 0) Fatal_End();
      const auto count = std::min<std::uint32_t>(kEmsPiece, std::uint32_t(r.bytes_left));
      Copy_Words(destination, frame, count);
      r.bytes_left -= std::int32_t(count);
    }
    ems::Restore_Page_Map(r.ems_handle);
    return;
  }
  std::uint32_t position = 0;
  if (dos::Seek(r.file_handle, 0, 0, position) != 0) Fatal_End();
  for (; r.bytes_left > 0; destination += kFilePiece) {
    const auto count = std::uint16_t(std::min<std::uint32_t>(kFilePiece, std::uint32_t(r.bytes_left)));
    std::uint16_t done = 0;
    if (dos::Read(r.file_handle, mem::Ptr(destination), count, done) != 0 || done < count) Fatal_End();
    r.bytes_left -= count;
  }
}

void Run_Exec(Resident& r) {
  auto* x = reinterpret_cast<Exec_Data*>(r.stack + sizeof r.stack - sizeof(Exec_Data));
  std::memset(static_cast<void*>(x), 0, sizeof *x);
  const std::size_t path_len = std::min<std::size_t>(std::strlen(r.path_copy), 63);
  std::memcpy(x->path, r.path_copy, path_len);
  x->path[path_len] = '\0';
  const std::uint8_t tail_len = std::min<std::uint8_t>(r.tail_copy[0], 126);
  x->tail_text[0] = tail_len;
  std::memcpy(x->tail_text + 1, r.tail_copy + 1, tail_len);
  x->tail_text[1 + tail_len] = 0x0D;

  // The two file control blocks, parsed from the tail as DOS does for a
  // program it loads itself.
  std::uint32_t stopped = 0;
  std::memset(r.fcb_scratch, 0, sizeof r.fcb_scratch);
  dos::Parse_Fcb(Linear_Of(x->tail_text + 1), 0x01, Linear_Of(r.fcb_scratch), stopped);
  std::memcpy(x->fcb_1, r.fcb_scratch, sizeof x->fcb_1);
  std::memset(r.fcb_scratch, 0, sizeof r.fcb_scratch);
  dos::Parse_Fcb(stopped, 0x01, Linear_Of(r.fcb_scratch), stopped);
  std::memcpy(x->fcb_2, r.fcb_scratch, sizeof x->fcb_2);

  x->environment = mem::Peek_Word(mem::Linear(r.prefix_seg, 0x2C));
  x->tail = Far(Linear_Of(x->tail_text));
  x->fcb1 = Far(Linear_Of(x->fcb_1));
  x->fcb2 = Far(Linear_Of(x->fcb_2));
  r.status = std::uint16_t(dos::Exec(Linear_Of(x->path), Linear_Of(x)));
}

// Length of the heap's free-block list, from the paragraph at or below its
// lowest entry to the top of the heap area; 0 when the list is empty.
std::uint32_t Free_List_Size() {
  const std::uint32_t low = rt::Free_List_Low();
  if (low >= rt::Heap_End()) return 0;
  return rt::Heap_End() - (low & ~std::uint32_t(0xF));
}

}  // namespace



int Swap_And_Run(std::string_view program_path, std::string_view command_tail) {
  Resident& r = Resident_Part();
  const Swap_State& s = Swap();
  Put_Messages(r);

  // What the run needs, copied into the resident part, where it survives the swap.
  const std::size_t path_len = std::min<std::size_t>(program_path.size(), sizeof r.path_copy - 1);
  std::memcpy(r.path_copy, program_path.data(), path_len);
  r.path_copy[path_len] = '\0';
  const std::size_t tail_len = std::min<std::size_t>(command_tail.size(), sizeof r.tail_copy - 1);
  r.tail_copy[0] = std::uint8_t(tail_len);
  std::memcpy(r.tail_copy + 1, command_tail.data(), tail_len);
  r.program_path = Far(Linear_Of(r.path_copy));
  r.command_tail = Far(Linear_Of(r.tail_copy));
  r.bytes_to_swap = s.bytes_to_swap;
  r.ems_handle = s.ems_handle;
  r.page_frame = s.page_frame;
  r.file_handle = s.file_handle;
  r.area = s.ems_allocated ? 1 : s.file_allocated ? 2 : 0;
  std::memcpy(r.swap_name, s.file_name, sizeof r.swap_name);
  r.swap_name[sizeof r.swap_name - 1] = '\0';
  r.prefix_seg = rt::Prefix_Seg();
  r.status = 1;

  // While the image is out, Ctrl-Break and Ctrl-C reach only a do-nothing
  // handler: the run time's own handlers are swapped out with it.
  r.do_nothing = 0xCF;
  const mem::Far_Ptr quiet_handler = Far(Linear_Of(&r.do_nothing));
  r.old_1b = dos::Get_Vector(0x1B);
  r.old_23 = dos::Get_Vector(0x23);
  dos::Set_Vector(0x1B, quiet_handler);
  dos::Set_Vector(0x23, quiet_handler);

  // The image out to EMS or the swap file, with the status messages around it.
  Message(r.msg_out, 15);
  r.bytes_left = r.bytes_to_swap;
  r.in_ems = 0;
  const std::uint32_t boundary = rt::Swap_Boundary();
  if (!Write_Out(r, boundary)) {
    Message(r.msg_out_clear, 17);
  } else {
    r.image_out = 1;
    Message(r.msg_out_clear, 17);

    // Only the resident part stays; the rest of the block goes back to DOS.
    r.former_size = mem::Peek_Word(mem::Linear(std::uint16_t(r.prefix_seg - 1), 3));
    const std::uint32_t prefix = mem::Linear(r.prefix_seg, 0);
    const auto resident_paragraphs = std::uint16_t((boundary - prefix + 15) / 16);
    std::uint16_t largest = 0;
    if (dos::Resize(r.prefix_seg, resident_paragraphs, largest) == 0) {
      // The program runs.
      Run_Exec(r);
      // Take the memory back; without it the image cannot return.
      if (dos::Resize(r.prefix_seg, r.former_size, largest) != 0) Fatal_End();
    }

    // The image back in; Ctrl-Break and Ctrl-C stay quiet until it is whole.
    dos::Set_Vector(0x1B, quiet_handler);
    dos::Set_Vector(0x23, quiet_handler);
    if (Swap_Messages_On()) {
      std::uint8_t start = 0, end = 0;
      bios::Get_Cursor(r.cursor_row, r.cursor_column, start, end);
      Message(r.msg_in, 16);
    }
    Read_Back(r, boundary);
    r.image_out = 0;
    if (Swap_Messages_On()) {
      Message(r.msg_in_clear, 16);
      bios::Set_Cursor_Position(r.cursor_row, r.cursor_column);
    }
  }

  // The Ctrl-Break and Ctrl-C handlers from before the run, and the result
  // where the caller reads DOS errors.
  dos::Set_Vector(0x1B, r.old_1b);
  dos::Set_Vector(0x23, r.old_23);
  rt::Set_Dos_Error(r.status);
  return r.status;
}

std::int16_t Run_Swapped(std::string_view command, bool use_interpreter, Notifier notifier,
                         std::string_view swap_name) {
  const std::string cmd(command.substr(0, 255));
  const std::string name(swap_name.substr(0, 79));

  // The free-block list lies above the heap top, outside the image that is
  // swapped: keep a copy of it inside the image.
  const std::uint32_t list_size = Free_List_Size();
  if (list_size > rt::Max_Avail()) return -1;
  std::uint32_t block = 0, saved_from = 0, saved_size = 0;
  if (list_size != 0) {
    block = rt::Get_Mem(list_size);
    saved_size = Free_List_Size();
    saved_from = rt::Heap_End() - saved_size;
    std::memmove(mem::Ptr(block), mem::Ptr(saved_from), saved_size);
  }
  auto put_list_back = [&] {
    if (list_size == 0) return;
    std::memmove(mem::Ptr(saved_from), mem::Ptr(block), saved_size);
    rt::Free_Mem(block, list_size);
  };

  // The swap area: EMS, or a swap file when there is none.
  if (!Prepare_Swap_Area(rt::Heap_Ptr(), name)) {
    put_list_back();
    return -5;
  }

  // The program path and command tail: the interpreter with "/C command",
  // or the command's first word and the rest.
  std::string path, tail;
  if (use_interpreter || cmd.empty()) {
    path = dos::Get_Env("COMSPEC").substr(0, 127);
    if (!cmd.empty()) tail = ("/C " + cmd).substr(0, 127);
  } else {
    const std::size_t blank = cmd.find(' ');
    path = cmd.substr(0, blank);
    if (blank != std::string::npos) tail = cmd.substr(blank);
  }

  // Tell the caller the swap area is ready and, for an interactive shell,
  // about how much memory the shell gets.
  if (notifier) notifier(0, 0);
  if (notifier && cmd.empty()) {
    const auto p = std::uint16_t(std::uint16_t((rt::Heap_End() - rt::Swap_Boundary()) >> 4) - 1);
    notifier(1, std::uint16_t(std::uint16_t(p - 240) >> 6));
  }

  // The program runs with the vectors from before TOLVANE started.
  rt::Swap_Vectors();
  const int error = Swap_And_Run(path, tail);
  rt::Swap_Vectors();

  // After the run: the notifications, the swap area released and the
  // free-block list put back.
  if (notifier) {
    if (!cmd.empty() || error != 0) notifier(2, 0);
    notifier(3, 0);
  }
  Release_Swap_Area();
  put_list_back();
  return std::int16_t(error);
}
