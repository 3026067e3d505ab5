// EXEC in the machine. A program's image goes into a block of the memory
// control blocks, above a PSP laid out as DOS lays it out, with a copy of
// the environment that names the program after its strings. The program
// runs on the processor until it ends; ending is an exception (Process_End)
// that the EXEC which started the program catches, so a nested EXEC is
// plain recursion and a program never leaves its caller's C++ frames in an
// odd state.
#include "machine/dos_load.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "machine/bios_internal.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/dos_handle_table.h"
#include "machine/dos_int21.h"
#include "machine/dos_state.h"
#include "machine/dos_structures.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/rt_internal.h"
#include "machine/runtime.h"

namespace dos::load {

namespace {

// Thrown when a process ends; the EXEC that runs `psp` catches it.
struct Process_End {
  std::uint16_t psp;
};

struct Process {
  std::uint16_t psp;
  std::uint16_t parent;
  // Loaded without being run (4B01h): its end goes on at its terminate
  // address on the stack its parent had, not back to an EXEC.
  bool load_only = false;
  std::uint16_t parent_ss = 0, parent_sp = 0;
  // The vector table as the program found it: a vector it leaves pointing
  // into the memory it gives back goes back to what it was.
  std::vector<std::uint8_t> vectors;
};
std::vector<Process> processes;  // DOS programs running, the innermost last
mem::Far_Ptr boot_divide;        // DOS's own divide overflow handler
// The running program was ended because it had written over its own PSP:
// its EXEC ends the machine's program as for a destroyed memory arena.
bool psp_written_over = false;
mem::Far_Ptr Dos_Divide() { return boot_divide; }

constexpr std::uint16_t kMaxImage = 0xFFF0;  // paragraphs: nothing larger fits below 1 MiB
constexpr std::uint32_t kComStackRoom = 0x100;

// CALL 5 at PSP:5 (the CP/M entry): the function in CL, as INT 21h has it in
// AH. The PSP's far call reaches 0000:00C0 through the wrap, where a far jump
// to the entry stands (over vectors 30h and 31h, as in DOS).
constexpr mem::Far_Ptr kCpmEntry{0x0FD0, 0xF000};
constexpr std::uint32_t kCall5Jump = 0xC0;

std::vector<std::uint8_t> Read_Image(const std::string& dos_name, int& error) {
  std::vector<std::uint8_t> image;
  std::uint16_t h = 0;
  if ((error = Open(dos_name, 0x00, h))) return image;
  std::uint8_t buf[0x4000];
  for (;;) {
    std::uint16_t done = 0;
    if ((error = Read(h, buf, sizeof buf, done))) break;
    if (done == 0) break;
    image.insert(image.end(), buf, buf + done);
    if (image.size() > 0xA0000) break;  // more than conventional memory holds
  }
  Close(h);
  return image;
}

struct Exe_Header {
  std::uint16_t last_page, pages, relocations, header_paras, min_alloc, max_alloc, ss, sp, checksum, ip, cs,
      reloc_at;
};

bool Parse_Exe(const std::vector<std::uint8_t>& f, Exe_Header& h) {
  if (f.size() < 0x1C) return false;
  if (!((f[0] == 'M' && f[1] == 'Z') || (f[0] == 'Z' && f[1] == 'M'))) return false;
  auto w = [&](std::size_t at) { return std::uint16_t(f[at] | f[at + 1] << 8); };
  h = {w(2), w(4), w(6), w(8), w(10), w(12), w(14), w(16), w(18), w(20), w(22), w(24)};
  return true;
}

// The bytes of the load module: the file after its header, as long as the
// header says the file is.
std::size_t Module_Size(const Exe_Header& h, std::size_t file_size) {
  std::size_t size = std::size_t(h.pages) * 512;
  if (h.last_page) size = size - 512 + h.last_page;
  size = std::min(size, file_size);
  const std::size_t header = std::size_t(h.header_paras) * 16;
  return size > header ? size - header : 0;
}

void Copy_In(std::uint16_t seg, const std::uint8_t* bytes, std::size_t size) {
  const std::uint32_t at = mem::Linear(seg, 0);
  const std::size_t room = at < mem::kConventionalTop ? mem::kConventionalTop - at : 0;
  size = std::min(size, room);
  std::memcpy(mem::Ptr(at), bytes, size);
  cpu::Host_Wrote(at, std::uint32_t(size));
}

void Relocate(const std::vector<std::uint8_t>& f, const Exe_Header& h, std::uint16_t load_seg, std::uint16_t factor) {
  for (std::uint32_t i = 0; i < h.relocations; ++i) {
    const std::size_t at = std::size_t(h.reloc_at) + 4 * i;
    if (at + 4 > f.size()) return;
    const std::uint16_t ofs = std::uint16_t(f[at] | f[at + 1] << 8), seg = std::uint16_t(f[at + 2] | f[at + 3] << 8);
    const std::uint32_t a = mem::Linear(std::uint16_t(load_seg + seg), ofs);
    if (a + 2 > mem::kConventionalTop) continue;
    mem::Poke_Word(a, std::uint16_t(mem::Peek_Word(a) + factor));
  }
}

// A copy of the environment at `from` (0: the parent's) for the child, with
// the count 1 and the program's name after its strings. Returns its segment.
int Make_Environment(std::uint16_t from, const std::string& dos_name, std::uint16_t& seg) {
  std::vector<std::uint8_t> env;
  // The parent's is the block its PSP names, which SET may have changed;
  // the configured environment is only for a parent with none.
  if (!from && St().psp) from = mem::Peek_Word(mem::Linear(St().psp, layout::psp::kEnvironment));
  if (from) {
    std::uint32_t a = mem::Linear(from, 0);
    const std::uint32_t end = std::min<std::uint32_t>(a + 0x8000, mem::kAddressSpace - 1);
    while (a < end && !(mem::Peek_Byte(a) == 0 && (env.empty() || env.back() == 0))) env.push_back(mem::Peek_Byte(a++));
    if (!env.empty() && env.back() != 0) env.push_back(0);
  } else {
    for (const std::string& e : Program_Environment()) {
      env.insert(env.end(), e.begin(), e.end());
      env.push_back(0);
    }
  }
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  env.insert(env.end(), dos_name.begin(), dos_name.end());
  env.push_back(0);
  std::uint16_t largest = 0;
  if (int e = Allocate(std::uint16_t((env.size() + 15) / 16), seg, largest)) return e;
  std::memcpy(mem::Ptr(seg, 0), env.data(), env.size());
  return kOk;
}

void Set_Owner(std::uint16_t block_seg, std::uint16_t owner, const char* name) {
  Mcb m{std::uint16_t(block_seg - 1)};
  m.Set(m.Type(), owner, m.Size());
  if (name) m.Set_Name(name);
}

std::string Base_Name(const std::string& dos_name) {
  std::size_t slash = dos_name.find_last_of("\\:");
  std::string base = dos_name.substr(slash == std::string::npos ? 0 : slash + 1);
  return base.substr(0, base.find('.'));
}

// The PSP at `psp` for a program whose block ends at `top`, with the
// FCBs and the tail the EXEC parameter block at `block` gives.
void Build_Psp(std::uint16_t psp, std::uint16_t top, std::uint16_t parent, std::uint16_t env_seg, std::uint32_t block) {
  const std::uint32_t p = mem::Linear(psp, 0);
  std::memset(mem::Ptr(p), 0, sizeof(layout::Psp));
  Write_Psp(psp, top, parent, env_seg);
  // The FCBs as the caller gave them, or blank; the tail as given.
  auto far_at = [&](std::uint16_t ofs) {
    return mem::Far_Ptr{mem::Peek_Word(block + ofs), mem::Peek_Word(block + ofs + 2u)};
  };
  const mem::Far_Ptr tail = far_at(layout::exec::kTail), fcb1 = far_at(layout::exec::kFcb1),
                     fcb2 = far_at(layout::exec::kFcb2);
  std::memset(mem::Ptr(p + layout::psp::kFcb1), 0, 0x24);
  std::memset(mem::Ptr(p + layout::psp::kFcb1 + 1), ' ', 11);
  std::memset(mem::Ptr(p + layout::psp::kFcb2 + 1), ' ', 11);
  auto copy_fcb = [&](mem::Far_Ptr f, std::uint32_t to) {
    if (f.Null() || (f.seg == 0xFFFF && f.ofs == 0xFFFF)) return;
    std::memcpy(mem::Ptr(to), mem::Guest(f.seg, f.ofs), 12);
  };
  copy_fcb(fcb1, p + layout::psp::kFcb1);
  copy_fcb(fcb2, p + layout::psp::kFcb2);
  std::uint8_t len = 0;
  std::uint8_t* text = mem::Ptr(p + layout::psp::kTail);
  if (!tail.Null()) {
    const std::uint8_t* given = mem::Guest(tail.seg, tail.ofs);
    len = std::min<std::uint8_t>(given[0], 126);
    std::memcpy(text, given + 1, len);
    for (std::uint8_t i = 0; i < len; ++i)
      if (text[i] == 0x0D) { len = i; break; }
  }
  mem::Poke_Byte(p + layout::psp::kTailLength, len);
  text[len] = 0x0D;
}

// AL and AH at a program's start: FFh for an FCB that names a drive that is not there.
std::uint16_t Fcb_Drives_Valid(std::uint16_t psp) {
  auto valid = [&](std::uint32_t fcb) {
    const std::uint8_t d = mem::Peek_Byte(fcb);
    return d == 0 || (d <= 26 && St().drives[d - 1].cfg.mapped);
  };
  const std::uint32_t p = mem::Linear(psp, 0);
  return std::uint16_t((valid(p + layout::psp::kFcb1) ? 0 : 0xFF) | (valid(p + layout::psp::kFcb2) ? 0 : 0xFF00));
}

// The memory control block chain from the first block to the last, each
// header sound and the blocks ending at the top of conventional memory.
bool Chain_Sound() {
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return false;
    const std::uint32_t next = std::uint32_t(m.seg) + 1 + m.Size();
    if (m.Last()) return next == kTopSeg;
    if (next >= kTopSeg) return false;
    m = m.Next();
  }
  return false;
}

// Frees every block `psp` owns; gives the linear ranges it freed.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Free_Blocks_Of(std::uint16_t psp) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> freed;
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') break;
    if (m.Owner() == psp) {
      m.Set(m.Type(), 0, m.Size());
      freed.push_back({mem::Linear(std::uint16_t(m.seg + 1), 0), mem::Linear(std::uint16_t(m.seg + 1 + m.Size()), 0)});
    }
    if (m.Last()) break;
    m = m.Next();
  }
  return freed;
}

