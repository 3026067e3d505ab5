// INT 21h calls of processes and memory: terminate, EXEC, the return code,
// the current PSP, memory blocks and interrupt vectors.
#include <cstring>

#include "machine/dos.h"
#include "machine/dos_handle_table.h"
#include "machine/dos_int21.h"
#include "machine/dos_load.h"
#include "machine/dos_state.h"

namespace dos::int21 {

namespace {

void Terminate_00(Regs&) { Terminate(0); }
void Terminate_4C(Regs& r) { Terminate(r.al()); }

void Exec_4B(Regs& r) {
  switch (r.al()) {
    case 0x00:
      return Finish(r, Exec(mem::Linear(r.ds, r.dx), mem::Linear(r.es, r.bx)));
    case 0x01:  // load without running
    case 0x03:  // load an overlay
      return Finish(r, Exec_Load(mem::Linear(r.ds, r.dx), mem::Linear(r.es, r.bx), r.al()));
    default: return Bad_Subfunction(r);
  }
}

void Keep_Resident_31(Regs& r) { load::End_Process(r.al(), load::kResident, r.dx); }

void Return_Code_4D(Regs& r) {
  Clear_Carry(r);
  r.ax = std::uint16_t((St().child_type << 8) | Child_Return_Code());
}

// 55h: a PSP for a child at DX:0, made from the running program's: the top
// of memory from SI, this program as its parent, the vectors 22h-24h as they
// stand, and the handles the child inherits. The new PSP becomes current.
void Create_Child_Psp_55(Regs& r) {
  const std::uint16_t parent = St().psp, child = r.dx;
  if (child == parent || mem::Linear(child, 0x100) > mem::kConventionalTop) return r.set_al(0xF0);
  std::memmove(mem::Ptr(child, 0), mem::Ptr(parent, 0), 0x100);
  mem::Poke_Word(mem::Linear(child, 0x02), r.si);
  mem::Poke_Word(mem::Linear(child, 0x16), parent);
  for (std::uint8_t v = 0x22; v <= 0x24; ++v) {
    const mem::Far_Ptr p = Get_Vector(v);
    const std::uint32_t at = mem::Linear(child, std::uint16_t(0x0A + 4 * (v - 0x22)));
    mem::Poke_Word(at, p.ofs);
    mem::Poke_Word(at + 2, p.seg);
  }
  Inherit_Handles(parent, child);
  St().psp = child;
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
