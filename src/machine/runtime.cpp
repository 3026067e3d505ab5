// The language run time: program start and end with the exit chain,
// run-time errors, I/O checking, typed record files and the heap.
#include "machine/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine/bios_internal.h"
#include "machine/dos.h"
#include "machine/dos_internal.h"
#include "machine/interrupts.h"
#include "machine/rt_internal.h"

namespace rt {

namespace {

// The vectors the run time saves at start and puts back at the end.
constexpr std::uint8_t kSaved[] = {0x00, 0x02, 0x1B, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37, 0x38,
                                   0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
constexpr std::size_t kSavedCount = sizeof kSaved;

struct Module_Layout {
  std::uint32_t size = 0;
};
Module_Layout& Layout() {
  static Module_Layout l;  // filled while units are constructed, before main
  return l;
}

struct State {
  bool running = false;
  std::vector<Exit_Proc> exit_procs;
  Leave_Proc leave = nullptr;
  std::string report;
  bool io_checking = true;
  int io_result = 0;
  int dos_error = 0;
  std::uint8_t file_mode = 2;
  std::uint8_t critical_code = 0;
  mem::Far_Ptr saved[kSavedCount];
  // Heap, as linear addresses. The free-block list holds entries of two
  // 32-bit words (start, end) from Heap_End downwards.
  std::uint32_t heap_org = 0, heap_ptr = 0, heap_end = 0;
  std::uint32_t free_count = 0;
};

State& St() {
  static State s;
  return s;
}

// ---- Heap -----------------------------------------------------------------------------
struct Block {
  std::uint32_t start, end;
};

std::uint32_t Entry_Addr(std::uint32_t i) { return St().heap_end - 8 * (i + 1); }
Block Entry(std::uint32_t i) {
  std::uint8_t* p = mem::Ptr(Entry_Addr(i));
  Block b;
  std::memcpy(&b.start, p, 4);
  std::memcpy(&b.end, p + 4, 4);
  return b;
}
void Set_Entry(std::uint32_t i, Block b) {
  std::uint8_t* p = mem::Ptr(Entry_Addr(i));
  std::memcpy(p, &b.start, 4);
  std::memcpy(p + 4, &b.end, 4);
}
void Remove_Entry(std::uint32_t i) {
  State& s = St();
  if (i + 1 < s.free_count) Set_Entry(i, Entry(s.free_count - 1));
  std::memset(mem::Ptr(Entry_Addr(s.free_count - 1)), 0, 8);
  --s.free_count;
}

std::uint32_t Round8(std::uint32_t size) { return std::max<std::uint32_t>(8, (size + 7) & ~7u); }

void Init_Heap() {
  State& s = St();
  std::uint16_t psp = dos::internal::Program_Psp();
  std::uint32_t ds = Swap_Boundary();
  s.heap_org = (ds + Layout().size + 15) & ~15u;
  std::uint16_t paras = mem::Peek_Word(mem::Linear(std::uint16_t(psp - 1), 3));
  s.heap_end = mem::Linear(std::uint16_t(psp + paras), 0);
  if (s.heap_end < s.heap_org) s.heap_end = s.heap_org;
  s.heap_ptr = s.heap_org;
  s.free_count = 0;
}

// ---- Critical errors and I/O results ------------------------------------------------------------
// The run time's INT 24h handler: fails the DOS call and keeps the code, so
// that the file operation reports 150 + code.
void Runtime_Critical(Regs& r) {
  St().critical_code = std::uint8_t(r.di);
  r.set_al(3);
}

void Runtime_Ctrl_C(Regs&) { Halt(255); }
void Runtime_Divide(Regs&) { Runtime_Error(200); }

int Io_Code(int dos_error) {
  if (dos_error == 83) return 150 + St().critical_code;
  return dos_error;
}

bool Skip() { return !St().io_checking && St().io_result != 0; }

void Fail(int code, const std::source_location& where) {
  if (St().io_checking) Runtime_Error(code, where);
  if (!St().io_result) St().io_result = code;
}

// Runs a DOS call of a file operation: false (and the error handled) when it failed.
bool Ok(int dos_error, const std::source_location& where) {
  if (!dos_error) return true;
  St().dos_error = dos_error;
  Fail(Io_Code(dos_error), where);
  return false;
}

std::string Place(const std::source_location& w) {
  std::string_view file = w.file_name();
  auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t h = 2166136261u;
  for (char c : file) h = (h ^ std::uint8_t(c)) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", unsigned((h ^ (h >> 16)) & 0xFFFF), unsigned(w.line() & 0xFFFF));
  return buf;
}

bool Is_Open(File& f, const std::source_location& w) {
  if (f.open) return true;
  Fail(103, w);  // file not open
  return false;
}

std::string Name_Of(const File& f) { return std::string(f.name, strnlen(f.name, sizeof f.name)); }

// What every program starts with: an empty exit chain and report, I/O
// checking on with no result pending, no DOS or critical error, files opened
// for reading and writing, and an empty heap.
void Reset_Program_State() {
  State& s = St();
  s.exit_procs.clear();
  s.leave = nullptr;
  s.report.clear();
  s.io_checking = true;
  s.io_result = 0;
  s.dos_error = 0;
  s.file_mode = 2;
  s.critical_code = 0;
  Init_Heap();
}

}  // namespace

namespace internal {
void Boot_Reset() {
  State& s = St();
  s.running = false;
  for (auto& v : s.saved) v = {};
  Reset_Program_State();
}
}  // namespace internal

// ---- Program start and end --------------------------------------------------------------------

int Run_Program(Program_Main main, const std::vector<std::string>& args) {
  State& s = St();
  if (s.running) {  // a program inside a program: the same image, no new start
    main(args);
    return 0;
  }
  dos::internal::Load_Program("PROGRAM.EXE", args);
  std::memset(mem::Ptr(Data_Segment()), 0, Layout().size);
  Reset_Program_State();
  for (std::size_t i = 0; i < kSavedCount; ++i) s.saved[i] = ivt::Get_Vector(kSaved[i]);
  ivt::Set_Vector(0x00, ivt::Entry_Point(Runtime_Divide));
  ivt::Set_Vector(0x23, ivt::Entry_Point(Runtime_Ctrl_C));
  ivt::Set_Vector(0x24, ivt::Entry_Point(Runtime_Critical));
  s.running = true;

  int code = 0;
  auto run_exit_chain = [&] {
    while (!s.exit_procs.empty()) {
      Exit_Proc p = s.exit_procs.back();
      s.exit_procs.pop_back();
      try {
        p();
      } catch (const Program_End& e) {
        code = e.code;  // Halt inside an exit procedure: the rest of the chain still runs
      }
    }
    for (std::size_t i = 0; i < kSavedCount; ++i) ivt::Set_Vector(kSaved[i], s.saved[i]);
    dos::internal::End_Program();
    s.running = false;
  };
  try {
    main(args);
  } catch (const Program_End& e) {
    code = e.code;
  } catch (...) {
    run_exit_chain();
    throw;
  }
  run_exit_chain();
  return code;
}

namespace internal {

std::uint32_t Lower_Heap_End(std::uint32_t slack) {
  State& s = St();
  if (!s.running) return s.heap_end;
  const std::uint32_t list = 8 * s.free_count;
  std::uint32_t end = (s.heap_ptr + list + slack + 15) & ~15u;
  if (end >= s.heap_end) return s.heap_end;
  std::memmove(mem::Ptr(end - list), mem::Ptr(s.heap_end - list), list);
  s.heap_end = end;
  return end;
}

void Raise_Heap_End(std::uint32_t end) {
  State& s = St();
  if (end <= s.heap_end) return;
  const std::uint32_t list = 8 * s.free_count;
  std::memmove(mem::Ptr(end - list), mem::Ptr(s.heap_end - list), list);
  s.heap_end = end;
}

}  // namespace internal

void Halt(int code) { throw Program_End{code}; }

void Check_Signal() { bios::hw::Act_On_Signal(); }

void Add_Exit_Proc(Exit_Proc p) { St().exit_procs.push_back(p); }
void Set_Leave_Proc(Leave_Proc p) { St().leave = p; }
Leave_Proc Leave_Procedure() { return St().leave; }

const std::string& Error_Report() { return St().report; }

void Runtime_Error(int code, std::source_location where) {
  St().report = "Runtime error " + std::to_string(code) + " at " + Place(where) + ".";
  throw Program_End{code};
}

void Halt_With_Report(int code, std::string_view report) {
  St().report = report;
  throw Program_End{code};
}

void Swap_Vectors() {
  State& s = St();
  for (std::size_t i = 0; i < kSavedCount; ++i) {
    mem::Far_Ptr now = ivt::Get_Vector(kSaved[i]);
    ivt::Set_Vector(kSaved[i], s.saved[i]);
    s.saved[i] = now;
  }
}

// ---- I/O checking ------------------------------------------------------------------------------
void Set_IO_Checking(bool on) { St().io_checking = on; }
int IO_Result() {
  int r = St().io_result;
  St().io_result = 0;
  return r;
}
int Dos_Error() { return St().dos_error; }
void Set_Dos_Error(int e) { St().dos_error = e; }

// ---- Files of fixed-size records -----------------------------------------------------------------
void Set_File_Mode(std::uint8_t access) { St().file_mode = access; }

void Assign(File& f, std::string_view name) {
  std::memset(&f, 0, sizeof f);
  std::size_t n = std::min(name.size(), sizeof f.name - 1);
  std::memcpy(f.name, name.data(), n);
}

void Reset(File& f, std::uint16_t rec_size, std::source_location w) {
  if (Skip()) return;
  if (f.open) { dos::Close(f.handle); f.open = 0; }
  std::uint16_t h;
  if (!Ok(dos::Open(Name_Of(f), St().file_mode, h), w)) return;
  f.handle = h;
  f.rec_size = rec_size ? rec_size : 128;
  f.open = 1;
}

void Rewrite(File& f, std::uint16_t rec_size, std::source_location w) {
  if (Skip()) return;
  if (f.open) { dos::Close(f.handle); f.open = 0; }
  std::uint16_t h;
  if (!Ok(dos::Create(Name_Of(f), 0, h), w)) return;
  f.handle = h;
  f.rec_size = rec_size ? rec_size : 128;
  f.open = 1;
}

void Block_Read(File& f, void* buf, std::uint16_t count, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return;
  std::uint32_t want = std::uint32_t(count) * f.rec_size, got = 0;
  auto* p = static_cast<std::uint8_t*>(buf);
  while (got < want) {
    std::uint16_t piece = std::uint16_t(std::min<std::uint32_t>(32768, want - got)), done = 0;
    if (!Ok(dos::Read(f.handle, p + got, piece, done), w)) return;
    got += done;
    if (done < piece) break;
  }
  if (got < want) Fail(100, w);  // read past the end
}

void Block_Write(File& f, const void* buf, std::uint16_t count, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return;
  std::uint32_t want = std::uint32_t(count) * f.rec_size, put = 0;
  auto* p = static_cast<const std::uint8_t*>(buf);
  while (put < want) {
    std::uint16_t piece = std::uint16_t(std::min<std::uint32_t>(32768, want - put)), done = 0;
    if (!Ok(dos::Write(f.handle, p + put, piece, done), w)) return;
    put += done;
    if (done < piece) break;
  }
  if (put < want) Fail(101, w);  // disk write error (the disk is full)
}

std::uint32_t File_Pos(File& f, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return 0;
  std::uint32_t pos;
  if (!Ok(dos::Seek(f.handle, 1, 0, pos), w)) return 0;
  return pos / f.rec_size;
}

std::uint32_t File_Size(File& f, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return 0;
  std::uint32_t pos, end, back;
  if (!Ok(dos::Seek(f.handle, 1, 0, pos), w)) return 0;
  if (!Ok(dos::Seek(f.handle, 2, 0, end), w)) return 0;
  if (!Ok(dos::Seek(f.handle, 0, std::int32_t(pos), back), w)) return 0;
  return end / f.rec_size;
}

bool Eof(File& f, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return true;
  std::uint32_t pos, end, back;
  if (!Ok(dos::Seek(f.handle, 1, 0, pos), w)) return true;
  if (!Ok(dos::Seek(f.handle, 2, 0, end), w)) return true;
  if (!Ok(dos::Seek(f.handle, 0, std::int32_t(pos), back), w)) return true;
  return pos >= end;
}

void Seek(File& f, std::int64_t record, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return;
  const std::int64_t at = record * f.rec_size;
  if (record < 0 || at > 0xFFFFFFFF) { Fail(131, w); return; }
  std::uint32_t pos;
  // From the start, DOS takes the offset as unsigned.
  Ok(dos::Seek(f.handle, 0, std::int32_t(std::uint32_t(at)), pos), w);
}

void Close(File& f, std::source_location w) {
  if (Skip() || !Is_Open(f, w)) return;
  f.open = 0;
  Ok(dos::Close(f.handle), w);
}

void Erase(File& f, std::source_location w) {
  if (Skip()) return;
  Ok(dos::Delete(Name_Of(f)), w);
}

namespace {

bool Hex_Digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

// The 8.3 name of a save's temporary file beside `target`: the target's name
// part, and ".$" with two hex digits as the extension (KERLOM.$3F). Earlier
// saves named it the target's whole name, a dot, four hex digits (or
// nothing) and ".$$$".
bool Is_Temporary_Of(const std::string& target_name, const std::string& found) {
  // The name part as DOS created it: at most 8 characters.
  const std::string base = target_name.substr(0, std::min<std::size_t>(target_name.find('.'), 8));
  std::string f = found;
  for (char& c : f)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  if (f.size() == base.size() + 4 && f.compare(0, base.size() + 2, base + ".$") == 0)
    return Hex_Digits(std::string_view(f).substr(base.size() + 2));
  const std::string old = target_name + ".";
  if (f.size() < old.size() + 3 || f.compare(0, old.size(), old) != 0 || f.compare(f.size() - 3, 3, "$$$") != 0)
    return false;
  const std::string_view middle = std::string_view(f).substr(old.size(), f.size() - 3 - old.size());
  return middle.empty() || (middle.size() == 5 && middle.back() == '.' && Hex_Digits(middle.substr(0, 4)));
}

// Temporary files beside `target` that an earlier save left (a killed run):
// a save still writing holds its own open, so deleting it fails and it stays.
void Remove_Stale_Beside(const std::string& target) {
  const std::size_t cut = target.find_last_of("\\:") + 1;
  std::string name = target.substr(cut);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  const auto of_target = [](std::string_view found, std::string_view of) {
    return Is_Temporary_Of(std::string(of), std::string(found));
  };
  Remove_Stale_Files(target.substr(0, cut) + "*.$??", of_target, name);
}

// A new file beside `target` under a name that no other save uses now.
int Create_Beside(const std::string& target, std::string& beside, std::uint16_t& h) {
  static std::uint8_t next = 0;
  if (next == 0) next = std::uint8_t(dos::Get_Time().hundredths * 61 + dos::Get_Time().second * 7 + 1);
  const std::size_t cut = target.find_last_of("\\:") + 1;
  const std::string stem = target.substr(0, target.find('.', cut));
  for (int tries = 0; tries < 256; ++tries) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "%02X", unsigned(next++));
    beside = stem + ".$" + tag;
    int e = dos::Create_New(beside, 0, h);
    if (e != dos::kFileExists) return e;
  }
  return dos::kAccessDenied;
}

}  // namespace

