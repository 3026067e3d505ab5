// INT 21h calls of processes and memory: terminate, EXEC, the return code,
// the current PSP, memory blocks and interrupt vectors.
#include <cstring>

#include "machine/dos.h"
#include "machine/dos_handle_table.h"
#include "machine/dos_int21.h"
#include "machine/dos_load.h"
#include "machine/dos_state.h"
#include "machine/dos_structures.h"

namespace dos::int21 {

namespace {

void Terminate_00(Regs& r) {
  load::End_Psp_Of_Caller(r);
  Terminate(0);
}
void Terminate_4C(Regs& r) { Terminate(r.al()); }

void Exec_4B(Regs& r) {
  switch (r.al()) {
    case 0x00:
      return Finish(r, Exec(mem::Guest_Linear(r.ds, r.dx), mem::Guest_Linear(r.es, r.bx)));
    case 0x01:  // load without running
    case 0x03:  // load an overlay
      return Finish(r, Exec_Load(mem::Guest_Linear(r.ds, r.dx), mem::Guest_Linear(r.es, r.bx), r.al()));
    default: return Bad_Subfunction(r);
  }
}

void Keep_Resident_31(Regs& r) { load::End_Process(r.al(), load::kResident, r.dx); }

void Return_Code_4D(Regs& r) {
  Clear_Carry(r);
  r.ax = std::uint16_t((St().child_type << 8) | Child_Return_Code());
}

// A PSP at `child`:0 made from the running program's (its FCBs, tail and
// the rest copied) with the fixed part laid anew: INT 20h, the memory top,
// the CALL 5 for that top, the vectors 22h-24h as they stand, this program
// as its parent, the handles the child inherits, the same environment.
bool Copy_Psp(std::uint16_t child, std::uint16_t top) {
  const std::uint16_t parent = St().psp;
  if (child == parent || child < kFirstMcb || mem::Linear(child, 0x100) > mem::kConventionalTop) return false;
  const std::uint16_t env = parent ? mem::Peek_Word(mem::Linear(parent, layout::psp::kEnvironment)) : 0;
  if (parent) std::memmove(mem::Ptr(child, 0), mem::Ptr(parent, 0), sizeof(layout::Psp));
  else std::memset(mem::Ptr(child, 0), 0, sizeof(layout::Psp));
  load::Write_Psp(child, top, parent, env);
  return true;
}

// 26h: a new PSP at DX:0, as a DOS 1 debugger makes one for the program it
// loads; the memory top is the running program's. The running program
// stays the current one.
void New_Psp_26(Regs& r) {
  const std::uint16_t top = St().psp ? mem::Peek_Word(mem::Linear(St().psp, layout::psp::kMemoryTop)) : kTopSeg;
  Copy_Psp(r.dx, top);
}

// 55h: a PSP for a child at DX:0 with its memory top from SI; the new PSP
// becomes current.
void Create_Child_Psp_55(Regs& r) {
  if (Copy_Psp(r.dx, r.si)) St().psp = r.dx;
  r.set_al(0xF0);
}

void Set_Psp_50(Regs& r) { St().psp = r.bx; }
void Get_Psp_51(Regs& r) { r.bx = St().psp; }

void Allocate_48(Regs& r) {
  std::uint16_t seg = 0, largest = 0;
  const int e = Allocate(r.bx, seg, largest);
  Finish(r, e);
  if (e) r.bx = largest;
  else r.ax = seg;
}

void Free_49(Regs& r) { Finish(r, Free(r.es)); }

void Resize_4A(Regs& r) {
  std::uint16_t largest = 0;
  const int e = Resize(r.es, r.bx, largest, Given_Up::Kept);
  Finish(r, e);
  if (e) r.bx = largest;
}

void Set_Vector_25(Regs& r) { Set_Vector(r.al(), mem::Far_Ptr{r.dx, r.ds}); }

void Get_Vector_35(Regs& r) {
  const mem::Far_Ptr p = Get_Vector(r.al());
  r.es = p.seg;
  r.bx = p.ofs;
}

}  // namespace

void Add_Process_Calls(Table& t) {
  t[0x00] = Terminate_00;
  t[0x25] = Set_Vector_25;
  t[0x26] = New_Psp_26;
  t[0x31] = Keep_Resident_31;
  t[0x35] = Get_Vector_35;
  t[0x48] = Allocate_48;
  t[0x49] = Free_49;
  t[0x4A] = Resize_4A;
  t[0x4B] = Exec_4B;
  t[0x4C] = Terminate_4C;
  t[0x4D] = Return_Code_4D;
  t[0x50] = Set_Psp_50;
  t[0x55] = Create_Child_Psp_55;
  t[0x51] = Get_Psp_51;
  t[0x62] = Get_Psp_51;
}

}  // namespace dos::int21
