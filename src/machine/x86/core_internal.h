// The processor's state and the helpers every part of the interpreter uses:
// memory through the flat buffer, the registers by index, the flags kept
// lazily. Decoding is done afresh for every instruction, so a store into
// code is seen by the next instruction with nothing to invalidate.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "machine/x86/fpu.h"
#include "machine/x86/x86.h"

namespace x86 {

// The small helpers every instruction goes through: always inlined, which
// the compiler would not do by itself inside the decoder's one large function.
#define TOLVANE_HOT [[gnu::always_inline]] inline
#define TOLVANE_LAMBDA __attribute__((always_inline))

// How the arithmetic flags of the last result are to be worked out.
enum class Lazy : std::uint8_t {
  None,   // all of them are in `flags`
  Add,    // res = dst + src (+ carry_in)
  Sub,    // res = dst - src (- carry_in); CMP and NEG too
  Inc,    // as Add with src 1, CF kept in `flags`
  Dec,    // as Sub with src 1, CF kept in `flags`
  Logic,  // CF, OF, AF clear
  Szp,    // ZF, SF, PF from res; CF, OF, AF in `flags` (set together, so
          // nothing of the state before needs working out first)
};

// What an instruction left the run loop to do: go on (Next), go on after a
// look between it and the next instruction (Look: TF or a stop request
// newly set, MOV SS), or the others.
enum class Outcome : std::uint8_t { Next, Look, Entered, Halt, Stop };

constexpr std::uint32_t kArith = kCF | kPF | kAF | kZF | kSF | kOF;
// The flags POPF and IRET may change in real mode: a 386 keeps IOPL and NT
// (the test that tells it from a 286) but not AC (the one that tells a 486).
constexpr std::uint32_t kWritableFlags = 0x7FD5;

constexpr std::uint32_t kSizeMask[3] = {0xFF, 0xFFFF, 0xFFFFFFFF};
constexpr std::uint32_t kSizeSign[3] = {0x80, 0x8000, 0x80000000};

// Per 4 KiB page of the 16 MiB a masked address reaches.
constexpr std::uint8_t kPageSlowRead = 1, kPageSlowWrite = 2;
constexpr std::uint32_t kPages = 4096;

// An access at an offset beyond 64 KiB (a 32-bit address in real mode): the
// segment's limit, a general protection fault (a stack fault for SS). Thrown
// from the memory paths and raised by the run loop at the instruction.
struct Limit_Fault {
  std::uint8_t vector;
};
[[noreturn]] void Beyond_Limit(int seg);

struct Cpu::Impl {
  Impl(Cpu& c, std::uint8_t* m, std::uint32_t s, Bus b) : cpu(c), r(c.regs), mem(m), size(s), bus(b) {}

  Cpu& cpu;
  Registers& r;
  std::uint8_t* mem;
  std::uint32_t size;
  Bus bus;
  std::uint32_t a20_mask = 0xFFFFF;
  std::uint32_t rom_from = 0, rom_to = 0;
  bool mmio_on = false;
  std::uint8_t page[kPages]{};
  std::uint32_t base[6]{};
  Fpu_State fpu{};
  bool stop_requested = false;
  // The system registers real mode can reach: kept and read back, never
  // acted on (protection is not modelled).
  std::uint32_t cr[4] = {0x00000010, 0, 0, 0};  // CR0: ET, a 387 present
  std::uint32_t dr[8]{};
  std::uint16_t gdt_limit = 0, idt_limit = 0x3FF;
  std::uint32_t gdt_base = 0, idt_base = 0;

  // The flags: every bit in `flags` but the arithmetic ones `lazy` names.
  std::uint32_t flags = 0x0002;
  Lazy lazy = Lazy::None;
  std::uint8_t lsz = 0;  // 0 byte, 1 word, 2 dword
  std::uint8_t carry_in = 0;
  std::uint32_t res = 0, dst = 0, src = 0;