// A program that ends without unhooking a vector would leave it pointing at
// memory the next program overwrites. DOS leaves such a vector as it is (the
// program's fault), but the machine's own programs call vectors through the
// table too (INT 23h, INT 24h, the timer's INT 1Ch), and whatever the next
// load or heap puts there would run inside them: such a vector gets the
// value it had when the program started.
void Unhook_Freed(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& freed, const std::vector<std::uint8_t>& was) {
  if (was.size() != 0x400) return;
  for (int n = 0; n < 256; ++n) {
    const std::uint32_t at = ivt::Get_Vector(std::uint8_t(n)).Linear();
    for (const auto& [from, to] : freed)
      if (at >= from && at < to) {
        std::memcpy(mem::Ptr(std::uint32_t(n) * 4), was.data() + 4 * n, 4);
        break;
      }
  }
}

// The machine program's own memory (its block but the PSP: run time, data
// segment, heap) is kept aside while its DOS program runs; a program that
// wrote over it would leave the machine program working on broken state.
struct Caller_Image {
  std::uint32_t from = 0;
  std::vector<std::uint8_t> bytes;
  explicit Caller_Image(std::uint16_t psp) {
    Mcb m{std::uint16_t(psp - 1)};
    if ((m.Type() != 'M' && m.Type() != 'Z') || m.Size() <= 0x10) return;
    from = mem::Linear(psp, 0x100);
    const std::uint32_t to = mem::Linear(std::uint16_t(psp + m.Size()), 0);
    bytes.assign(mem::Ptr(from), mem::Ptr(to));
  }
  bool Intact() const { return bytes.empty() || std::memcmp(mem::Ptr(from), bytes.data(), bytes.size()) == 0; }
};

