// INT 21h calls on drives, folders and finds: select and current drive,
// the DTA, allocation information and parameter blocks, free space, make,
// remove and change folder, current folder, find first and next (into the
// DTA as DOS lays it out), and the true name of a path.
#include <cstring>

#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_state.h"

namespace dos::int21 {

namespace {

void Disk_Reset_0D(Regs&) {}

void Select_Drive_0E(Regs& r) { r.set_al(Select_Drive(std::uint8_t(r.dx))); }

void Current_Drive_19(Regs& r) { r.set_al(Current_Drive()); }

void Set_Dta_1A(Regs& r) { Set_Dta(mem::Far_Ptr{r.dx, r.ds}); }

void Get_Dta_2F(Regs& r) {
  const mem::Far_Ptr p = Dta();
  r.es = p.seg;
  r.bx = p.ofs;
}

// 1Bh (default drive) and 1Ch (DL): DS:BX points at the media byte, which
// is the one in the drive's parameter block.
void Allocation(Regs& r, std::uint8_t drive1) {
  std::uint8_t media = 0, spc = 0;
  std::uint16_t bps = 0, clusters = 0;
  mem::Far_Ptr dpb;
  if (!Allocation_Info(drive1, media, spc, bps, clusters) || !Drive_Parameter_Block(drive1, dpb)) {
    Note_Error(kInvalidDrive);
    r.set_al(0xFF);
    return;
  }
  r.set_al(spc);
  r.cx = bps;
  r.dx = clusters;
  r.ds = dpb.seg;
  r.bx = std::uint16_t(dpb.ofs + 0x17);
}
void Allocation_1B(Regs& r) { Allocation(r, 0); }
void Allocation_1C(Regs& r) { Allocation(r, std::uint8_t(r.dx)); }

void Parameter_Block(Regs& r, std::uint8_t drive1) {
  mem::Far_Ptr dpb;
  if (!Drive_Parameter_Block(drive1, dpb)) {
    Note_Error(kInvalidDrive);
    r.set_al(0xFF);
    return;
  }
  r.set_al(0);
  r.ds = dpb.seg;
  r.bx = dpb.ofs;
}
void Parameter_Block_1F(Regs& r) { Parameter_Block(r, 0); }
void Parameter_Block_32(Regs& r) { Parameter_Block(r, std::uint8_t(r.dx)); }

void Free_Space_36(Regs& r) {
  Free_Space_Info info{};
  if (!Free_Space(std::uint8_t(r.dx), info)) {
    Note_Error(kInvalidDrive);
    r.ax = 0xFFFF;
    return;
  }
  r.ax = info.sectors_per_cluster;
  r.bx = info.free_clusters;
  r.cx = info.bytes_per_sector;
  r.dx = info.total_clusters;
}

void Make_Directory_39(Regs& r) { Finish(r, Make_Directory(Asciiz(r.ds, r.dx))); }
void Remove_Directory_3A(Regs& r) { Finish(r, Remove_Directory(Asciiz(r.ds, r.dx))); }
void Change_Directory_3B(Regs& r) { Finish(r, Change_Directory(Asciiz(r.ds, r.dx))); }

void Current_Directory_47(Regs& r) {
  std::string dir;
  const int e = Get_Current_Directory(std::uint8_t(r.dx), dir);
  if (e) return Fail(r, e);
  if (dir.size() > 63) dir.resize(63);
  const std::uint16_t n = std::uint16_t(dir.size() + 1);
  std::memcpy(mem::Ptr(r.ds, r.si), dir.c_str(), n);
  Clear_Carry(r);
  r.ax = 0x0100;
}

// 4Eh/4Fh: the DTA is the search record itself (43 bytes: the state DOS
// goes on from, attribute, time, date, size, name).
void Find_First_4E(Regs& r) {
  Search s{};
  const int e = Find_First(Asciiz(r.ds, r.dx), r.cx, s);
  if (e) return Fail(r, e);
  std::memcpy(mem::Guest(Dta().seg, Dta().ofs), &s, sizeof s);
  Clear_Carry(r);
  r.ax = 0;
}

void Find_Next_4F(Regs& r) {
  Search s;
  std::memcpy(&s, mem::Guest(Dta().seg, Dta().ofs), sizeof s);
  const int e = Find_Next(s);
  if (e) return Fail(r, e);
  std::memcpy(mem::Guest(Dta().seg, Dta().ofs), &s, sizeof s);
  Clear_Carry(r);
  r.ax = 0;
}

void True_Name_60(Regs& r) {
  std::string full;
  if (int e = True_Name(Asciiz(r.ds, r.si), full)) return Fail(r, e);
  const std::uint16_t n = std::uint16_t(full.size() + 1);
  std::memcpy(mem::Ptr(r.es, r.di), full.c_str(), n);
  Clear_Carry(r);
}

}  // namespace

// The canonical name DOS shows for a path: drive, root, every part upper
// case, "." and ".." resolved; a device is "X:/NAME".
int True_Name(std::string_view name, std::string& full) {
  Path p;
  if (int e = Parse_Path(name, p, true)) return e;
  if (!St().drives[p.drive].cfg.mapped) return kInvalidDrive;
  full = std::string(1, char('A' + p.drive)) + ":";
  if (Device_Name(p) != Dev::None) {
    full += "/" + Upper(p.comps.back());
    return kOk;
  }
  if (p.comps.empty()) full += "\\";
  for (const std::string& c : p.comps) full += "\\" + Upper(c);
  return kOk;
}

void Add_Directory_Calls(Table& t) {
  t[0x0D] = Disk_Reset_0D;
  t[0x0E] = Select_Drive_0E;
  t[0x19] = Current_Drive_19;
  t[0x1A] = Set_Dta_1A;
  t[0x1B] = Allocation_1B;
  t[0x1C] = Allocation_1C;
  t[0x1F] = Parameter_Block_1F;
  t[0x2F] = Get_Dta_2F;
  t[0x32] = Parameter_Block_32;
  t[0x36] = Free_Space_36;
  t[0x39] = Make_Directory_39;
  t[0x3A] = Remove_Directory_3A;
  t[0x3B] = Change_Directory_3B;
  t[0x47] = Current_Directory_47;
  t[0x4E] = Find_First_4E;
  t[0x4F] = Find_Next_4F;
  t[0x60] = True_Name_60;
}

}  // namespace dos::int21