namespace {
void (*before_replace)() = nullptr;
}  // namespace

void internal::Set_Before_Replace(void (*hook)()) { before_replace = hook; }

void Remove_Stale_Files(std::string_view mask, bool (*is_temporary)(std::string_view, std::string_view),
                        std::string_view context) {
  const std::string m(mask);
  const std::string dir = m.substr(0, m.find_last_of("\\:") + 1);
  dos::Search s;
  for (int e = dos::Find_First(m, 0, s); e == 0; e = dos::Find_Next(s)) {
    const std::string found = dos::Found_Long_Name(s);
    if (is_temporary(found, context)) dos::Delete(dir + found);
  }
}

void Replace_File(std::string_view name, const void* bytes, std::uint32_t size, bool secret,
                  std::source_location w) {
  if (Skip()) return;
  // A name that is a symlink inside the drive is saved into the file it
  // leads to, and the link stays; one that cannot be followed is replaced
  // as it is named, and any other name is used as given.
  std::string target(name);
  std::string full, link;
  if (dos::True_Name(name, full) == 0 && dos::True_Name(name, link, false) == 0 && full != link &&
      full.find('/') == std::string::npos)
    target = full;
  Remove_Stale_Beside(target);
  std::string beside;
  std::uint16_t h;
  if (!Ok(Create_Beside(target, beside, h), w)) return;
  // A device name (NUL, CON, PRN ...) names the device whatever follows it:
  // the bytes go straight to the device, and there is nothing to rename.
  std::uint16_t info = 0;
  const bool device = dos::Ioctl_Device_Info(h, info) == 0 && (info & 0x80);
  if (secret && !device) dos::Set_Owner_Only(h);
  auto* p = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t put = 0;
  int err = 0;
  while (put < size && !err) {
    std::uint16_t piece = std::uint16_t(std::min<std::uint32_t>(32768, size - put)), done = 0;
    err = dos::Write(h, p + put, piece, done);
    put += done;
    if (!err && done < piece) err = -1;
  }
  if (!err) err = dos::Commit(h);
  // The file stays open until it has its place, so that no other save takes
  // it for a stale one meanwhile.
  if (!err && !device) {
    if (before_replace) before_replace();
    err = dos::Replace(beside, target);
  }
  dos::Close(h);
  if (err) {
    if (!device) dos::Delete(beside);
    if (err < 0) Fail(101, w); else Ok(err, w);
  }
}