void Ctrl_C_Ends_Program(Regs&) { End_Process(0, kCtrlC); }
void Int20(Regs& r) {
  End_Psp_Of_Caller(r);
  End_Process(0, kNormal);
}
void Int27(Regs& r) { End_Process(0, kResident, std::uint16_t((r.dx + 15) / 16)); }
// The terminate address of a process whose parent set none: a process
// loaded with 4B01h that ends before its parent started it (the parent's
// own 4Ch ends it first, as it is the current process) goes on here, and
// the parent, current again, ends with the same exit code, as it would
// under DOS after it called 4Ch again on its way out.
void Int22(Regs&) { End_Process(St().child_code, kNormal); }

// A block as large as the program may have: `min` paragraphs at least,
// `max` at most, from the largest free block.
int Program_Block(std::uint32_t min, std::uint32_t max, std::uint16_t& seg, std::uint16_t& size) {
  std::uint16_t largest = 0, unused = 0;
  Allocate(0xFFFF, seg, largest);
  if (largest < min) return kNotEnoughMemory;
  size = std::uint16_t(std::min<std::uint32_t>(largest, std::max(min, max)));
  return Allocate(size, seg, unused);
}

// Room for a DOS program that the machine's own program runs: its heap
// comes down to what it uses and its block shrinks with it. What stays
// free above the heap is for what the machine program allocates while
// its child runs (a critical error's window keeps the cells under it, at
// most a screen's 4,000 bytes); the rest is the child's, so a DOS program
// from COMMAND starts as low as this machine's DOS allows.
constexpr std::uint32_t kHeapSlack = 0x1000;
struct Lent_Memory {
  std::uint16_t psp = 0, paras = 0;
  std::uint32_t heap_end = 0;
  bool lent = false;
  explicit Lent_Memory(std::uint16_t caller) : psp(caller) {
    Mcb m{std::uint16_t(psp - 1)};
    if (m.Type() != 'M' && m.Type() != 'Z') return;
    paras = m.Size();
    const std::uint32_t block_end = mem::Linear(std::uint16_t(psp + paras), 0);
    // Only a heap that fills the block is moved (a launcher that has swapped
    // its image out and shrunk its block has made room already).
    if (rt::Heap_End() != block_end) return;
    // Room to grow while the program runs, for a heap in use (a program
    // that has allocated nothing, as COMMAND, lends all of it).
    const std::uint32_t slack = rt::Heap_Ptr() == rt::Heap_Org() ? 0 : kHeapSlack;
    const std::uint32_t end = rt::internal::Lower_Heap_End(slack);
    if (end >= block_end) return;
    heap_end = block_end;
    std::uint16_t largest = 0;
    lent = Resize(psp, std::uint16_t((end - mem::Linear(psp, 0)) / 16), largest) == kOk;
  }
  ~Lent_Memory() {
    if (!lent) return;
    std::uint16_t largest = 0;
    if (Resize(psp, paras, largest) == kOk) rt::internal::Raise_Heap_End(heap_end);
  }
  Lent_Memory(const Lent_Memory&) = delete;
  Lent_Memory& operator=(const Lent_Memory&) = delete;
};

