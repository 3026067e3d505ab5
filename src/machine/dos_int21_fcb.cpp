// INT 21h file control block calls: open, close, find, delete, rename,
// create, sequential and random record I/O, file size, and 29h parse.
// An open FCB names a system file table entry (in its reserved bytes) that
// no handle of the program holds; each record call lends it a handle for
// the moment of the call, so the handle calls' faults and limits hold here.
#include <cstring>
#include <string>

#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_state.h"
#include "machine/dos_structures.h"

namespace dos::int21 {

namespace {

// Offsets in a standard FCB.
using namespace layout::fcb;
constexpr std::uint8_t kMark = 0xF2;  // the reserved bytes hold an entry of ours

struct Fcb {
  std::uint32_t at;           // linear address of the standard part
  std::uint8_t attributes;    // an extended FCB's search attributes, else 0
  bool extended;
};

Fcb Fcb_At(const Regs& r) {
  const std::uint32_t a = mem::Guest_Linear(r.ds, r.dx);
  if (mem::Peek_Byte(a) == 0xFF) return Fcb{a + layout::kExtendedFcbHeader, mem::Peek_Byte(a + 6), true};
  return Fcb{a, 0, false};
}

std::uint16_t Word(const Fcb& f, std::uint32_t ofs) { return mem::Peek_Word(f.at + ofs); }
void Set_Word(const Fcb& f, std::uint32_t ofs, std::uint16_t v) { mem::Poke_Word(f.at + ofs, v); }
std::uint32_t Dword(const Fcb& f, std::uint32_t ofs) { return Word(f, ofs) | (std::uint32_t(Word(f, ofs + 2)) << 16); }
void Set_Dword(const Fcb& f, std::uint32_t ofs, std::uint32_t v) {
  Set_Word(f, ofs, std::uint16_t(v));
  Set_Word(f, ofs + 2, std::uint16_t(v >> 16));
}

// The 11 name bytes of an FCB as a DOS name with its drive: "C:NAME.EXT".
std::string Field_Name(std::uint8_t drive1, std::uint32_t name_at) {
  auto part = [&](std::uint32_t from, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += char(mem::Peek_Byte(from + std::uint32_t(i)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string name = part(name_at, 8);
  const std::string ext = part(name_at + 8, 3);
  if (!ext.empty()) name += "." + ext;
  const std::uint8_t letter = drive1 ? std::uint8_t('A' + drive1 - 1) : std::uint8_t('A' + Current_Drive());
  return std::string(1, char(letter)) + ":" + name;
}

std::string Name_Of(const Fcb& f) { return Field_Name(mem::Peek_Byte(f.at + kDrive), f.at + kName); }

// "NAME.EXT" as the 11 bytes of an FCB name, blank padded.
void Put_Field_Name(std::uint32_t at, const std::string& shown) {
  std::memset(mem::Ptr(at), ' ', 11);
  const std::size_t dot = shown.find('.');
  const std::string base = shown.substr(0, std::min<std::size_t>(dot, 8));
  std::memcpy(mem::Ptr(at), base.data(), base.size());
  if (dot != std::string::npos) {
    const std::string ext = shown.substr(dot + 1, 3);
    std::memcpy(mem::Ptr(at + 8), ext.data(), ext.size());
  }
}

Handle* Entry_Of(const Fcb& f) {
  if (mem::Peek_Byte(f.at + kOpenMark) != kMark) return nullptr;
  const std::uint8_t i = mem::Peek_Byte(f.at + kEntry);
  // Only an entry an FCB holds: a stale FCB never reaches a handle's file.
  if (i >= kSftEntries || St().sft[i].refs <= 0 || St().sft[i].kind == Kind::Free || !St().sft[i].fcb_psp)
    return nullptr;
  return &St().sft[i];
}

// Lends the FCB's entry a handle of the running program for one call.
template <typename Fn>
int With_Handle(Handle& entry, Fn fn) {
  std::uint16_t h;
  if (int e = Free_Slot(h)) return e;
  ++entry.refs;
  Point_Handle(h, entry);
  const int e = fn(h);
  Close(h);
  return e;
}

std::uint16_t Record_Size(const Fcb& f) {
  const std::uint16_t n = Word(f, kRecordSize);
  return n ? n : 128;
}

std::uint32_t Current_Record(const Fcb& f) { return std::uint32_t(Word(f, kBlock)) * 128 + mem::Peek_Byte(f.at + kRecord); }

void Set_Current_Record(const Fcb& f, std::uint32_t n) {
  Set_Word(f, kBlock, std::uint16_t(n / 128));
  mem::Poke_Byte(f.at + kRecord, std::uint8_t(n % 128));
}

// The random record field: four bytes, of which DOS uses three for records
// of 64 bytes and more.
std::uint32_t Random_Record(const Fcb& f) {
  const std::uint32_t n = Dword(f, kRandom);
  return Record_Size(f) >= 64 ? n & 0xFFFFFF : n;
}
void Set_Random_Record(const Fcb& f, std::uint32_t n) {
  if (Record_Size(f) >= 64) {
    Set_Word(f, kRandom, std::uint16_t(n));
    mem::Poke_Byte(f.at + kRandom + 2, std::uint8_t(n >> 16));
  } else {
    Set_Dword(f, kRandom, n);
  }
}

constexpr std::uint8_t kOk8 = 0x00, kFailed = 0xFF;
constexpr std::uint8_t kEndOfFile = 0x01, kDtaWrap = 0x02, kPartial = 0x03, kDiskFull = 0x01;

void Reply(Regs& r, int error) {
  if (error) Note_Error(error);
  r.set_al(error ? kFailed : kOk8);
}

// ---- Open, create, close -----------------------------------------------------------------

void Fill_Opened(const Fcb& f, std::uint16_t h) {
  // The entry before the FCB is written: an FCB may lie over the job file
  // table (a program that puts one at PSP:0007) and write over the handle.
  const int entry = Sft_Index(St().psp, h);
  if (entry < 0) return;
  std::uint32_t size = 0, here = 0;
  Seek(h, 2, 0, size);
  Seek(h, 0, 0, here);
  std::uint16_t time = 0, date = 0;
  Get_File_Time(h, time, date);
  if (mem::Peek_Byte(f.at + kDrive) == 0) mem::Poke_Byte(f.at + kDrive, std::uint8_t(Current_Drive() + 1));
  Set_Word(f, kBlock, 0);
  Set_Word(f, kRecordSize, 128);
  Set_Dword(f, kSize, size);
  Set_Word(f, kDate, date);
  Set_Word(f, kTime, time);
  // The handle goes; its table entry stays, named by the FCB.
  mem::Poke_Byte(f.at + kOpenMark, kMark);
  mem::Poke_Byte(f.at + kEntry, std::uint8_t(entry));
  Handle& held = St().sft[entry];
  ++held.refs;
  held.fcb_psp = St().psp;
  // The handle's byte may be the FCB's now: the handle is let go of by its
  // entry, and its byte closed only where it still names the entry.
  if (Sft_Index(St().psp, h) == entry) Close(h);
  else Release(held);
}

void Open_0F(Regs& r) {
  const Fcb f = Fcb_At(r);
  const std::string name = Name_Of(f);
  std::uint16_t h = 0;
  int e = Open(name, 2, h);
  if (e == kAccessDenied) e = Open(name, 0, h);  // a read-only file opens for reading
  if (!e) Fill_Opened(f, h);
  Reply(r, e);
}

void Create_16(Regs& r) {
  const Fcb f = Fcb_At(r);
  std::uint16_t h = 0;
  const int e = Create(Name_Of(f), f.attributes, h);
  if (!e) Fill_Opened(f, h);
  Reply(r, e);
}

void Close_10(Regs& r) {
  const Fcb f = Fcb_At(r);
  Handle* entry = Entry_Of(f);
  if (!entry) return Reply(r, kInvalidHandle);
  Release(*entry);
  mem::Poke_Byte(f.at + kOpenMark, 0);
  r.set_al(kOk8);
}

// ---- Record I/O ----------------------------------------------------------------------------

// Reads `count` records from record `first` into the DTA; `done` is how
// many records came (a partial last one padded with zeros counts).
std::uint8_t Read_Records(const Fcb& f, std::uint32_t first, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* entry = Entry_Of(f);
  if (!entry) { Note_Error(kInvalidHandle); return kEndOfFile; }
  const std::uint16_t size = Record_Size(f);
  const mem::Far_Ptr dta = Dta();
  const std::uint32_t bytes = std::uint32_t(size) * count;
  if (dta.ofs + bytes > 0x10000) return kDtaWrap;
  std::uint16_t got = 0;
  const int e = With_Handle(*entry, [&](std::uint16_t h) {
    std::uint32_t pos;
    if (int s = Seek(h, 0, std::int32_t(first * size), pos)) return s;
    return Read(h, mem::Guest(dta.seg, dta.ofs), std::uint16_t(bytes), got);
  });
  if (e) { Note_Error(e); return kEndOfFile; }
  done = std::uint16_t((got + size - 1) / size);
  if (got == 0) return kEndOfFile;
  if (got % size) {
    std::memset(mem::Guest(dta.seg, dta.ofs) + got, 0, size - got % size);
    return kPartial;
  }
  return done < count ? kEndOfFile : kOk8;
}

std::uint8_t Write_Records(const Fcb& f, std::uint32_t first, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* entry = Entry_Of(f);
  if (!entry) { Note_Error(kInvalidHandle); return kDiskFull; }
  const std::uint16_t size = Record_Size(f);
  const mem::Far_Ptr dta = Dta();
  const std::uint32_t bytes = std::uint32_t(size) * count;
  if (dta.ofs + bytes > 0x10000) return kDtaWrap;
  std::uint16_t put = 0;
  std::uint32_t end = 0;
  const int e = With_Handle(*entry, [&](std::uint16_t h) {
    std::uint32_t pos;
    if (int s = Seek(h, 0, std::int32_t(first * size), pos)) return s;
    if (int w = Write(h, mem::Guest(dta.seg, dta.ofs), std::uint16_t(bytes), put)) return w;
    return Seek(h, 2, 0, end);
  });
  if (e) { Note_Error(e); return kDiskFull; }
  Set_Dword(f, kSize, end);
  done = std::uint16_t(put / size);
  return put < bytes ? kDiskFull : kOk8;
}

void Sequential_Read_14(Regs& r) {
  const Fcb f = Fcb_At(r);
  std::uint16_t done;
  const std::uint32_t n = Current_Record(f);
  r.set_al(Read_Records(f, n, 1, done));
  if (done) Set_Current_Record(f, n + 1);
}

void Sequential_Write_15(Regs& r) {
  const Fcb f = Fcb_At(r);
  std::uint16_t done;
  const std::uint32_t n = Current_Record(f);
  r.set_al(Write_Records(f, n, 1, done));
  if (done) Set_Current_Record(f, n + 1);
}

void Random_Read_21(Regs& r) {
  const Fcb f = Fcb_At(r);
  std::uint16_t done;
  Set_Current_Record(f, Random_Record(f));
  r.set_al(Read_Records(f, Random_Record(f), 1, done));
}

void Random_Write_22(Regs& r) {
  const Fcb f = Fcb_At(r);
  std::uint16_t done;
  Set_Current_Record(f, Random_Record(f));
  r.set_al(Write_Records(f, Random_Record(f), 1, done));
}

void Block_Read_27(Regs& r) {
  const Fcb f = Fcb_At(r);
  std::uint16_t done = 0;
  const std::uint32_t first = Random_Record(f);
  r.set_al(r.cx ? Read_Records(f, first, r.cx, done) : kOk8);
  r.cx = done;
  Set_Random_Record(f, first + done);
  Set_Current_Record(f, first + done);
}

void Block_Write_28(Regs& r) {
  const Fcb f = Fcb_At(r);
  const std::uint32_t first = Random_Record(f);
  if (r.cx == 0) {  // no records: the file is cut or grown to the random record
    Handle* entry = Entry_Of(f);
    std::uint32_t end = 0;
    const int e = !entry ? kInvalidHandle : With_Handle(*entry, [&](std::uint16_t h) {
      std::uint16_t none;
      if (int s = Seek(h, 0, std::int32_t(first * Record_Size(f)), end)) return s;
      return Write(h, "", 0, none);
    });
    if (!e) Set_Dword(f, kSize, end);
    else Note_Error(e);
    r.set_al(e ? kDiskFull : kOk8);
    return;
  }
  std::uint16_t done = 0;
  r.set_al(Write_Records(f, first, r.cx, done));
  r.cx = done;
  Set_Random_Record(f, first + done);
  Set_Current_Record(f, first + done);
}

void Set_Random_24(Regs& r) {
  const Fcb f = Fcb_At(r);
  Set_Random_Record(f, Current_Record(f));
  r.set_al(0);
}

// ---- Names: find, delete, rename, size --------------------------------------------------

// Writes the DTA as DOS does for an FCB find: the drive and a directory
// entry, behind an extended FCB's header when the search used one.
void Put_Found(const Fcb& f, const Search& s) {
  std::uint32_t a = Dta().Linear();
  if (f.extended) {
    std::memset(mem::Ptr(a), 0, 7);
    mem::Poke_Byte(a, 0xFF);
    mem::Poke_Byte(a + 6, s.attribute);
    a += 7;
  }
  const std::uint8_t drive1 = mem::Peek_Byte(f.at + kDrive);
  mem::Poke_Byte(a, drive1 ? drive1 : std::uint8_t(Current_Drive() + 1));
  std::memset(mem::Ptr(a + 1), 0, 32);
  Put_Field_Name(a + 1, s.name);
  mem::Poke_Byte(a + 12, s.attribute);
  mem::Poke_Word(a + 23, s.time);
  mem::Poke_Word(a + 25, s.date);
  mem::Poke_Word(a + 29, std::uint16_t(s.size));
  mem::Poke_Word(a + 31, std::uint16_t(s.size >> 16));
}

// The search state lives in the FCB's own reserved bytes (from 0Ch), as
// DOS keeps it there, so a program's FCB carries its search from call to call.
void Find_First_11(Regs& r) {
  const Fcb f = Fcb_At(r);
  Search s{};
  const int e = Find_First(Name_Of(f), f.attributes, s);
  if (e) return Reply(r, e == kNoMoreFiles ? kNoMoreFiles : e);
  std::memcpy(mem::Ptr(f.at + kBlock), s.reserved, sizeof s.reserved);
  Put_Found(f, s);
  r.set_al(kOk8);
}

void Find_Next_12(Regs& r) {
  const Fcb f = Fcb_At(r);
  Search s{};
  std::memcpy(s.reserved, mem::Ptr(f.at + kBlock), sizeof s.reserved);
  const int e = Find_Next(s);
  if (e) return Reply(r, e);
  std::memcpy(mem::Ptr(f.at + kBlock), s.reserved, sizeof s.reserved);
  Put_Found(f, s);
  r.set_al(kOk8);
}

std::string Folder_Of(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\:");
  return name.substr(0, cut + 1);
}

void Delete_13(Regs& r) {
  const Fcb f = Fcb_At(r);
  const std::string mask = Name_Of(f);
  Search s{};
  int e = Find_First(mask, f.attributes & ~kDirectory & ~kVolume, s);
  if (e) return Reply(r, kFileNotFound);
  int deleted = 0, last = 0;
  for (; !e; e = Find_Next(s)) {
    if (s.attribute & (kDirectory | kVolume)) continue;
    last = Delete(Folder_Of(mask) + s.name);
    if (!last) ++deleted;
  }
  Reply(r, deleted ? 0 : last ? last : kFileNotFound);
}

// 17h: the new name at offset 11h; a "?" in it keeps the old name's letter.
void Rename_17(Regs& r) {
  const Fcb f = Fcb_At(r);
  const std::string mask = Name_Of(f);
  Search s{};
  int e = Find_First(mask, f.attributes & ~kVolume, s);
  if (e) return Reply(r, kFileNotFound);
  int renamed = 0, last = 0;
  for (; !e; e = Find_Next(s)) {
    std::uint8_t old_field[11], new_field[11];
    Put_Field_Name(mem::Linear(kDosSeg, 0x09F0), s.name);  // scratch in DOS's segment
    std::memcpy(old_field, mem::Ptr(mem::Linear(kDosSeg, 0x09F0)), 11);
    std::memcpy(new_field, mem::Ptr(f.at + 0x11), 11);
    for (int i = 0; i < 11; ++i)
      if (new_field[i] == '?') new_field[i] = old_field[i];
    std::memcpy(mem::Ptr(mem::Linear(kDosSeg, 0x09F0)), new_field, 11);
    const std::string to = Field_Name(mem::Peek_Byte(f.at + kDrive), mem::Linear(kDosSeg, 0x09F0));
    last = Rename(Folder_Of(mask) + s.name, to);
    if (!last) ++renamed;
  }
  Reply(r, renamed ? 0 : last ? last : kFileNotFound);
}

void File_Size_23(Regs& r) {
  const Fcb f = Fcb_At(r);
  Search s{};
  const int e = Find_First(Name_Of(f), f.attributes, s);
  if (e) return Reply(r, kFileNotFound);
  const std::uint32_t size = Record_Size(f);
  Set_Random_Record(f, (s.size + size - 1) / size);
  r.set_al(kOk8);
}

void Parse_29(Regs& r) {
  // The parse reads the text to its first terminator and writes 37 bytes.
  std::uint32_t stopped = 0;
  const std::uint32_t text = mem::Linear(r.ds, r.si);
  r.set_al(Parse_Fcb(text, r.al(), mem::Linear(r.es, r.di), stopped));
  r.si = std::uint16_t(r.si + (stopped - text));
}

}  // namespace

void Add_Fcb_Calls(Table& t) {
  t[0x0F] = Open_0F;
  t[0x10] = Close_10;
  t[0x11] = Find_First_11;
  t[0x12] = Find_Next_12;
  t[0x13] = Delete_13;
  t[0x14] = Sequential_Read_14;
  t[0x15] = Sequential_Write_15;
  t[0x16] = Create_16;
  t[0x17] = Rename_17;
  t[0x21] = Random_Read_21;
  t[0x22] = Random_Write_22;
  t[0x23] = File_Size_23;
  t[0x24] = Set_Random_24;
  t[0x27] = Block_Read_27;
  t[0x28] = Block_Write_28;
  t[0x29] = Parse_29;
}

}  // namespace dos::int21