// ---- Heap ---------------------------------------------------------------------------------------------
std::uint32_t Heap_Org() { return St().heap_org; }
std::uint32_t Heap_Ptr() { return St().heap_ptr; }
std::uint32_t Heap_End() { return St().heap_end; }
std::uint32_t Free_List_Low() { return St().heap_end - 8 * St().free_count; }

std::uint32_t Get_Mem(std::uint32_t size, std::source_location w) {
  State& s = St();
  size = Round8(size);
  for (std::uint32_t i = 0; i < s.free_count; ++i) {
    Block b = Entry(i);
    if (b.end - b.start >= size) {
      std::uint32_t p = b.start;
      b.start += size;
      if (b.start == b.end) Remove_Entry(i); else Set_Entry(i, b);
      std::memset(mem::Ptr(p), 0, size);
      return p;
    }
  }
  if (Free_List_Low() - s.heap_ptr < size || s.heap_ptr > Free_List_Low()) Runtime_Error(203, w);  // heap overflow
  std::uint32_t p = s.heap_ptr;
  s.heap_ptr += size;
  std::memset(mem::Ptr(p), 0, size);
  return p;
}

void Free_Mem(std::uint32_t p, std::uint32_t size) {
  State& s = St();
  size = Round8(size);
  if (p < s.heap_org || p + size > s.heap_ptr || p + size < p) Runtime_Error(204);  // invalid pointer
  std::uint32_t start = p, end = p + size;
  for (std::uint32_t i = 0; i < s.free_count;) {
    Block b = Entry(i);
    if (b.end == start) { start = b.start; Remove_Entry(i); i = 0; continue; }
    if (b.start == end) { end = b.end; Remove_Entry(i); i = 0; continue; }
    ++i;
  }
  if (end == s.heap_ptr) {
    s.heap_ptr = start;
    return;
  }
  if (Free_List_Low() < s.heap_ptr + 8) Runtime_Error(203);  // no room left for the list entry
  ++s.free_count;
  Set_Entry(s.free_count - 1, Block{start, end});
}

std::uint32_t Max_Avail() {
  State& s = St();
  std::uint32_t best = Free_List_Low() > s.heap_ptr ? Free_List_Low() - s.heap_ptr : 0;
  for (std::uint32_t i = 0; i < s.free_count; ++i) best = std::max(best, Entry(i).end - Entry(i).start);
  return best;
}

// ---- The program image ------------------------------------------------------------------------------
std::uint16_t Prefix_Seg() { return dos::internal::Program_Psp(); }
std::uint32_t Swap_Boundary() { return mem::Linear(Prefix_Seg(), 0) + kResidentSize; }
std::uint32_t Resident_Area() { return mem::Linear(Prefix_Seg(), 0) + 256; }
std::uint32_t Data_Segment() { return Swap_Boundary(); }

std::uint32_t Register_Module_State(std::uint32_t size, std::uint32_t align) {
  Module_Layout& l = Layout();
  if (align < 1) align = 1;
  std::uint32_t at = (l.size + align - 1) / align * align;
  l.size = at + size;
  return at;
}

}  // namespace rt