// While a DOS program of the machine's own program runs, its Ctrl-C ends the
// DOS program and a divide overflow is DOS's, not the run time's.
struct Dos_Vectors {
  mem::Far_Ptr v00, v23;
  bool set = false;
  explicit Dos_Vectors(bool from_machine_program) : set(from_machine_program) {
    if (!set) return;
    v00 = ivt::Get_Vector(0x00);
    v23 = ivt::Get_Vector(0x23);
    ivt::Set_Vector(0x00, Dos_Divide());
    ivt::Set_Vector(0x23, ivt::Entry_Point(Ctrl_C_Ends_Program));
  }
  ~Dos_Vectors() {
    if (!set) return;
    ivt::Set_Vector(0x00, v00);
    ivt::Set_Vector(0x23, v23);
  }
  Dos_Vectors(const Dos_Vectors&) = delete;
  Dos_Vectors& operator=(const Dos_Vectors&) = delete;
};

// Loads the image at a PSP; fills the start registers.
int Load(const std::string& dos_name, const std::vector<std::uint8_t>& file, std::uint32_t block,
         std::uint16_t parent, Regs& start, std::uint16_t& child_psp) {
  Exe_Header h{};
  const bool exe = Parse_Exe(file, h);
  std::size_t module = exe ? Module_Size(h, file.size()) : file.size();
  // A .COM is one segment, and not an empty one: DOS refuses to run nothing.
  if (!exe && (module == 0 || module > 0xFF00 - kComStackRoom)) return kBadFormat;
  const std::uint32_t image_paras = std::uint32_t((module + 15) / 16);
  std::uint32_t min = 0x10 + image_paras, max = 0xFFFF;
  if (exe) {
    min += h.min_alloc;
    max = h.max_alloc == 0 ? min : 0x10 + image_paras + h.max_alloc;
  } else {
    min = 0x10 + std::uint32_t((module + kComStackRoom + 15) / 16);
  }
  if (min > kMaxImage) return kNotEnoughMemory;

  std::uint16_t env_seg = 0;
  if (int e = Make_Environment(mem::Peek_Word(block), dos_name, env_seg)) return e == kNotEnoughMemory ? kNotEnoughMemory : e;
  std::uint16_t seg = 0, size = 0;
  if (int e = Program_Block(min, max, seg, size)) {
    Free(env_seg);
    return e;
  }
  const std::uint16_t psp = seg;
  const std::string base = Base_Name(dos_name);
  Set_Owner(env_seg, psp, nullptr);
  Set_Owner(seg, psp, base.c_str());
  Build_Psp(psp, std::uint16_t(seg + size), parent, env_seg, block);
  const std::uint16_t load_seg = std::uint16_t(psp + 0x10);

  start = Regs{};
  start.ds = start.es = psp;
  start.ax = Fcb_Drives_Valid(psp);
  start.flags = 0x0202;
  if (exe) {
    Copy_In(load_seg, file.data() + std::size_t(h.header_paras) * 16, module);
    Relocate(file, h, load_seg, load_seg);
    start.cs = std::uint16_t(load_seg + h.cs);
    start.ip = h.ip;
    start.ss = std::uint16_t(load_seg + h.ss);
    start.sp = h.sp;
  } else {
    Copy_In(load_seg, file.data(), module);
    start.cs = start.ss = psp;
    start.ip = 0x100;
    // The stack at the top of the segment, or of the block when it is smaller.
    const std::uint32_t bytes = std::uint32_t(size) * 16;
    start.sp = bytes >= 0x10000 ? 0xFFFE : std::uint16_t((bytes - 2) & ~1u);
    mem::Poke_Word(mem::Linear(start.ss, start.sp), 0);  // a RET at the end goes to PSP:0, INT 20h
    start.cx = std::uint16_t(module);
  }
  child_psp = psp;
  return kOk;
}