  // The instruction being decoded.
  std::uint32_t start = 0;  // its IP (at the first prefix)
  std::uint32_t ip = 0;     // the next byte to fetch
  const std::uint8_t* code = nullptr;  // its bytes: in the buffer, or copied to ibuf
  std::uint8_t ibuf[16]{};
  std::uint32_t code_limit = 0;  // the highest linear address 16 bytes can be read from straight
  // The prefixes' state, side by side so it is set afresh in one store.
  std::uint32_t amask = 0xFFFF;
  std::int8_t seg_over = -1;
  bool o32 = false, a32 = false;
  std::uint8_t rep = 0;  // 0, 0xF2 or 0xF3
  bool inhibit = false;  // MOV SS, POP SS: no interrupt or trap after it

  // The ModRM byte decoded.
  std::uint8_t modrm = 0;
  bool ea_reg = false;
  int ea_seg = kDs;
  std::uint32_t ea_off = 0;

  // ---- set-up ---------------------------------------------------------------------------------
  void Update_Pages();
  void Update_Code_Limit() {
    const std::uint32_t top = std::min(size, a20_mask + 1);
    code_limit = top >= 16 ? top - 16 : 0;
  }
  void Load_Bases() {
    for (int i = 0; i < 6; ++i) base[i] = std::uint32_t(r.seg[i]) << 4;
  }
  void Set_Seg(int s, std::uint16_t v) {
    r.seg[s] = v;
    base[s] = std::uint32_t(v) << 4;
  }

  // ---- memory by linear address ----------------------------------------------------------------
  std::uint8_t Read_Slow(std::uint32_t lin);
  void Write_Slow(std::uint32_t lin, std::uint8_t v);

  TOLVANE_HOT std::uint8_t Rd8L(std::uint32_t lin) {
    lin &= a20_mask;
    if (!(page[lin >> 12] & kPageSlowRead)) [[likely]] return mem[lin];
    return Read_Slow(lin);
  }
  TOLVANE_HOT void Wr8L(std::uint32_t lin, std::uint8_t v) {
    lin &= a20_mask;
    if (!(page[lin >> 12] & kPageSlowWrite)) [[likely]] {
      mem[lin] = v;
      return;
    }
    Write_Slow(lin, v);
  }

  // ---- memory by segment and offset; `wrap` is the offset's mask ---------------------------------
  // Offsets beyond 64 KiB come only from 32-bit addresses.
  TOLVANE_HOT static void Check_Limit(int s, std::uint32_t off) {
    if (off > 0xFFFF) Beyond_Limit(s);
  }
  TOLVANE_HOT std::uint8_t Rd8(int s, std::uint32_t off) {
    Check_Limit(s, off);
    return Rd8L(base[s] + off);
  }
  TOLVANE_HOT void Wr8(int s, std::uint32_t off, std::uint8_t v) {
    Check_Limit(s, off);
    Wr8L(base[s] + off, v);
  }

