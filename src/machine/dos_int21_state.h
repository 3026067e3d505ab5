// What the INT 21h areas keep between calls, and DOS's tables in its own
// segment that calls hand out addresses of (list of lists, InDOS flag,
// country tables).
#pragma once
#include <cstdint>
#include <string>

#include "machine/dos_state.h"
#include "machine/memory.h"

namespace dos::int21 {

// 59h: the last error, with what DOS says of it.
struct Extended_Error {
  std::uint16_t code = 0;
  std::uint8_t error_class = 0, action = 0, locus = 0;
};
Extended_Error Classify(int error);

struct Shared {
  mem::Far_Ptr dta;            // null: the running program's PSP:80h
  bool break_check = false;    // BREAK
  bool verify = false;         // 2Eh/54h
  int in_dos_depth = 0;
  Extended_Error last_error;
  // 0Ah: the last line typed, the template F1 and F3 copy from.
  std::uint8_t template_line[256] = {};
  std::uint8_t template_length = 0;
  // 01h-0Ch read one character at a time; an extended key comes as 0 and
  // then its scan code on the next call.
  int pending_scan = -1;
  // A line read from CON through a handle, not yet all handed out.
  std::string console_pending;
  std::uint32_t temporary_serial = 0;  // 5Ah: tells names made in one hundredth apart
  std::string debug_log;       // DOSDEBUG: the host file unsupported calls are noted in
};
Shared& Sh();

// ---- DOS's own segment -------------------------------------------------------------
constexpr std::uint16_t kListOfListsOfs = 0x0520;   // ES:BX of 52h; the first MCB at -2
constexpr std::uint16_t kSftHeaderOfs = 0x0580;     // an empty system file table header
constexpr std::uint16_t kInDosOfs = 0x05F1;         // critical error flag just before it
constexpr std::uint16_t kUpcaseOfs = 0x0600;        // 65h 02h: size word, 80h-FFh
constexpr std::uint16_t kFileUpcaseOfs = 0x0690;    // 65h 04h
constexpr std::uint16_t kTerminatorsOfs = 0x0720;   // 65h 05h
constexpr std::uint16_t kCollateOfs = 0x0740;       // 65h 06h: size word, 00h-FFh
constexpr std::uint16_t kDbcsOfs = 0x0850;          // 65h 07h: empty
constexpr std::uint16_t kAbsoluteDiskOfs = 0x0860;  // INT 25h and 26h: code of their own
void Write_Dos_Tables();
void In_Dos_Flag(std::uint8_t v);
std::uint8_t Upcase(std::uint8_t c);   // the country's upper case, CP437

}  // namespace dos::int21