// The DTA a parent had across its child's run.
struct Parent_Dta {
  mem::Far_Ptr was = int21::Dta();
  Parent_Dta() { int21::Set_Dta({}); }
  ~Parent_Dta() { int21::Set_Dta(was); }
  Parent_Dta(const Parent_Dta&) = delete;
  Parent_Dta& operator=(const Parent_Dta&) = delete;
};

int Load_Overlay(const std::vector<std::uint8_t>& file, std::uint32_t block) {
  const std::uint16_t seg = mem::Peek_Word(block + layout::exec::kLoadSegment),
                      factor = mem::Peek_Word(block + layout::exec::kRelocationFactor);
  Exe_Header h{};
  if (Parse_Exe(file, h)) {
    Copy_In(seg, file.data() + std::size_t(h.header_paras) * 16, Module_Size(h, file.size()));
    Relocate(file, h, seg, factor);
  } else {
    Copy_In(seg, file.data(), file.size());
  }
  return kOk;
}

}  // namespace

mem::Far_Ptr Call5_Target(std::uint16_t psp, std::uint16_t top) {
  // The bytes the program has in its segment, less the PSP and the 16 bytes
  // CP/M kept at the top: FEF0h for a whole 64 KiB segment.
  const std::uint32_t paras = std::min<std::uint32_t>(top > psp ? top - psp : 0, 0x1000);
  const std::uint32_t bytes = std::max<std::uint32_t>(paras * 16, 0x1E0) - 0x110;
  // The far address that reaches 0000:00C0 through the wrap with that offset.
  return mem::Far_Ptr{std::uint16_t(bytes), std::uint16_t((mem::kWrap + kCall5Jump - bytes) >> 4)};
}