  // The fast paths: an offset below the last one or three of the 64 KiB
  // is within the limit and does not wrap, whichever the address size,
  // so one compare stands for both; the rest goes the byte way, out of line.
  TOLVANE_HOT std::uint16_t Rd16(int s, std::uint32_t off, std::uint32_t wrap) {
    const std::uint32_t lin = (base[s] + off) & a20_mask;
    if (off < 0xFFFF && (lin & 0xFFF) != 0xFFF && !(page[lin >> 12] & kPageSlowRead)) [[likely]] {
      std::uint16_t v;
      std::memcpy(&v, mem + lin, 2);
      return v;
    }
    return Rd16_Slow(s, off, wrap);
  }
  TOLVANE_HOT void Wr16(int s, std::uint32_t off, std::uint16_t v, std::uint32_t wrap) {
    const std::uint32_t lin = (base[s] + off) & a20_mask;
    if (off < 0xFFFF && (lin & 0xFFF) != 0xFFF && !(page[lin >> 12] & kPageSlowWrite)) [[likely]] {
      std::memcpy(mem + lin, &v, 2);
      return;
    }
    Wr16_Slow(s, off, v, wrap);
  }
  TOLVANE_HOT std::uint32_t Rd32(int s, std::uint32_t off, std::uint32_t wrap) {
    const std::uint32_t lin = (base[s] + off) & a20_mask;
    if (off <= 0xFFFC && (lin & 0xFFF) <= 0xFFC && !(page[lin >> 12] & kPageSlowRead)) [[likely]] {
      std::uint32_t v;
      std::memcpy(&v, mem + lin, 4);
      return v;
    }
    return Rd32_Slow(s, off, wrap);
  }
  TOLVANE_HOT void Wr32(int s, std::uint32_t off, std::uint32_t v, std::uint32_t wrap) {
    const std::uint32_t lin = (base[s] + off) & a20_mask;
    if (off <= 0xFFFC && (lin & 0xFFF) <= 0xFFC && !(page[lin >> 12] & kPageSlowWrite)) [[likely]] {
      std::memcpy(mem + lin, &v, 4);
      return;
    }
    Wr32_Slow(s, off, v, wrap);
  }
  [[gnu::noinline]] std::uint16_t Rd16_Slow(int s, std::uint32_t off, std::uint32_t wrap) {
    Check_Limit(s, off);
    return std::uint16_t(Rd8L(base[s] + off) | Rd8L(base[s] + ((off + 1) & wrap)) << 8);
  }
  [[gnu::noinline]] void Wr16_Slow(int s, std::uint32_t off, std::uint16_t v, std::uint32_t wrap) {
    Check_Limit(s, off);
    Wr8L(base[s] + off, std::uint8_t(v));
    Wr8L(base[s] + ((off + 1) & wrap), std::uint8_t(v >> 8));
  }
  [[gnu::noinline]] std::uint32_t Rd32_Slow(int s, std::uint32_t off, std::uint32_t wrap) {
    Check_Limit(s, off);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(Rd8L(base[s] + ((off + i) & wrap))) << (8 * i);
    return v;
  }
  [[gnu::noinline]] void Wr32_Slow(int s, std::uint32_t off, std::uint32_t v, std::uint32_t wrap) {
    Check_Limit(s, off);
    for (int i = 0; i < 4; ++i) Wr8L(base[s] + ((off + i) & wrap), std::uint8_t(v >> (8 * i)));
  }
  TOLVANE_HOT std::uint32_t Rd(int sz, int s, std::uint32_t off, std::uint32_t wrap) {
    return sz == 0 ? Rd8(s, off) : sz == 1 ? Rd16(s, off, wrap) : Rd32(s, off, wrap);
  }
  TOLVANE_HOT void Wr(int sz, int s, std::uint32_t off, std::uint32_t v, std::uint32_t wrap) {
    if (sz == 0)
      Wr8(s, off, std::uint8_t(v));
    else if (sz == 1)
      Wr16(s, off, std::uint16_t(v), wrap);
    else
      Wr32(s, off, v, wrap);
  }

  // ---- instruction bytes ------------------------------------------------------------------------
  void Fill_Ibuf();
  TOLVANE_HOT void Begin_Instruction() {
    Locate_Code();
    seg_over = -1;
    o32 = a32 = false;
    amask = 0xFFFF;
    rep = 0;
  }
  TOLVANE_HOT void Locate_Code() {
    const std::uint32_t lin = (base[kCs] + start) & a20_mask;
    if (start <= 0xFFF0 && lin <= code_limit) {
      code = mem + lin;
    } else {
      Fill_Ibuf();
      code = ibuf;
    }
  }
  TOLVANE_HOT std::uint8_t F8() { return code[(ip++ - start) & 15]; }
  TOLVANE_HOT std::uint16_t F16() {
    const std::uint16_t lo = F8();
    return std::uint16_t(lo | F8() << 8);
  }
  TOLVANE_HOT std::uint32_t F32() {
    const std::uint32_t lo = F16();
    return lo | std::uint32_t(F16()) << 16;
  }
  TOLVANE_HOT std::uint32_t Fv() { return o32 ? F32() : F16(); }
  TOLVANE_HOT std::uint32_t Fimm(int sz) { return sz == 0 ? F8() : sz == 1 ? F16() : F32(); }

