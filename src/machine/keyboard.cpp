// The BIOS keyboard (INT 16h): the ring buffer of key words in the data area
// at 40h:1Eh with its head and tail, the shift and lock flags at 40h:17h, and
// the waits. A wait presents the screen first and then blocks on the screen
// host's input.
#include <deque>

#include "host/terminal.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/cpu.h"
#include "machine/cpu_internal.h"
#include "machine/dos_load.h"
#include "machine/boot_parts.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace bios {

namespace {
constexpr std::uint8_t kCaps = 0x40, kNum = 0x20;
// Keys that arrived while the buffer was full: kept behind it instead of
// being dropped with a beep, so a paste of many keys arrives whole.
std::deque<std::uint16_t> overflow;
std::uint16_t Next_Slot(std::uint16_t ofs) {
  ofs = std::uint16_t(ofs + 2);
  return ofs >= 0x3E ? 0x1E : ofs;
}
std::uint16_t Head() {
  hw::Repair_Keyboard_Buffer();
  return mem::Peek_Word(hw::kBufferHead);
}
std::uint16_t Tail() {
  hw::Repair_Keyboard_Buffer();
  return mem::Peek_Word(hw::kBufferTail);
}
bool Buffer_Empty() { return Head() == Tail(); }
bool Buffer_Full() { return Next_Slot(Tail()) == Head(); }

void Push_Into_Buffer(std::uint16_t word) {
  mem::Poke_Word(0x400 + Tail(), word);
  mem::Poke_Word(hw::kBufferTail, Next_Slot(Tail()));
}

bool ending = false;
bool leave_requested = false;   // the key of the too-small notice was pressed

void Check_Signal() { hw::Act_On_Signal(); }

// Ctrl-Break (at the terminal, Ctrl-C) typed three times in a row within
// two seconds ends the running DOS program, as a Ctrl-Break that DOS could
// not deliver would: the way out of one that loops without looking at the
// keyboard, or takes every key and never stops.
constexpr int kBreaksToEnd = 3;
constexpr std::int64_t kBreakWindowMs = 2000;
int breaks_in_row = 0;
std::int64_t first_break_ms = 0;
bool end_by_break = false;
// While a DOS program runs, the terminal's keys are looked at this often
// even when it never asks for one, so that those three reach the machine.
constexpr std::int64_t kLookForKeysMs = 50;
std::int64_t last_look_ms = 0;

void End_Dos_Program_On_Break() {
  if (!cpu::In_Guest() || !dos::load::In_Dos_Program()) {
    end_by_break = false;   // not for whatever runs next
    return;
  }
  if (!end_by_break && hw::Now_Ms() - last_look_ms >= kLookForKeysMs) {
    last_look_ms = hw::Now_Ms();
    hw::Take_Input(0);
  }
  if (!end_by_break) return;
  end_by_break = false;
  // The keys typed for the program go with it.
  overflow.clear();
  mem::Poke_Word(hw::kBufferHead, Tail());
  dos::load::Report_Line("\r\nProgram ended by Ctrl-Break\r\n");
  dos::load::End_Process(0, dos::load::kCtrlC);
}

// The standard keyboard service (functions 0 and 1) hands a program the
// characters and the extended keys of the original keyboard, every one with a
// scan code below 128, so that 128 + scan fits a byte. The words only an
// enhanced keyboard makes (F11, F12, Ctrl-Up, Alt-Enter, Alt-Esc, Alt with
// punctuation ...) never reach the program (the original keyboard's own
// words above 7Fh, Alt-9 to Alt-= and Ctrl-PgUp, do): the service takes them out of
// the buffer and goes on to the next. Returns the word as delivered (a grey
// key's E0h character becomes 0), or -1.
int Standard_Word(std::uint16_t word) {
  const std::uint8_t ch = word & 0xFF, scan = word >> 8;
  if (scan != 0 && ch == 0xF0) return -1;
  if (ch != 0 && !(ch == 0xE0 && scan != 0)) return word;
  const bool delivered =
      scan == 0x00 ||                     // Ctrl-Break
      scan == 0x03 ||                     // Ctrl-@
      scan == 0x0F ||                     // Shift-Tab
      (scan >= 0x10 && scan <= 0x19) ||   // Alt-Q to Alt-P
      (scan >= 0x1E && scan <= 0x26) ||   // Alt-A to Alt-L
      (scan >= 0x2C && scan <= 0x32) ||   // Alt-Z to Alt-M
      (scan >= 0x3B && scan <= 0x44) ||   // F1 to F10
      scan == 0x47 || scan == 0x48 || scan == 0x49 || scan == 0x4B || scan == 0x4D ||
      (scan >= 0x4F && scan <= 0x53) ||   // Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del
      (scan >= 0x54 && scan <= 0x71) ||   // Shift-, Ctrl- and Alt-F1 to F10
      (scan >= 0x72 && scan <= 0x77) ||   // Ctrl-PrtSc, Ctrl-Left, -Right, -End, -PgDn, -Home
      (scan >= 0x78 && scan <= 0x83) ||   // Alt-1 to Alt-0, Alt-minus, Alt-=
      scan == 0x84;                       // Ctrl-PgUp
  return delivered ? scan << 8 : -1;
}

// Whether a word the standard service delivers waits at the head of the
// buffer; the words it does not deliver are taken out on the way.
bool Key_Waiting() {
  while (hw::Fill_Buffer()) {
    if (Standard_Word(mem::Peek_Word(0x400 + Head())) >= 0) return true;
    mem::Poke_Word(hw::kBufferHead, Next_Slot(Head()));
  }
  return false;
}

bool Input_Waiting() { return Key_Waiting() || Mouse_Event_Available(); }
}  // namespace