void Write_Psp(std::uint16_t psp, std::uint16_t top, std::uint16_t parent, std::uint16_t env_seg) {
  namespace at = layout::psp;
  const std::uint32_t p = mem::Linear(psp, 0);
  mem::Poke_Byte(p + at::kInt20, 0xCD);
  mem::Poke_Byte(p + at::kInt20 + 1, 0x20);
  mem::Poke_Word(p + at::kMemoryTop, top);
  const mem::Far_Ptr call5 = Call5_Target(psp, top);
  mem::Poke_Byte(p + at::kCall5, 0x9A);  // CALL FAR
  mem::Poke_Word(p + at::kCall5 + 1, call5.ofs);
  mem::Poke_Word(p + at::kCall5 + 3, call5.seg);
  const std::uint16_t saved[3] = {at::kTerminate, at::kCtrlC, at::kCritical};
  for (std::uint8_t v = 0x22; v <= 0x24; ++v) {
    const mem::Far_Ptr was = ivt::Get_Vector(v);
    mem::Poke_Word(p + saved[v - 0x22], was.ofs);
    mem::Poke_Word(p + saved[v - 0x22] + 2u, was.seg);
  }
  mem::Poke_Word(p + at::kParent, parent);
  Init_Jft(psp);
  if (parent) Inherit_Handles(parent, psp);
  mem::Poke_Word(p + at::kEnvironment, env_seg);
  mem::Poke_Word(p + at::kVersion, std::uint16_t(St().cfg.dos_major | St().cfg.dos_minor << 8));
  mem::Poke_Byte(p + at::kDispatch, 0xCD);  // INT 21h, RETF
  mem::Poke_Byte(p + at::kDispatch + 1, 0x21);
  mem::Poke_Byte(p + at::kDispatch + 2, 0xCB);
}

bool In_Dos_Program() { return !processes.empty() && processes.back().psp == St().psp; }

