// The INT 21h dispatcher: the call table, the error state 59h reports and
// the register helpers every area uses.
#include "machine/dos_int21.h"

#include <cstdio>

#include "host/debug_log.h"
#include "machine/dos.h"
#include "machine/dos_int21_state.h"
#include "machine/dos_load.h"
#include "machine/dos_state.h"

namespace dos::int21 {

namespace {

Table& Calls() {
  static Table table = {};
  return table;
}

void Build_Table() {
  Table& t = Calls();
  for (auto& c : t) c = nullptr;
  Add_Console_Calls(t);
  Add_Handle_Calls(t);
  Add_Fcb_Calls(t);
  Add_Directory_Calls(t);
  Add_Process_Calls(t);
  Add_System_Calls(t);
}

}  // namespace

Shared& Sh() {
  static Shared s;
  return s;
}

void Note_Error(int error) {
  Extended_Error& x = Sh().last_error;
  x = Classify(error);
}

void Fail(Regs& r, int error) {
  Note_Error(error);
  r.ax = std::uint16_t(error);
  r.flags |= kCarry;
}

void Finish(Regs& r, int error) {
  if (error) Fail(r, error);
  else Clear_Carry(r);
}

void Debug_Log(const std::string& line) { host::Append_Log_Line(Sh().debug_log, line); }

namespace {
void Log_Unsupported(const Regs& r) {
  char line[80];
  std::snprintf(line, sizeof line, "INT 21h AX=%04X BX=%04X CX=%04X DX=%04X: not supported", r.ax, r.bx, r.cx, r.dx);
  Debug_Log(line);
}
}  // namespace

// Below 5Dh an unknown call answers AL = 0, as DOS does for CP/M's null
// calls. From 5Dh to 6Ch the calls report errors in carry: carry and error
// 1. Above 6Ch (calls of later DOS versions) AL = 0 with carry set, so a
// program that probes for them (AX = 7100h and carry for no long names)
// sees the call is not there either way.
void Unsupported(Regs& r) {
  if (r.ah() >= 0x5D && r.ah() <= 0x6C) return Bad_Subfunction(r);
  Log_Unsupported(r);
  Note_Error(kInvalidFunction);
  r.set_al(0);
  if (r.ah() > 0x6C) r.flags |= kCarry;
}

void Bad_Subfunction(Regs& r) {
  Log_Unsupported(r);
  Fail(r, kInvalidFunction);
}

std::string Asciiz(std::uint16_t seg, std::uint16_t ofs, std::size_t max) {
  std::string s;
  const std::uint8_t* p = mem::Guest(seg, ofs);
  for (std::size_t i = 0; s.size() < max && i < mem::kGuestSpan && p[i]; ++i) s += char(p[i]);
  return s;
}


// Until a program sets one, the DTA is the command tail area of its PSP.
mem::Far_Ptr Dta() { return Sh().dta.Null() ? mem::Far_Ptr{0x80, St().psp} : Sh().dta; }
void Set_Dta(mem::Far_Ptr p) { Sh().dta = p; }
bool Break_Check() { return Sh().break_check; }
void Set_Break_Check(bool on) { Sh().break_check = on; }

namespace {

// InDOS counts the calls in progress; a call that ends the program leaves
// through an exception, and the count still comes down.
struct In_Dos {
  In_Dos() { In_Dos_Flag(std::uint8_t(++Sh().in_dos_depth)); }
  ~In_Dos() { In_Dos_Flag(std::uint8_t(--Sh().in_dos_depth)); }
  In_Dos(const In_Dos&) = delete;
  In_Dos& operator=(const In_Dos&) = delete;
};

// With BREAK ON every call looks for a Ctrl-C typed meanwhile; with it off
// only the console calls do (they take it themselves).
bool Console_Call(std::uint8_t ah) { return ah >= 0x01 && ah <= 0x0C; }

void Terminate_Int20(Regs& r) {
  load::End_Psp_Of_Caller(r);
  Terminate(0);
}

}  // namespace

void Dispatch(Regs& r) {
  In_Dos busy;
  if (Sh().break_check && !Console_Call(r.ah()) && r.ah() != 0x59) Take_Typed_Ctrl_C();
  if (Call c = Calls()[r.ah()]) c(r);
  else Unsupported(r);
}

void Install() {
  Build_Table();
  Sh() = Shared{};
  for (const std::string& e : St().cfg.environment)
    if (e.compare(0, 9, "DOSDEBUG=") == 0) Sh().debug_log = e.substr(9);
  Write_Dos_Tables();
  ivt::Set_Vector(0x21, ivt::Entry_Point(Dispatch));
  ivt::Set_Vector(0x20, ivt::Entry_Point(Terminate_Int20));
  ivt::Set_Vector(0x25, mem::Far_Ptr{kAbsoluteDiskOfs, kDosSeg});
  ivt::Set_Vector(0x26, mem::Far_Ptr{kAbsoluteDiskOfs, kDosSeg});
}

}  // namespace dos::int21