namespace hw {
void Request_Leave() { leave_requested = true; }

void Note_Typed(std::uint16_t word) {
  if (word != 0x0000 && word != 0x2E03) {
    breaks_in_row = 0;
    return;
  }
  const std::int64_t now = hw::Now_Ms();
  if (breaks_in_row == 0 || now - first_break_ms > kBreakWindowMs) {
    breaks_in_row = 0;
    first_break_ms = now;
  }
  if (++breaks_in_row == kBreaksToEnd) {
    breaks_in_row = 0;
    end_by_break = true;
  }
}

// A program may write anything over the head and tail at 40h:1Ah and
// 40h:1Ch. One that is odd or outside the buffer (1Eh-3Dh) names no slot:
// the buffer is empty then, and both start again at its start, so no walk
// from head to tail can go round for ever.
void Repair_Keyboard_Buffer() {
  auto bad = [](std::uint16_t ofs) { return ofs < 0x1E || ofs > 0x3C || (ofs & 1); };
  if (!bad(mem::Peek_Word(kBufferHead)) && !bad(mem::Peek_Word(kBufferTail))) return;
  mem::Poke_Word(kBufferHead, 0x1E);
  mem::Poke_Word(kBufferTail, 0x1E);
}

void Act_On_Signal() {
  if (ending) return;
  if (int sig = host::Pending_Signal()) {
    ending = true;
    rt::Halt(128 + sig);
  }
  End_Dos_Program_On_Break();
  if (leave_requested) {
    leave_requested = false;
    const rt::Leave_Proc leave = rt::Leave_Procedure();
    const int code = leave ? leave() : 1;
    if (code < 0) {
      Ring_Bell();
      return;
    }
    ending = true;
    rt::Halt(code);
  }
}

bool Ending() { return ending; }

void Reset_Keyboard() {
  ending = false;
  leave_requested = false;
  // Ctrl-C and Ctrl-Break typed to a machine before count for none after it.
  breaks_in_row = 0;
  end_by_break = false;
  overflow.clear();
  mem::Poke_Word(kBufferHead, 0x1E);
  mem::Poke_Word(kBufferTail, 0x1E);
  mem::Poke_Word(0x480, 0x1E);   // buffer start and end offsets, as the BIOS keeps them
  mem::Poke_Word(0x482, 0x3E);
}

void Put_Key(std::uint16_t word) {
  if (overflow.empty() && !Buffer_Full()) Push_Into_Buffer(word);
  else overflow.push_back(word);
}

bool Fill_Buffer() {
  while (!overflow.empty() && !Buffer_Full()) {
    Push_Into_Buffer(overflow.front());
    overflow.pop_front();
  }
  return !Buffer_Empty();
}

void Set_Locks(bool caps, bool num) { Set_Lock_Flags(caps, num); }

std::string Keys_For_Child() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string keys;
  while (Fill_Buffer()) {
    const std::uint16_t word = mem::Peek_Word(0x400 + Head());
    mem::Poke_Word(kBufferHead, Next_Slot(Head()));
    for (int shift = 12; shift >= 0; shift -= 4) keys += kHex[(word >> shift) & 15];
  }
  return keys;
}