  // ---- registers by index ------------------------------------------------------------------------
  TOLVANE_HOT std::uint8_t& R8(int i) { return reinterpret_cast<std::uint8_t*>(&r.gpr[i & 3])[i >> 2]; }
  TOLVANE_HOT std::uint32_t Get_Reg(int sz, int i) {
    return sz == 0 ? R8(i) : sz == 1 ? (r.gpr[i] & 0xFFFF) : r.gpr[i];
  }
  TOLVANE_HOT void Set_Reg(int sz, int i, std::uint32_t v) {
    if (sz == 0)
      R8(i) = std::uint8_t(v);
    else if (sz == 1)
      r.gpr[i] = (r.gpr[i] & 0xFFFF0000) | (v & 0xFFFF);
    else
      r.gpr[i] = v;
  }
  TOLVANE_HOT int Osz() const { return o32 ? 2 : 1; }

  // ---- the stack (SS:SP, 16-bit in real mode) -------------------------------------------------------
  TOLVANE_HOT void Push16(std::uint16_t v) {
    const std::uint16_t sp = std::uint16_t(r.gpr[kEsp] - 2);
    Wr16(kSs, sp, v, 0xFFFF);
    r.gpr[kEsp] = (r.gpr[kEsp] & 0xFFFF0000) | sp;
  }
  TOLVANE_HOT void Push32(std::uint32_t v) {
    const std::uint16_t sp = std::uint16_t(r.gpr[kEsp] - 4);
    Wr32(kSs, sp, v, 0xFFFF);
    r.gpr[kEsp] = (r.gpr[kEsp] & 0xFFFF0000) | sp;
  }
  TOLVANE_HOT void Push(std::uint32_t v) { o32 ? Push32(v) : Push16(std::uint16_t(v)); }
  TOLVANE_HOT std::uint16_t Pop16() {
    const std::uint16_t sp = std::uint16_t(r.gpr[kEsp]);
    const std::uint16_t v = Rd16(kSs, sp, 0xFFFF);
    r.gpr[kEsp] = (r.gpr[kEsp] & 0xFFFF0000) | std::uint16_t(sp + 2);
    return v;
  }
  TOLVANE_HOT std::uint32_t Pop32() {
    const std::uint16_t sp = std::uint16_t(r.gpr[kEsp]);
    const std::uint32_t v = Rd32(kSs, sp, 0xFFFF);
    r.gpr[kEsp] = (r.gpr[kEsp] & 0xFFFF0000) | std::uint16_t(sp + 4);
    return v;
  }
  TOLVANE_HOT std::uint32_t Pop() { return o32 ? Pop32() : Pop16(); }

