// INT 21h console calls 01h-0Ch. Input is standard input (handle 0): the
// BIOS keyboard when it is CON, the bytes of a file or pipe when it is
// redirected (at their end nothing waits). With no terminal, CON's input is
// the host's standard input (a pipe, a file), as a read of handle 0 takes it
// then, so `echo y | COMMAND /C PROG` answers the program. Output goes to standard output
// (handle 1), so redirection reaches it too. The calls that DOS checks for
// Ctrl-C echo ^C and call INT 23h through its vector.
#include <cstring>
#include <string>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/dos_load.h"
#include "machine/dos_int21.h"
#include "machine/dos_int21_state.h"
#include "machine/dos_state.h"

namespace dos::int21 {

namespace {

constexpr std::uint8_t kCtrlC = 0x03, kBackspace = 0x08, kEnter = 0x0D, kEsc = 0x1B;
constexpr std::uint8_t kF1 = 0x3B, kF3 = 0x3D, kLeft = 0x4B, kRight = 0x4D, kDel = 0x53;

enum class Source { Keyboard, File, Host, None };

Source Input() {
  const Handle* h = Get(0);
  if (!h) return Source::None;
  if (h->kind == Kind::File) return Source::File;
  if (h->dev != Dev::Con) return Source::None;
  return bios::hw::Has_Host() ? Source::Keyboard : Source::Host;
}

void Out(std::string_view text) {
  std::uint16_t done;
  Write(1, text.data(), std::uint16_t(text.size()), done);
}

void Out_Char(std::uint8_t c) { Out(std::string_view(reinterpret_cast<const char*>(&c), 1)); }

// A key word of the BIOS keyboard; an extended key has character 0 (or E0h).
// While a DOS program waits here, DOS is idle and says so through INT 28h
// (a resident program does its background work there), between the
// waits for a key or the next timer tick.
std::uint16_t Read_Key_Word() {
  if (cpu::In_Guest())
    while (!bios::Key_Available() && bios::hw::Has_Host() && !bios::hw::Ending()) {
      Regs idle = cpu::Guest_Registers();
      ivt::Interrupt(0x28, idle);
      bios::hw::Present_Frame();
      bios::hw::Take_Input(cpu::Ms_To_Next_Tick());
      bios::hw::Act_On_Signal();
      cpu::Tick_While_Waiting();
    }
  return bios::Read_Key();
}
bool Extended(std::uint16_t w) { return (w & 0xFF) == 0 || ((w & 0xFF) == 0xE0 && (w >> 8)); }

// One character of standard input as the character calls read it: an
// extended key gives 0 now and its scan code on the next call. False at the
// end of a redirected input, or when `wait` is false and nothing is there.
bool Next_Char(std::uint8_t& c, bool wait) {
  Shared& s = Sh();
  switch (Input()) {
    case Source::Keyboard: {
      if (s.pending_scan >= 0) {
        c = std::uint8_t(s.pending_scan);
        s.pending_scan = -1;
        return true;
      }
      if (!wait && !bios::Key_Available()) return false;
      const std::uint16_t w = Read_Key_Word();
      if (Extended(w)) {
        c = 0;
        s.pending_scan = w >> 8;
      } else {
        c = std::uint8_t(w);
      }
      return true;
    }
    case Source::File: {
      std::uint16_t done = 0;
      return Read(0, &c, 1, done) == 0 && done == 1;
    }
    case Source::Host: {
      if (!wait && !Host_Input_Waiting()) return false;
      std::uint16_t done = 0;
      return Read_Host_Input(&c, 1, done) == kOk && done == 1;
    }
    case Source::None: return false;
  }
  return false;
}

bool Input_Waiting() {
  switch (Input()) {
    case Source::Keyboard: return Sh().pending_scan >= 0 || bios::Key_Available();
    case Source::File: return Bytes_Left(0);
    case Source::Host: return Host_Input_Waiting();
    case Source::None: return false;
  }
  return false;
}

// A character the call must check: Ctrl-C goes to INT 23h, and the call
// then reads again, as DOS restarts it.
std::uint8_t Read_Checked(bool echo, bool& got) {
  std::uint8_t c = 0;
  for (;;) {
    got = Next_Char(c, true);
    if (!got) return 0;
    if (c == kCtrlC && Input() == Source::Keyboard) {
      Ctrl_C();
      continue;
    }
    if (echo) Out_Char(c);
    return c;
  }
}

void Read_Echo_01(Regs& r) {
  bool got;
  r.set_al(Read_Checked(true, got));
}

void Output_02(Regs& r) {
  Take_Typed_Ctrl_C();
  Out_Char(std::uint8_t(r.dx));
  r.set_al(std::uint8_t(r.dx));
}

void Aux_In_03(Regs& r) { r.set_al(0x1A); }  // no serial port: end of file
void Aux_Out_04(Regs&) {}

void Printer_05(Regs& r) {
  const std::uint8_t c = std::uint8_t(r.dx);
  std::uint16_t done;
  Write(4, &c, 1, done);
}

// 06h: DL = FFh reads without waiting (ZF set when nothing came), any other
// DL is written; neither checks Ctrl-C.
void Direct_06(Regs& r) {
  if ((r.dx & 0xFF) != 0xFF) {
    Out_Char(std::uint8_t(r.dx));
    r.set_al(std::uint8_t(r.dx));
    return;
  }
  std::uint8_t c = 0;
  if (Next_Char(c, false)) {
    r.flags = std::uint16_t(r.flags & ~kZero);
    r.set_al(c);
  } else {
    r.flags |= kZero;
    r.set_al(0);
  }
}

void Direct_In_07(Regs& r) {
  std::uint8_t c = 0;
  r.set_al(Next_Char(c, true) ? c : 0);
}

void Read_08(Regs& r) {
  bool got;
  r.set_al(Read_Checked(false, got));
}

void Output_String_09(Regs& r) {
  std::string text;
  const std::uint8_t* p = mem::Guest(r.ds, r.dx);
  for (std::uint32_t i = 0; i < mem::kGuestSpan && p[i] != '$'; ++i) text += char(p[i]);
  Take_Typed_Ctrl_C();
  Out(text);
  r.set_al('$');
}

// ---- 0Ah: the DOS line editor --------------------------------------------------------

// Edits a line of at most `max` - 1 characters into `line`, from the
// keyboard with the template keys, or from redirected input up to its CR.
std::string Edit_Line(std::uint8_t max, const std::string& model, bool keyboard) {
  std::string line;
  if (max == 0) return line;
  const std::size_t limit = max - 1u;
  if (!keyboard) {
    std::uint8_t c = 0;
    while (Next_Char(c, true) && c != kEnter) {
      if (c == '\n') continue;
      if (line.size() < limit) {
        line += char(c);
        Out_Char(c);
      }
    }
    Out_Char(kEnter);
    return line;
  }
  std::size_t from = 0;  // where the template goes on
  auto add = [&](char c) {
    if (line.size() >= limit) { Out_Char(0x07); return false; }
    line += c;
    Out_Char(std::uint8_t(c));
    return true;
  };
  auto rub_out = [&]() {
    if (line.empty()) return;
    line.pop_back();
    Out("\b \b");
    if (from) --from;
  };
  for (;;) {
    // With no keyboard left (nothing to type on, or the program ending on a
    // signal) every wait would give Esc at once: the line ends as it stands.
    if ((bios::hw::Ending() || !bios::hw::Has_Host()) && !bios::Key_Available()) {
      Out_Char(kEnter);
      return line;
    }
    const std::uint16_t w = Read_Key_Word();
    const std::uint8_t c = std::uint8_t(w), scan = std::uint8_t(w >> 8);
    if (Extended(w)) {
      if (scan == kF1 || scan == kRight) {
        if (from < model.size() && add(model[from])) ++from;
      } else if (scan == kF3) {
        while (from < model.size() && add(model[from])) ++from;
      } else if (scan == kLeft) {
        rub_out();
      } else if (scan == kDel) {
        if (from < model.size()) ++from;
      }
      continue;
    }
    switch (c) {
      case kEnter: Out_Char(kEnter); return line;
      case kCtrlC: Ctrl_C(); line.clear(); from = 0; continue;
      case kBackspace: case 0x7F: rub_out(); continue;
      case kEsc:  // the line is dropped; the template stays for a new try
        Out("\\\r\n");
        line.clear();
        from = 0;
        continue;
      default:
        if (add(char(c)) && from < model.size()) ++from;
    }
  }
}

std::string Template_Of(const std::uint8_t* buf) {
  // A buffer that already holds a line (count, text, CR) offers it as the
  // template; otherwise the last line typed is the template.
  if (buf[1] && buf[1] < buf[0] && buf[2 + buf[1]] == kEnter) return std::string(reinterpret_cast<const char*>(buf + 2), buf[1]);
  return std::string(reinterpret_cast<const char*>(Sh().template_line), Sh().template_length);
}

void Buffered_Input_0A(Regs& r) {
  std::uint8_t* buf = mem::Ptr(r.ds, r.dx);
  const std::string line = Edit_Line(buf[0], Template_Of(buf), Input() == Source::Keyboard);
  if (buf[0] == 0) return;
  buf[1] = std::uint8_t(line.size());
  std::memcpy(buf + 2, line.data(), line.size());
  buf[2 + line.size()] = kEnter;
  Sh().template_length = std::uint8_t(line.size());
  std::memcpy(Sh().template_line, line.data(), line.size());
}

void Input_Status_0B(Regs& r) {
  Take_Typed_Ctrl_C();
  r.set_al(Input_Waiting() ? 0xFF : 0x00);
}

void Flush_And_Read_0C(Regs& r) {
  if (Input() == Source::Keyboard) {
    Sh().pending_scan = -1;
    while (bios::Key_Available()) bios::Read_Key();
  }
  switch (r.al()) {
    case 0x01: return Read_Echo_01(r);
    case 0x06: return Direct_06(r);
    case 0x07: return Direct_In_07(r);
    case 0x08: return Read_08(r);
    case 0x0A: return Buffered_Input_0A(r);
    default: r.set_al(0);
  }
}

}  // namespace

void Ctrl_C() {
  Out("^C\r\n");
  // The handler gets the registers the program called DOS with.
  Regs r = cpu::Guest_Registers();
  ivt::Interrupt(0x23, r);
  // A handler that returns with carry set asks DOS to end the program.
  if (r.flags & kCarry) load::End_Process(0, load::kCtrlC);
}

void Take_Typed_Ctrl_C() {
  if (Input() == Source::Keyboard && Sh().pending_scan < 0 && bios::Key_Available() &&
      (mem::Peek_Word(0x400 + mem::Peek_Word(bios::hw::kBufferHead)) & 0xFF) == kCtrlC) {
    Read_Key_Word();
    Ctrl_C();
  }
}

bool Console_Key_Waiting() { return Sh().pending_scan >= 0 || bios::Key_Available(); }

std::uint16_t Read_Console_Line(std::uint8_t* buf, std::uint16_t count) {
  Shared& s = Sh();
  if (count == 0) return 0;
  if (s.console_pending.empty()) {
    const std::string line = Edit_Line(128, std::string(reinterpret_cast<const char*>(s.template_line), s.template_length), true);
    s.template_length = std::uint8_t(line.size());
    std::memcpy(s.template_line, line.data(), line.size());
    Out_Char('\n');
    // A Ctrl-Z typed in the line ends the input there: the read gives the
    // line up to and including it, without the CR LF, for a C library to
    // stop at; typed first (Ctrl-Z, Enter) it is the end of the file, a
    // read of nothing, so that a library which never looks for Ctrl-Z ends
    // its input too.
    const std::size_t end = line.find('\x1A');
    if (end == 0) return 0;
    s.console_pending = end == std::string::npos ? line + "\r\n" : line.substr(0, end + 1);
  }
  const std::uint16_t n = std::uint16_t(std::min<std::size_t>(count, s.console_pending.size()));
  std::memcpy(buf, s.console_pending.data(), n);
  s.console_pending.erase(0, n);
  return n;
}

void Add_Console_Calls(Table& t) {
  t[0x01] = Read_Echo_01;
  t[0x02] = Output_02;
  t[0x03] = Aux_In_03;
  t[0x04] = Aux_Out_04;
  t[0x05] = Printer_05;
  t[0x06] = Direct_06;
  t[0x07] = Direct_In_07;
  t[0x08] = Read_08;
  t[0x09] = Output_String_09;
  t[0x0A] = Buffered_Input_0A;
  t[0x0B] = Input_Status_0B;
  t[0x0C] = Flush_And_Read_0C;
}

}  // namespace dos::int21
