// INT 21h calls on handles: create, open, close, read, write, seek, delete,
// attributes, IOCTL, duplicates, file times, temporary and new files, record
// locks, the handle count, commit and the extended open.
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/files.h"
#include "machine/bios_internal.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_int21_state.h"
#include "machine/dos_state.h"

namespace dos::int21 {

namespace {

std::string Name_At_Dx(const Regs& r) { return Asciiz(r.ds, r.dx); }

void Create_3C(Regs& r) {
  std::uint16_t h = 0;
  const int e = Create(Name_At_Dx(r), r.cx, h);
  Finish(r, e);
  if (!e) r.ax = h;
}

void Open_3D(Regs& r) {
  std::uint16_t h = 0;
  const int e = Open(Name_At_Dx(r), r.al(), h);
  Finish(r, e);
  if (!e) r.ax = h;
}

void Close_3E(Regs& r) { Finish(r, Close(r.bx)); }

void Read_3F(Regs& r) {
  std::uint16_t done = 0;
  const Handle* h = Get(r.bx);
  if (h && h->kind == Kind::Device && h->dev == Dev::Con) {
    Clear_Carry(r);
    if (!bios::hw::Has_Host()) {
      // No keyboard to read: the console's input is the host's standard
      // input (a pipe or a file), and its end is the end of the file.
      std::uint16_t got = 0;
      Read_Host_Input(mem::Ptr(r.ds, r.dx), r.cx, got);
      cpu::Host_Wrote(mem::Linear(r.ds, r.dx), got);
      r.ax = got;
      return;
    }
    r.ax = Read_Console_Line(mem::Ptr(r.ds, r.dx), r.cx);
    return;
  }
  const int e = Read(r.bx, mem::Ptr(r.ds, r.dx), r.cx, done);
  Finish(r, e);
  if (!e) r.ax = done;
}

void Write_40(Regs& r) {
  std::uint16_t done = 0;
  const int e = Write(r.bx, mem::Ptr(r.ds, r.dx), r.cx, done);
  Finish(r, e);
  if (!e) r.ax = done;
}

void Delete_41(Regs& r) { Finish(r, Delete(Name_At_Dx(r))); }

void Seek_42(Regs& r) {
  std::uint32_t pos = 0;
  const int e = Seek(r.bx, r.al(), std::int32_t((std::uint32_t(r.cx) << 16) | r.dx), pos);
  Finish(r, e);
  if (!e) {
    r.ax = std::uint16_t(pos);
    r.dx = std::uint16_t(pos >> 16);
  }
}

void Attributes_43(Regs& r) {
  if (r.al() == 0) {
    std::uint16_t a = 0;
    const int e = Get_Attributes(Name_At_Dx(r), a);
    Finish(r, e);
    if (!e) r.cx = a;
  } else if (r.al() == 1) {
    Finish(r, Set_Attributes(Name_At_Dx(r), r.cx));
  } else {
    Bad_Subfunction(r);
  }
}

void Ioctl_44(Regs& r) {
  switch (r.al()) {
    case 0x00: {
      std::uint16_t dx = 0;
      const int e = Ioctl_Device_Info(r.bx, dx);
      Finish(r, e);
      if (!e) r.dx = r.ax = dx;
      return;
    }
    case 0x01:  // set device information: only the raw bit of a device changes, DH must be 0
      if (r.dx >> 8) return Fail(r, kInvalidFunction);
      return Finish(r, Ioctl_Set_Raw(r.bx, r.dx & kRawBit));
    case 0x06: {  // input status: FFh when a read would give a byte
      const Handle* h = Get(r.bx);
      if (!h) return Fail(r, kInvalidHandle);
      Clear_Carry(r);
      bool ready;
      if (h->kind == Kind::File) ready = Bytes_Left(r.bx);
      else ready = h->dev == Dev::Con && Console_Key_Waiting();
      r.set_al(ready ? 0xFF : 0x00);
      return;
    }
    case 0x07: {
      std::uint8_t al = 0;
      const int e = Ioctl_Output_Status(r.bx, al);
      Finish(r, e);
      if (!e) r.set_al(al);
      return;
    }
    case 0x08: {  // removable media: AX 0 removable, 1 fixed
      int d;
      if (!Valid_Drive(std::uint8_t(r.bx), d)) return Fail(r, kInvalidDrive);
      Clear_Carry(r);
      r.ax = St().drives[d].cfg.kind == machine::Drive_Kind::Fixed ? 1 : 0;
      return;
    }
    case 0x09: {  // remote drive: bit 12 of DX
      int d;
      if (!Valid_Drive(std::uint8_t(r.bx), d)) return Fail(r, kInvalidDrive);
      Clear_Carry(r);
      r.dx = 0;
      return;
    }
    case 0x0A: {
      std::uint16_t dx = 0;
      const int e = Ioctl_Handle_Remote(r.bx, dx);
      Finish(r, e);
      if (!e) r.dx = dx;
      return;
    }
    case 0x0B: Clear_Carry(r); return;          // sharing retry count
    case 0x0E: Clear_Carry(r); r.set_al(0); return;  // one letter per drive
    default: Bad_Subfunction(r);
  }
}

void Duplicate_45(Regs& r) {
  std::uint16_t copy = 0;
  const int e = Duplicate_Handle(r.bx, copy);
  Finish(r, e);
  if (!e) r.ax = copy;
}

void Force_46(Regs& r) { Finish(r, Force_Duplicate(r.bx, r.cx)); }

void Rename_56(Regs& r) { Finish(r, Rename(Name_At_Dx(r), Asciiz(r.es, r.di))); }

void File_Time_57(Regs& r) {
  if (r.al() == 0) {
    std::uint16_t t = 0, d = 0;
    const int e = Get_File_Time(r.bx, t, d);
    Finish(r, e);
    if (!e) { r.cx = t; r.dx = d; }
  } else if (r.al() == 1) {
    Finish(r, Set_File_Time(r.bx, r.cx, r.dx));
  } else {
    Bad_Subfunction(r);
  }
}

// 5Ah: DS:DX holds a path ending in "\" (or empty) with 13 bytes to spare;
// DOS appends a name no file of the folder has and creates it.
void Create_Temporary_5A(Regs& r) {
  std::string dir = Name_At_Dx(r);
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  for (int tries = 0; tries < 1000; ++tries) {
    const Time t = Get_Time();
    char name[13];
    std::snprintf(name, sizeof name, "%08X", unsigned(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths + (Sh().temporary_serial++ << 24)) & 0xFFFFFFFFu);
    std::uint16_t h = 0;
    const int e = Create_New(dir + name, r.cx, h);
    if (e == kFileExists) continue;
    Finish(r, e);
    if (e) return;
    r.ax = h;
    const std::string full = dir + name;
    const std::uint16_t n = std::uint16_t(full.size() + 1);
    std::memcpy(mem::Ptr(r.ds, r.dx), full.c_str(), n);
    return;
  }
  Fail(r, kAccessDenied);
}

void Create_New_5B(Regs& r) {
  std::uint16_t h = 0;
  const int e = Create_New(Name_At_Dx(r), r.cx, h);
  Finish(r, e);
  if (!e) r.ax = h;
}

void Lock_5C(Regs& r) {
  if (r.al() > 1) return Bad_Subfunction(r);
  const std::uint32_t start = (std::uint32_t(r.cx) << 16) | r.dx;
  const std::uint32_t length = (std::uint32_t(r.si) << 16) | r.di;
  Finish(r, r.al() == 0 ? Lock_Region(r.bx, start, length) : Unlock_Region(r.bx, start, length));
}

void Handle_Count_67(Regs& r) { Finish(r, Set_Handle_Count(r.bx)); }

void Commit_68(Regs& r) { Finish(r, Commit(r.bx)); }

// 6Ch: open, create or replace in one call, as DX asks; CX says which it did.
void Extended_Open_6C(Regs& r) {
  if (r.al() != 0) return Bad_Subfunction(r);
  const std::string name = Asciiz(r.ds, r.si);
  const std::uint8_t access = std::uint8_t(r.bx);
  // The action is DL's; DOS looks at nothing in DH (programs pass 0101h
  // and 0112h as well as 0001h and 0012h).
  const unsigned if_exists = r.dx & 0x0F, if_missing = (r.dx >> 4) & 0x0F;
  if (if_exists > 2 || if_missing > 1) return Fail(r, kInvalidFunction);
  std::uint16_t attr = 0, h = 0;
  const int look = Get_Attributes(name, attr);
  if (look && look != kFileNotFound) return Fail(r, look);
  int e;
  std::uint16_t action;
  if (!look) {
    if (if_exists == 0) return Fail(r, kFileExists);
    e = Open(name, access, h);
    action = 1;
    if (!e && if_exists == 2) {
      std::uint16_t done;
      e = Write(h, "", 0, done);  // cut to nothing at position 0
      if (e) Close(h);
      action = 3;
    }
  } else {
    if (if_missing == 0) return Fail(r, kFileNotFound);
    e = Create_New(name, r.cx, h);
    action = 2;
  }
  Finish(r, e);
  if (!e) {
    r.ax = h;
    r.cx = action;
  }
}

}  // namespace

bool Bytes_Left(std::uint16_t handle) {
  std::uint32_t here = 0, end = 0;
  if (Seek(handle, 1, 0, here) || Seek(handle, 2, 0, end)) return false;
  Seek(handle, 0, std::int32_t(here), here);
  return here < end;
}

void Add_Handle_Calls(Table& t) {
  t[0x3C] = Create_3C;
  t[0x3D] = Open_3D;
  t[0x3E] = Close_3E;
  t[0x3F] = Read_3F;
  t[0x40] = Write_40;
  t[0x41] = Delete_41;
  t[0x42] = Seek_42;
  t[0x43] = Attributes_43;
  t[0x44] = Ioctl_44;
  t[0x45] = Duplicate_45;
  t[0x46] = Force_46;
  t[0x56] = Rename_56;
  t[0x57] = File_Time_57;
  t[0x5A] = Create_Temporary_5A;
  t[0x5B] = Create_New_5B;
  t[0x5C] = Lock_5C;
  t[0x67] = Handle_Count_67;
  t[0x68] = Commit_68;
  t[0x6C] = Extended_Open_6C;
}

}  // namespace dos::int21