  // ---- flags ------------------------------------------------------------------------------------
  TOLVANE_HOT std::uint32_t Get_CF() const {
    switch (lazy) {
      case Lazy::Add: return res < dst || (carry_in && res == dst);
      case Lazy::Sub: return dst < src || (carry_in && dst == src);
      case Lazy::Logic: return 0;
      default: return flags & kCF;
    }
  }
  TOLVANE_HOT bool Get_ZF() const { return lazy == Lazy::None ? (flags & kZF) != 0 : res == 0; }
  TOLVANE_HOT bool Get_SF() const { return lazy == Lazy::None ? (flags & kSF) != 0 : (res & kSizeSign[lsz]) != 0; }
  TOLVANE_HOT bool Get_OF() const {
    const std::uint32_t sign = kSizeSign[lsz];
    switch (lazy) {
      case Lazy::Add:
      case Lazy::Inc: return ((dst ^ res) & (src ^ res) & sign) != 0;
      case Lazy::Sub:
      case Lazy::Dec: return ((dst ^ src) & (dst ^ res) & sign) != 0;
      case Lazy::Logic: return false;
      default: return (flags & kOF) != 0;
    }
  }
  TOLVANE_HOT bool Get_PF() const {
    if (lazy == Lazy::None) return (flags & kPF) != 0;
    return !__builtin_parity(res & 0xFF);
  }
  TOLVANE_HOT bool Get_AF() const {
    switch (lazy) {
      case Lazy::Add:
      case Lazy::Sub:
      case Lazy::Inc:
      case Lazy::Dec: return ((dst ^ src ^ res) & 0x10) != 0;
      case Lazy::Logic: return false;
      default: return (flags & kAF) != 0;
    }
  }
  std::uint32_t Get_Flags() const {
    if (lazy == Lazy::None) return flags;
    std::uint32_t f = flags & ~kArith;
    if (Get_CF()) f |= kCF;
    if (Get_PF()) f |= kPF;
    if (Get_AF()) f |= kAF;
    if (Get_ZF()) f |= kZF;
    if (Get_SF()) f |= kSF;
    if (Get_OF()) f |= kOF;
    return f;
  }
  void Set_Flags(std::uint32_t f) {
    flags = f;
    lazy = Lazy::None;
  }
  // Makes every flag plain (before an instruction that sets some of them).
  void Settle() {
    if (lazy != Lazy::None) Set_Flags(Get_Flags());
  }
  void Set_Flag(std::uint32_t bit, bool on) {
    Settle();
    flags = on ? flags | bit : flags & ~bit;
  }
  TOLVANE_HOT void Set_Lazy(Lazy op, int sz, std::uint32_t d, std::uint32_t s, std::uint32_t result, std::uint8_t cin = 0) {
    lazy = op;
    lsz = std::uint8_t(sz);
    dst = d;
    src = s;
    res = result & kSizeMask[sz];
    carry_in = cin;
  }
  bool Cond(int cc) const;

  // ---- the interpreter --------------------------------------------------------------------------
  // One instruction, or (back_to_back) instructions until one needs a look.
  Outcome Execute(bool back_to_back);
  Outcome Execute_Guarded();  // a limit fault raised at the instruction
  // Instructions back to back while each ends in Next and nothing needs a
  // look between two of them (attention, a stop, TF, MOV SS).
  Outcome Run_Fast();
  Outcome Execute_0F();
  Outcome Execute_String(std::uint8_t op, int sz);
  Outcome Execute_Fpu(std::uint8_t op);
  Outcome Bit_Test(int kind, int sz, bool immediate);
  std::uint32_t Alu(int op, int sz, std::uint32_t a, std::uint32_t b);
  std::uint32_t Shift(int op, int sz, std::uint32_t v, unsigned count);
  std::uint32_t Shift_Double(bool left, int sz, std::uint32_t d, std::uint32_t s, unsigned count);
  bool Group3(int sz);
  void Decode_Modrm();
  template <class Fetch>
  void Decode_Modrm_With(Fetch& f);
  TOLVANE_HOT std::uint32_t Rd_Ea(int sz) { return ea_reg ? Get_Reg(sz, modrm & 7) : Rd(sz, ea_seg, ea_off, amask); }
  TOLVANE_HOT void Wr_Ea(int sz, std::uint32_t v) {
    if (ea_reg)
      Set_Reg(sz, modrm & 7, v);
    else
      Wr(sz, ea_seg, ea_off, v, amask);
  }
  TOLVANE_HOT int Reg_Field() const { return (modrm >> 3) & 7; }