int Exec(const std::string& dos_name, const std::string&, std::uint32_t block, std::uint8_t mode) {
  int error = 0;
  const std::vector<std::uint8_t> file = Read_Image(dos_name, error);
  if (error) return error;
  if (mode == 3) return Load_Overlay(file, block);

  State& s = St();
  const std::uint16_t parent = s.psp;
  const bool from_machine_program = processes.empty() || processes.back().psp != parent;
  std::optional<Lent_Memory> lent;
  if (from_machine_program) lent.emplace(parent);

  if (mode == 1) {
    // Load only: the caller starts it; the child is the current process now.
    Regs start;
    std::uint16_t psp = 0;
    if ((error = Load(dos_name, file, block, parent, start, psp))) return error;
    mem::Poke_Word(block + layout::exec::kStartSp, start.sp);
    mem::Poke_Word(block + layout::exec::kStartSs, start.ss);
    mem::Poke_Word(block + layout::exec::kStartIp, start.ip);
    mem::Poke_Word(block + layout::exec::kStartCs, start.cs);
    const Regs caller = cpu::Guest_Registers();
    Process child{psp, parent, true, caller.ss, caller.sp, {}};
    child.vectors.assign(mem::Ptr(0), mem::Ptr(0x400));
    processes.push_back(child);
    s.psp = psp;
    if (lent) lent->lent = false;  // the memory stays with the child
    return kOk;
  }

  Dos_Vectors vectors(from_machine_program);
  Regs start;
  std::uint16_t psp = 0;
  if ((error = Load(dos_name, file, block, parent, start, psp))) return error;
  // The child starts with its DTA at its PSP:80h; the parent gets its own back.
  const Parent_Dta dta;
  std::optional<Caller_Image> image;
  std::vector<std::uint8_t> parent_psp;
  if (from_machine_program) {
    image.emplace(parent);
    parent_psp.assign(mem::Ptr(parent, 0), mem::Ptr(parent, 0) + sizeof(layout::Psp));
  }
  Process child{psp, parent, false, 0, 0, {}};
  child.vectors.assign(mem::Ptr(0), mem::Ptr(0x400));
  processes.push_back(child);
  s.psp = psp;
  try {
    cpu::Run_Program(start);
  } catch (const Process_End& e) {
    if (e.psp != psp) throw;
  } catch (...) {
    // The machine's own program is ending (a signal, Halt): the DOS program
    // goes with it, and its files close, so that the exit chain can delete
    // them (a pipe's file).
    if (!processes.empty() && processes.back().psp == psp) processes.pop_back();
    Close_Process_Handles(psp);
    s.psp = parent;
    throw;
  }
  if (from_machine_program) bios::hw::Dos_Program_Ended();
  const bool written_over = std::exchange(psp_written_over, false);
  if (!Chain_Sound() || written_over || (image && !image->Intact()) ||
      Mcb{std::uint16_t(parent - 1)}.Owner() != parent) {
    // The message goes out through the machine program's handles, which
    // the program may have written over with the rest (a DOS 1 CHKDSK
    // writes its FAT over all of low memory).
    if (!parent_psp.empty()) std::memcpy(mem::Ptr(parent, 0), parent_psp.data(), parent_psp.size());
    Report_Line("\r\nMemory allocation error\r\n");
    rt::Halt(kMcbDestroyed);
  }
  return kOk;
}

void End_Process(std::uint8_t code, End_Type type, std::uint16_t keep_paragraphs) {
  State& s = St();
  if (processes.empty() || processes.back().psp != s.psp) {
    // The machine's own program ends as its run time ends it.
    rt::Halt(code);
  }
  const Process p = processes.back();
  processes.pop_back();
  const std::uint32_t at = mem::Linear(p.psp, 0);
  if (type == kResident) {
    std::uint16_t largest = 0;
    Resize(p.psp, std::max<std::uint16_t>(keep_paragraphs, 0x10), largest);
  } else {
    // The tables that go on: the parent's and those of every process
    // still running above it, the machine program's among them.
    std::vector<std::uint16_t> keep{p.parent};
    for (const Process& up : processes) {
      keep.push_back(up.psp);
      keep.push_back(up.parent);
    }
    Close_Process_Handles(p.psp, keep);
    Unhook_Freed(Free_Blocks_Of(p.psp), p.vectors);
  }
  namespace psp = layout::psp;
  ivt::Set_Vector(0x22, mem::Far_Ptr{mem::Peek_Word(at + psp::kTerminate), mem::Peek_Word(at + psp::kTerminate + 2u)});
  ivt::Set_Vector(0x23, mem::Far_Ptr{mem::Peek_Word(at + psp::kCtrlC), mem::Peek_Word(at + psp::kCtrlC + 2u)});
  ivt::Set_Vector(0x24, mem::Far_Ptr{mem::Peek_Word(at + psp::kCritical), mem::Peek_Word(at + psp::kCritical + 2u)});
  s.psp = p.parent;
  s.child_code = code;
  s.child_type = type;
  if (p.load_only) {
    // Nobody waits in EXEC: the parent goes on at the child's terminate address.
    Regs r;
    r.cs = mem::Peek_Word(at + psp::kTerminate + 2u);
    r.ip = mem::Peek_Word(at + psp::kTerminate);
    r.ss = p.parent_ss;
    r.sp = p.parent_sp;
    r.ds = r.es = p.parent;
    r.flags = 0x0202;
    throw cpu::Resume{r};
  }
  throw Process_End{p.psp};
}

