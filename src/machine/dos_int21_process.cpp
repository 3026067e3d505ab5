// INT 21h calls of processes and memory: terminate, EXEC, the return code,
// the current PSP, memory blocks and interrupt vectors.
#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_load.h"
#include "machine/dos_state.h"

namespace dos::int21 {

namespace {

void Terminate_00(Regs&) { Terminate(0); }
void Terminate_4C(Regs& r) { Terminate(r.al()); }

void Exec_4B(Regs& r) {
  switch (r.al()) {
    case 0x00: return Finish(r, Exec(mem::Linear(r.ds, r.dx), mem::Linear(r.es, r.bx)));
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
  const int e = Resize(r.es, r.bx, largest);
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
  t[0x51] = Get_Psp_51;
  t[0x62] = Get_Psp_51;
}

}  // namespace dos::int21