  // Interrupts: `Raise` asks the machine's hook (with EIP at `return_ip`)
  // and enters the vector if it says so.
  Outcome Raise(std::uint8_t vector, std::uint32_t return_ip);
  Outcome Fault(std::uint8_t vector) { return Raise(vector, start); }
  void Enter(std::uint8_t vector);
  void Sync_Out() { r.eflags = Get_Flags(); }
  void Sync_In() {
    Set_Flags((r.eflags & (kWritableFlags | 0x3F0000)) | 0x0002);
    Load_Bases();
  }
  // A port hook may have asked for a stop.
  Outcome After_Port() const { return stop_requested ? Outcome::Look : Outcome::Next; }
  TOLVANE_HOT void Jump(std::uint32_t target) { ip = target & 0xFFFF; }
  void Load_Far(std::uint16_t cs, std::uint32_t eip) {
    Set_Seg(kCs, cs);
    ip = eip & 0xFFFF;
  }
};

// The ModRM byte and what follows it: the operand's register, or its
// segment and offset (16- or 32-bit addressing, SIB, displacement).
template <class Fetch>
[[gnu::always_inline]] inline void Cpu::Impl::Decode_Modrm_With(Fetch& f) {
  modrm = f.F8();
  const int mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) {
    ea_reg = true;
    return;
  }
  ea_reg = false;
  int seg = kDs;
  std::uint32_t off;
  const std::uint32_t* g = r.gpr;
  if (!a32) {
    switch (rm) {
      case 0: off = g[kEbx] + g[kEsi]; break;
      case 1: off = g[kEbx] + g[kEdi]; break;
      case 2: off = g[kEbp] + g[kEsi]; seg = kSs; break;
      case 3: off = g[kEbp] + g[kEdi]; seg = kSs; break;
      case 4: off = g[kEsi]; break;
      case 5: off = g[kEdi]; break;
      case 6:
        if (mod == 0) {
          off = f.F16();
        } else {
          off = g[kEbp];
          seg = kSs;
        }
        break;
      default: off = g[kEbx]; break;
    }
    if (mod == 1)
      off += std::uint32_t(std::int8_t(f.F8()));
    else if (mod == 2)
      off += f.F16();
    off &= 0xFFFF;
  } else {
    if (rm == 4) {
      const std::uint8_t sib = f.F8();
      const int b = sib & 7, index = (sib >> 3) & 7;
      off = index == 4 ? 0 : g[index] << (sib >> 6);
      if (b == 5 && mod == 0) {
        off += f.F32();
      } else {
        off += g[b];
        if (b == kEsp || b == kEbp) seg = kSs;
      }
    } else if (rm == 5 && mod == 0) {
      off = f.F32();
    } else {
      off = g[rm];
      if (rm == kEbp) seg = kSs;
    }
    if (mod == 1)
      off += std::uint32_t(std::int8_t(f.F8()));
    else if (mod == 2)
      off += f.F32();
  }
  ea_off = off;
  ea_seg = seg_over >= 0 ? seg_over : seg;
}

// The instruction's bytes through the members (the decoder's own loop
// keeps its place in locals, and fetches through those).
struct Member_Fetch {
  Cpu::Impl& c;
  std::uint8_t F8() { return c.F8(); }
  std::uint16_t F16() { return c.F16(); }
  std::uint32_t F32() { return c.F32(); }
};

[[gnu::always_inline]] inline void Cpu::Impl::Decode_Modrm() {
  Member_Fetch f{*this};
  Decode_Modrm_With(f);
}

// ADD OR ADC SBB AND SUB XOR CMP (op 0-7): the result, the flags left lazy.
[[gnu::always_inline]] inline std::uint32_t Cpu::Impl::Alu(int op, int sz, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t m = kSizeMask[sz];
  a &= m;
  b &= m;
  std::uint32_t v;
  switch (op) {
    case 0: v = a + b; Set_Lazy(Lazy::Add, sz, a, b, v); break;
    case 1: v = a | b; Set_Lazy(Lazy::Logic, sz, a, b, v); break;
    case 2: {
      const std::uint32_t c = Get_CF();
      v = a + b + c;
      Set_Lazy(Lazy::Add, sz, a, b, v, std::uint8_t(c));
      break;
    }
    case 3: {
      const std::uint32_t c = Get_CF();
      v = a - b - c;
      Set_Lazy(Lazy::Sub, sz, a, b, v, std::uint8_t(c));
      break;
    }
    case 4: v = a & b; Set_Lazy(Lazy::Logic, sz, a, b, v); break;
    case 5:
    case 7: v = a - b; Set_Lazy(Lazy::Sub, sz, a, b, v); break;
    default: v = a ^ b; Set_Lazy(Lazy::Logic, sz, a, b, v); break;
  }
  return v & m;
}

}  // namespace x86