void Check_Running_Psp() {
  if (!In_Dos_Program()) return;
  // A program may reuse a few of its PSP's bytes; one that lost all three
  // pieces of code DOS put there has had the PSP written over whole.
  namespace at = layout::psp;
  const std::uint32_t p = mem::Linear(St().psp, 0);
  if (mem::Peek_Word(p + at::kInt20) == 0x20CD || mem::Peek_Byte(p + at::kCall5) == 0x9A ||
      mem::Peek_Word(p + at::kDispatch) == 0x21CD)
    return;
  psp_written_over = true;
  End_Process(0xFF, kNormal);
}

void End_Psp_Of_Caller(const Regs& r) {
  const std::uint16_t psp = r.cs;
  if (psp == St().psp || psp < kFirstMcb || mem::Linear(psp, 0x100) > mem::kConventionalTop) return;
  const std::uint32_t at = mem::Linear(psp, 0);
  if (mem::Peek_Word(at + layout::psp::kInt20) != 0x20CD) return;
  for (const Process& p : processes)
    if (p.psp == psp) return;
  namespace f = layout::psp;
  auto vector_at = [&](std::uint16_t ofs) { return mem::Far_Ptr{mem::Peek_Word(at + ofs), mem::Peek_Word(at + ofs + 2u)}; };
  const mem::Far_Ptr terminate = vector_at(f::kTerminate);
  ivt::Set_Vector(0x22, terminate);
  ivt::Set_Vector(0x23, vector_at(f::kCtrlC));
  ivt::Set_Vector(0x24, vector_at(f::kCritical));
  const std::uint16_t parent = mem::Peek_Word(at + f::kParent);
  if (parent >= kFirstMcb && mem::Peek_Word(mem::Linear(parent, f::kInt20)) == 0x20CD) St().psp = parent;
  St().child_code = 0;
  St().child_type = kNormal;
  Regs go = r;
  go.cs = terminate.seg;
  go.ip = terminate.ofs;
  go.flags = 0x0202;
  throw cpu::Resume{go};
}

void Install() {
  Install_Exception_Handlers();
  boot_divide = ivt::Get_Vector(0x00);
  processes.clear();
  ivt::Set_Vector(0x20, ivt::Entry_Point(Int20));
  ivt::Set_Vector(0x22, ivt::Entry_Point(Int22));
  ivt::Set_Vector(0x27, ivt::Entry_Point(Int27));
  // CALL 5 arrives by the far call at PSP:5, under the program's own near
  // return: [0Ah][PSP][caller]. The entry puts the caller's offset over
  // the 0Ah and returns straight to it, dropping the spare word:
  // MOV AH,CL / PUSH BP / MOV BP,SP / PUSH [BP+6] / POP [BP+2] / POP BP /
  // INT 21h / RETF 2.
  const std::uint8_t cpm[] = {0x8A, 0xE1, 0x55, 0x89, 0xE5, 0xFF, 0x76, 0x06, 0x8F,
                              0x46, 0x02, 0x5D, 0xCD, 0x21, 0xCA, 0x02, 0x00};
  static_assert(sizeof cpm <= 0x20, "the CALL 5 entry runs into the return stub");
  std::memcpy(mem::Ptr(kCpmEntry.Linear()), cpm, sizeof cpm);
  cpu::Host_Wrote(kCpmEntry.Linear(), sizeof cpm);
  const std::uint8_t jump[5] = {0xEA, std::uint8_t(kCpmEntry.ofs), std::uint8_t(kCpmEntry.ofs >> 8),
                                std::uint8_t(kCpmEntry.seg), std::uint8_t(kCpmEntry.seg >> 8)};
  std::memcpy(mem::Ptr(kCall5Jump), jump, sizeof jump);
  cpu::Host_Wrote(kCall5Jump, sizeof jump);
}

}  // namespace dos::load
