// INT 21h calls on the system: date and time, verify, version, BREAK, the
// InDOS flag, the switch character, country information and its tables,
// the list of lists, the allocation strategy, code pages and the extended
// error; and the tables in DOS's own segment that these hand out.
#include <cstring>

#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_int21_state.h"
#include "machine/dos_state.h"

namespace dos::int21 {

// ---- Errors as 59h explains them ---------------------------------------------------------

Extended_Error Classify(int error) {
  // Classes: 1 out of resource, 3 authorization, 5 hardware, 7 application,
  // 8 not found, 9 bad format, 10 locked, 11 media, 12 already exists,
  // 13 unknown. Actions: 1 retry, 2 delay and retry, 3 user, 4 abort,
  // 5 immediate exit, 7 retry after the user acts. Loci: 1 unknown,
  // 2 block device, 4 serial device, 5 memory.
  struct Row { int code; std::uint8_t cls, action, locus; };
  static constexpr Row kRows[] = {
      {kInvalidFunction, 7, 4, 1}, {kFileNotFound, 8, 3, 2},   {kPathNotFound, 8, 3, 2},
      {kTooManyOpenFiles, 1, 4, 1}, {kAccessDenied, 3, 3, 2},  {kInvalidHandle, 7, 4, 1},
      {kMcbDestroyed, 7, 5, 5},    {kNotEnoughMemory, 1, 4, 5}, {kInvalidBlock, 7, 4, 5},
      {kBadFormat, 9, 3, 1},       {kInvalidAccess, 7, 4, 1},  {kInvalidDrive, 8, 3, 2},
      {kCurrentDirectory, 3, 3, 2}, {kNotSameDevice, 13, 3, 2}, {kNoMoreFiles, 8, 3, 2},
      {kSeekError, 5, 1, 2},       {kGeneralFailure, 13, 4, 1}, {kSharingViolation, 10, 2, 2},
      {kLockViolation, 10, 2, 2},  {kDiskFull, 1, 4, 2},       {kFileExists, 12, 3, 2},
      {kFailOnInt24, 13, 4, 1},    {kInvalidParameter, 9, 3, 1},
  };
  Extended_Error x;
  x.code = std::uint16_t(error);
  x.error_class = 13;
  x.action = 4;
  x.locus = 1;
  for (const Row& row : kRows)
    if (row.code == error) {
      x.error_class = row.cls;
      x.action = row.action;
      x.locus = row.locus;
    }
  if (error >= 19 && error <= 31 && error != kGeneralFailure) {  // the critical errors: media
    x.error_class = 11;
    x.action = 7;
    x.locus = 2;
  }
  return x;
}

// ---- DOS's tables ---------------------------------------------------------------------------

namespace {

// Upper case of CP437 80h-FFh as the US country table has it: accented
// letters with a capital get it, the others their plain letter.
constexpr std::uint8_t kUpper80[128] = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

constexpr char kIllegalInNames[] = ".\"/\\[]:|<>+=;,";

std::uint32_t Dos_At(std::uint16_t ofs) { return mem::Linear(kDosSeg, ofs); }

void Put_Far(std::uint32_t a, mem::Far_Ptr p) {
  mem::Poke_Word(a, p.ofs);
  mem::Poke_Word(a + 2, p.seg);
}

mem::Far_Ptr Device(Dev d) { return {Device_Header_Ofs(d), kDosSeg}; }

void Case_Map(Regs& r) { r.set_al(Upcase(r.al())); }

// The 34 bytes of 38h (and of 65h 01h after its header): US formats.
void Put_Country_Info(std::uint8_t* p) {
  std::memset(p, 0, 34);
  p[0] = 0;                          // date format: month day year
  std::memcpy(p + 2, "$", 2);        // currency symbol
  std::memcpy(p + 7, ",", 2);        // thousands separator
  std::memcpy(p + 9, ".", 2);        // decimal separator
  std::memcpy(p + 11, "-", 2);       // date separator
  std::memcpy(p + 13, ":", 2);       // time separator
  p[15] = 0;                         // currency symbol before the amount
  p[16] = 2;                         // digits after the decimal separator
  p[17] = 0;                         // 12-hour clock
  const mem::Far_Ptr map = ivt::Entry_Point(Case_Map);
  p[18] = std::uint8_t(map.ofs);
  p[19] = std::uint8_t(map.ofs >> 8);
  p[20] = std::uint8_t(map.seg);
  p[21] = std::uint8_t(map.seg >> 8);
  std::memcpy(p + 22, ",", 2);       // data list separator
}

}  // namespace

std::uint8_t Upcase(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return std::uint8_t(c - 32);
  return c >= 0x80 ? kUpper80[c - 0x80] : c;
}

void In_Dos_Flag(std::uint8_t v) { mem::Poke_Byte(Dos_At(kInDosOfs), v); }

void Write_Dos_Tables() {
  // The list of lists, with the first MCB's segment just before it.
  const std::uint32_t lol = Dos_At(kListOfListsOfs);
  std::memset(mem::Ptr(lol - 0x0C), 0, 0x0C + 0x40);
  mem::Poke_Word(lol - 2, kFirstMcb);
  Put_Far(lol + 0x00, {kDpbOfs, kDosSeg});
  Put_Far(lol + 0x04, {kSftHeaderOfs, kDosSeg});
  Put_Far(lol + 0x08, Device(Dev::Con));  // no clock device of its own: CON answers
  Put_Far(lol + 0x0C, Device(Dev::Con));
  mem::Poke_Word(lol + 0x10, 512);
  mem::Poke_Byte(lol + 0x20, 26);
  mem::Poke_Byte(lol + 0x21, 26);
  // The device chain starts at the NUL header inside the list.
  const std::uint32_t nul = lol + 0x22;
  Put_Far(nul, Device(Dev::Con));
  mem::Poke_Word(nul + 4, 0x8004);
  std::memcpy(mem::Ptr(nul + 10), "NUL     ", 8);
  Put_Far(Device(Dev::Con).Linear(), Device(Dev::Prn));
  const bool ems = St().cfg.ems_on;
  Put_Far(Device(Dev::Prn).Linear(), ems ? Device(Dev::Emm) : Device(Dev::Block));
  Put_Far(Device(Dev::Emm).Linear(), Device(Dev::Block));
  Put_Far(Device(Dev::Block).Linear(), {0xFFFF, 0xFFFF});
  // An empty system file table header: the machine keeps the table itself.
  Put_Far(Dos_At(kSftHeaderOfs), {0xFFFF, 0xFFFF});
  mem::Poke_Word(Dos_At(kSftHeaderOfs) + 4, 0);
  mem::Poke_Byte(Dos_At(kInDosOfs) - 1, 0);
  In_Dos_Flag(0);

  // Country tables for 65h.
  auto table = [](std::uint16_t ofs, std::uint16_t size) {
    mem::Poke_Word(Dos_At(ofs), size);
    return mem::Ptr(Dos_At(ofs) + 2);
  };
  std::memcpy(table(kUpcaseOfs, 128), kUpper80, 128);
  std::memcpy(table(kFileUpcaseOfs, 128), kUpper80, 128);
  std::uint8_t* t = table(kTerminatorsOfs, std::uint16_t(8 + sizeof kIllegalInNames - 1));
  const std::uint8_t head[8] = {1, 0x00, 0xFF, 0, 0x00, 0x20, 2, std::uint8_t(sizeof kIllegalInNames - 1)};
  std::memcpy(t, head, sizeof head);
  std::memcpy(t + 8, kIllegalInNames, sizeof kIllegalInNames - 1);
  std::uint8_t* c = table(kCollateOfs, 256);
  for (int i = 0; i < 256; ++i) c[i] = Upcase(std::uint8_t(i));
  mem::Poke_Word(Dos_At(kDbcsOfs), 0);
  mem::Poke_Word(Dos_At(kDbcsOfs) + 2, 0);

  // INT 25h and 26h: no drive here has sectors to read or write, and each
  // refuses as a drive that takes no absolute access does. They return
  // as DOS's do, by RETF with the caller's flags still on the stack:
  // MOV AX,8002h / STC / RETF (the drive not ready).
  const std::uint8_t refuse[] = {0xB8, 0x02, 0x80, 0xF9, 0xCB};
  std::memcpy(mem::Ptr(Dos_At(kAbsoluteDiskOfs)), refuse, sizeof refuse);
  cpu::Host_Wrote(Dos_At(kAbsoluteDiskOfs), sizeof refuse);
}

// ---- The calls ----------------------------------------------------------------------------

namespace {

void Get_Date_2A(Regs& r) {
  const Date d = Get_Date();
  r.cx = d.year;
  r.dx = std::uint16_t((d.month << 8) | d.day);
  r.set_al(d.weekday);
}

void Set_Date_2B(Regs& r) { r.set_al(Set_Date(r.cx, std::uint8_t(r.dx >> 8), std::uint8_t(r.dx)) ? 0 : 0xFF); }

void Get_Time_2C(Regs& r) {
  const Time t = Get_Time();
  r.cx = std::uint16_t((t.hour << 8) | t.minute);
  r.dx = std::uint16_t((t.second << 8) | t.hundredths);
}

void Set_Time_2D(Regs& r) {
  r.set_al(Set_Time(std::uint8_t(r.cx >> 8), std::uint8_t(r.cx), std::uint8_t(r.dx >> 8), std::uint8_t(r.dx)) ? 0 : 0xFF);
}

void Set_Verify_2E(Regs& r) { Sh().verify = r.al() & 1; }
void Get_Verify_54(Regs& r) { r.set_al(Sh().verify ? 1 : 0); }

void Version_30(Regs& r) {
  const Version_Info v = Version();
  const bool flag = r.al() == 1;
  r.ax = std::uint16_t((v.minor << 8) | v.major);
  r.bx = flag ? 0x0000 : 0xFF00;  // OEM: Microsoft; or the version flags: DOS in low memory
  r.cx = 0;
}

void Break_33(Regs& r) {
  switch (r.al()) {
    case 0x00: r.dx = std::uint16_t((r.dx & 0xFF00) | (Break_Check() ? 1 : 0)); return;
    case 0x01: Set_Break_Check(r.dx & 1); return;
    case 0x02: {
      const bool old = Break_Check();
      Set_Break_Check(r.dx & 1);
      r.dx = std::uint16_t((r.dx & 0xFF00) | (old ? 1 : 0));
      return;
    }
    case 0x05: r.dx = std::uint16_t((r.dx & 0xFF00) | 3); return;  // booted from C:
    case 0x06: {
      const Version_Info v = Version();
      r.bx = std::uint16_t((v.minor << 8) | v.major);
      r.dx = 0;
      return;
    }
    default: r.set_al(0xFF);
  }
}

void In_Dos_34(Regs& r) {
  r.es = kDosSeg;
  r.bx = kInDosOfs;
}

void Switch_Char_37(Regs& r) {
  if (r.al() == 0) { r.set_al(0); r.dx = std::uint16_t((r.dx & 0xFF00) | '/'); }
  else if (r.al() == 1) r.set_al(0);
  else r.set_al(0xFF);
}

// 38h: AL = 0 gets the current country's information at DS:DX (BX = 1,
// the United States); DX = FFFFh sets a country, of which there is one.
void Country_38(Regs& r) {
  if (r.dx == 0xFFFF) {
    const std::uint16_t country = r.al() == 0xFF ? r.bx : r.al();
    return Finish(r, country == 1 || country == 0 ? 0 : kFileNotFound);
  }
  if (r.al() != 0 && r.al() != 1 && !(r.al() == 0xFF && r.bx == 1)) return Fail(r, kFileNotFound);
  Put_Country_Info(mem::Ptr(r.ds, r.dx));
  Clear_Carry(r);
  r.bx = 1;
  r.ax = 1;
}

void List_Of_Lists_52(Regs& r) {
  r.es = kDosSeg;
  r.bx = kListOfListsOfs;
}

void Strategy_58(Regs& r) {
  switch (r.al()) {
    case 0x00: Clear_Carry(r); r.ax = 0; return;   // first fit
    case 0x01: Clear_Carry(r); return;             // every strategy allocates first fit here
    case 0x02: Clear_Carry(r); r.set_al(0); return;  // upper memory not linked: there is none
    case 0x03: return Finish(r, r.bx == 0 ? 0 : kInvalidFunction);
    default: Bad_Subfunction(r);
  }
}

// 59h answers in AX, BX and CH alone: a program keeps its other registers
// (DS:DX of the call that failed, for one) across it.
void Extended_Error_59(Regs& r) {
  const Extended_Error& x = Sh().last_error;
  r.ax = x.code;
  r.bx = std::uint16_t((x.error_class << 8) | x.action);
  r.cx = std::uint16_t((x.locus << 8) | (r.cx & 0xFF));
}

// 63h: the lead bytes of double-byte characters; code page 437 has none, so
// the table is its end mark alone.
void Dbcs_63(Regs& r) {
  switch (r.al()) {
    case 0x00:
      r.ds = kDosSeg;
      r.si = std::uint16_t(kDbcsOfs + 2);
      r.set_al(0);
      return Clear_Carry(r);
    case 0x01: r.set_al(0); return Clear_Carry(r);  // the interim console flag: nothing to set
    case 0x02: r.dx = std::uint16_t(r.dx & 0xFF00); r.set_al(0); return Clear_Carry(r);
    default: r.set_al(0xFF);
  }
}

void Country_Tables_65(Regs& r) {
  auto pointer = [&](std::uint16_t ofs) {
    if (r.cx < 5) return Fail(r, kInvalidFunction);
    std::uint8_t* p = mem::Ptr(r.es, r.di);
    p[0] = r.al();
    p[1] = std::uint8_t(ofs);
    p[2] = std::uint8_t(ofs >> 8);
    p[3] = std::uint8_t(kDosSeg);
    p[4] = std::uint8_t(kDosSeg >> 8);
    r.cx = 5;
    Clear_Carry(r);
  };
  switch (r.al()) {
    case 0x01: {
      std::uint8_t info[41];
      info[0] = 1;
      info[1] = 38;
      info[2] = 0;
      info[3] = 1;  // country
      info[4] = 0;
      info[5] = std::uint8_t(437 & 0xFF);
      info[6] = std::uint8_t(437 >> 8);
      Put_Country_Info(info + 7);
      if (r.cx < 5) return Fail(r, kInvalidFunction);
      const std::uint16_t n = std::min<std::uint16_t>(r.cx, sizeof info);
      std::memcpy(mem::Ptr(r.es, r.di), info, n);
      r.cx = n;
      return Clear_Carry(r);
    }
    case 0x02: return pointer(kUpcaseOfs);
    case 0x04: return pointer(kFileUpcaseOfs);
    case 0x05: return pointer(kTerminatorsOfs);
    case 0x06: return pointer(kCollateOfs);
    case 0x07: return pointer(kDbcsOfs);
    case 0x20:
      r.dx = std::uint16_t((r.dx & 0xFF00) | Upcase(std::uint8_t(r.dx)));
      return Clear_Carry(r);
    case 0x21: {
      std::uint8_t* p = mem::Ptr(r.ds, r.dx);
      for (std::uint16_t i = 0, n = r.cx; i < n; ++i) p[i] = Upcase(p[i]);
      return Clear_Carry(r);
    }
    case 0x22: {
      std::uint8_t* p = mem::Guest(r.ds, r.dx);
      for (std::uint32_t i = 0; i < mem::kGuestSpan && p[i]; ++i) p[i] = Upcase(p[i]);
      return Clear_Carry(r);
    }
    case 0x23: {
      const std::uint8_t c = Upcase(std::uint8_t(r.dx));
      r.ax = c == 'Y' ? 1 : c == 'N' ? 0 : 2;
      return Clear_Carry(r);
    }
    default: Bad_Subfunction(r);
  }
}

void Code_Page_66(Regs& r) {
  if (r.al() == 0x01) {
    r.bx = r.dx = 437;
    return Clear_Carry(r);
  }
  if (r.al() == 0x02) return Finish(r, r.bx == 437 ? 0 : kFileNotFound);
  Bad_Subfunction(r);
}

}  // namespace

void Add_System_Calls(Table& t) {
  t[0x2A] = Get_Date_2A;
  t[0x2B] = Set_Date_2B;
  t[0x2C] = Get_Time_2C;
  t[0x2D] = Set_Time_2D;
  t[0x2E] = Set_Verify_2E;
  t[0x30] = Version_30;
  t[0x33] = Break_33;
  t[0x34] = In_Dos_34;
  t[0x37] = Switch_Char_37;
  t[0x38] = Country_38;
  t[0x52] = List_Of_Lists_52;
  t[0x54] = Get_Verify_54;
  t[0x58] = Strategy_58;
  t[0x59] = Extended_Error_59;
  t[0x63] = Dbcs_63;
  t[0x65] = Country_Tables_65;
  t[0x66] = Code_Page_66;
}

}  // namespace dos::int21