bool Peek_Key(bool enhanced, std::uint16_t& word) {
  auto waiting = [&] {
    if (enhanced ? !Fill_Buffer() : !Key_Waiting()) return false;
    const std::uint16_t head = mem::Peek_Word(0x400 + Head());
    word = enhanced ? head : std::uint16_t(Standard_Word(head));
    return true;
  };
  if (waiting()) return true;
  Present_If_Stale();
  Take_Input(0);
  Check_Signal();
  return waiting();
}

std::uint16_t Read_Enhanced_Key() {
  while (!Fill_Buffer()) {
    if (ending || !Has_Host()) return 0x011B;
    Present_Frame();
    Take_Input(-1);
    Check_Signal();
  }
  const std::uint16_t word = mem::Peek_Word(0x400 + Head());
  mem::Poke_Word(kBufferHead, Next_Slot(Head()));
  Fill_Buffer();
  return word;
}

bool Store_Key(std::uint16_t word) {
  if (!overflow.empty() || Buffer_Full()) return false;
  Push_Into_Buffer(word);
  return true;
}
}  // namespace hw

bool Key_Available() {
  if (Key_Waiting()) return true;
  // Looks at the input without waiting, so a polling loop sees keys.
  hw::Present_If_Stale();
  hw::Take_Input(0);
  Check_Signal();
  return Key_Waiting();
}

std::uint16_t Read_Key() {
  while (!Key_Waiting()) {
    // An ending program, or a machine with nothing to type on, gets Esc.
    if (ending || !hw::Has_Host()) return 0x011B;
    hw::Present_Frame();
    // A DOS program waiting for a key still gets its timer ticks.
    hw::Take_Input(cpu::Ms_To_Next_Tick());
    cpu::Tick_While_Waiting();
    Check_Signal();
  }
  const auto word = std::uint16_t(Standard_Word(mem::Peek_Word(0x400 + Head())));
  mem::Poke_Word(hw::kBufferHead, Next_Slot(Head()));
  hw::Fill_Buffer();
  return word;
}

std::uint8_t Shift_Flags() { return mem::Peek_Byte(hw::kShiftFlags); }

void Set_Lock_Flags(bool caps, bool num) {
  std::uint8_t f = mem::Peek_Byte(hw::kShiftFlags) & std::uint8_t(~(kCaps | kNum));
  if (caps) f |= kCaps;
  if (num) f |= kNum;
  mem::Poke_Byte(hw::kShiftFlags, f);
}

void Wait_For_Input(int ms) {
  if (Input_Waiting() || ending) return;
  hw::Present_Frame();
  hw::Take_Input(ms < 1 ? 1 : ms);
  Check_Signal();
}

}  // namespace bios

namespace machine::parts {

void Init_Keyboard(const machine::Settings& c) {
  bios::hw::Reset_Keyboard();
  mem::Poke_Byte(bios::hw::kShiftFlags, 0);
  mem::Poke_Byte(bios::hw::kShiftFlags + 1, 0);
  bios::Set_Lock_Flags(c.caps.value_or(false), c.num.value_or(false));
  // What the caller had read ahead comes before anything typed from now on;
  // a malformed list is ignored from where it goes wrong.
  if (c.typed_ahead) {
    const std::string& keys = *c.typed_ahead;
    const auto digit = [](char ch) {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    for (std::size_t at = 0; at + 4 <= keys.size(); at += 4) {
      int word = 0;
      for (std::size_t k = at; k < at + 4 && word >= 0; ++k)
        word = digit(keys[k]) < 0 ? -1 : word * 16 + digit(keys[k]);
      if (word < 0) break;
      bios::hw::Put_Key(std::uint16_t(word));
    }
  }
  bios::hw::Reset_Mouse(true);
  bios::hw::Clear_Beeps();
  bios::hw::Install_Input_Services();
}

}  // namespace machine::parts
