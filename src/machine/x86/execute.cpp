// The one-byte opcodes: the prefixes, then a switch on the opcode byte.
#include "machine/x86/core_internal.h"

namespace x86 {

namespace {

std::int32_t Sign_Extend(int sz, std::uint32_t v) {
  return sz == 0 ? std::int8_t(v) : sz == 1 ? std::int16_t(v) : std::int32_t(v);
}

}  // namespace

bool Cpu::Impl::Cond(int cc) const {
  bool v;
  switch (cc >> 1) {
    case 0: v = Get_OF(); break;
    case 1: v = Get_CF(); break;
    case 2: v = Get_ZF(); break;
    case 3: v = Get_CF() || Get_ZF(); break;
    case 4: v = Get_SF(); break;
    case 5: v = Get_PF(); break;
    case 6: v = Get_SF() != Get_OF(); break;
    default: v = Get_ZF() || Get_SF() != Get_OF(); break;
  }
  return (cc & 1) ? !v : v;
}

// Rotates and shifts (group 2): the count is masked to 5 bits as a 386 does;
// a count of zero changes nothing, not even the flags.
std::uint32_t Cpu::Impl::Shift(int op, int sz, std::uint32_t v, unsigned count) {
  count &= 31;
  if (count == 0) return v;
  const unsigned bits = 8u << sz;
  const std::uint32_t m = kSizeMask[sz], sign = kSizeSign[sz];
  v &= m;
  std::uint32_t out;
  bool cf, of;
  switch (op) {
    case 0: {  // ROL
      const unsigned n = count % bits;
      out = n ? ((v << n) | (v >> (bits - n))) & m : v;
      cf = out & 1;
      of = ((out & sign) != 0) != cf;
      Settle();
      flags = (flags & ~(kCF | kOF)) | (cf ? kCF : 0) | (of ? kOF : 0);
      return out;
    }
    case 1: {  // ROR
      const unsigned n = count % bits;
      out = n ? ((v >> n) | (v << (bits - n))) & m : v;
      cf = (out & sign) != 0;
      of = (((out << 1) ^ out) & sign) != 0;
      Settle();
      flags = (flags & ~(kCF | kOF)) | (cf ? kCF : 0) | (of ? kOF : 0);
      return out;
    }
    case 2:    // RCL
    case 3: {  // RCR
      const unsigned n = count % (bits + 1);
      std::uint64_t x = std::uint64_t(v) | (std::uint64_t(Get_CF()) << bits);  // bits+1 wide
      const std::uint64_t wm = (std::uint64_t(1) << (bits + 1)) - 1;
      if (n) {
        x = op == 2 ? ((x << n) | (x >> (bits + 1 - n))) & wm : ((x >> n) | (x << (bits + 1 - n))) & wm;
      }
      out = std::uint32_t(x) & m;
      cf = (x >> bits) & 1;
      if (op == 2)
        of = ((out & sign) != 0) != cf;
      else
        of = (((out << 1) ^ out) & sign) != 0;
      Settle();
      flags = (flags & ~(kCF | kOF)) | (cf ? kCF : 0) | (of ? kOF : 0);
      return out;
    }
    case 4:
    case 6: {  // SHL
      const std::uint64_t x = std::uint64_t(v) << count;
      out = std::uint32_t(x) & m;
      cf = (x >> bits) & 1;
      of = ((out & sign) != 0) != cf;
      break;
    }
    case 5:  // SHR
      out = count < 32 ? v >> count : 0;
      cf = (v >> (count - 1)) & 1;
      of = (v & sign) != 0;
      break;
    default: {  // SAR
      const std::int32_t s = Sign_Extend(sz, v);
      out = std::uint32_t(s >> count) & m;
      cf = (s >> (count - 1)) & 1;
      of = false;
      break;
    }
  }
  Settle();
  flags = (flags & ~(kCF | kOF | kAF)) | (cf ? kCF : 0) | (of ? kOF : 0);
  Set_Lazy(Lazy::Szp, sz, v, count, out);
  return out;
}

// SHLD and SHRD. A 16-bit count above 16 shifts in the destination again,
// as if it stood on both sides of the source.
std::uint32_t Cpu::Impl::Shift_Double(bool left, int sz, std::uint32_t d, std::uint32_t s, unsigned count) {
  count &= 31;
  if (count == 0) return d;
  std::uint32_t out;
  bool cf;
  const std::uint32_t sign = kSizeSign[sz];
  if (sz == 2) {
    if (left) {
      const std::uint64_t x = (std::uint64_t(d) << 32) | s;
      out = std::uint32_t((x << count) >> 32);
      cf = (x >> (64 - count)) & 1;
    } else {
      const std::uint64_t x = (std::uint64_t(s) << 32) | d;
      out = std::uint32_t(x >> count);
      cf = (x >> (count - 1)) & 1;
    }
  } else {
    d &= 0xFFFF;
    s &= 0xFFFF;
    if (left) {
      const std::uint64_t x = (std::uint64_t(d) << 32) | (std::uint64_t(s) << 16) | d;
      out = std::uint32_t(x >> (32 - count)) & 0xFFFF;
      cf = (x >> (48 - count)) & 1;
    } else {
      const std::uint64_t x = (std::uint64_t(d) << 32) | (std::uint64_t(s) << 16) | d;
      out = std::uint32_t(x >> count) & 0xFFFF;
      cf = (x >> (count - 1)) & 1;
    }
  }
  const bool of = ((out ^ d) & sign) != 0;
  Settle();
  flags = (flags & ~(kCF | kOF | kAF)) | (cf ? kCF : 0) | (of ? kOF : 0);
  Set_Lazy(Lazy::Szp, sz, d, s, out);
  return out;
}

// Group 3 (F6, F7): TEST, NOT, NEG, MUL, IMUL, DIV, IDIV. False on a divide error.
bool Cpu::Impl::Group3(int sz) {
  const std::uint32_t m = kSizeMask[sz];
  switch (Reg_Field()) {
    case 0:
    case 1: {
      const std::uint32_t v = Rd_Ea(sz);
      Alu(4, sz, v, Fimm(sz));
      return true;
    }
    case 2: Wr_Ea(sz, ~Rd_Ea(sz) & m); return true;
    case 3: {
      const std::uint32_t v = Rd_Ea(sz);
      const std::uint32_t out = (0 - v) & m;
      Set_Lazy(Lazy::Sub, sz, 0, v, out);
      Wr_Ea(sz, out);
      return true;
    }
    case 4:
    case 5: {
      const bool sign = Reg_Field() == 5;
      const std::uint32_t v = Rd_Ea(sz);
      std::uint32_t low;
      bool wide;
      if (sz == 0) {
        const std::uint32_t al = R8(0);
        const std::uint16_t p = sign ? std::uint16_t(std::int16_t(std::int8_t(al)) * std::int8_t(v)) : std::uint16_t(al * v);
        Set_Reg(1, kEax, p);
        low = p & 0xFF;
        wide = sign ? std::int16_t(p) != std::int8_t(p) : (p >> 8) != 0;
      } else if (sz == 1) {
        const std::uint32_t ax = r.gpr[kEax] & 0xFFFF;
        const std::uint32_t p = sign ? std::uint32_t(std::int32_t(std::int16_t(ax)) * std::int16_t(v)) : ax * v;
        Set_Reg(1, kEax, p);
        Set_Reg(1, kEdx, p >> 16);
        low = p & 0xFFFF;
        wide = sign ? std::int32_t(p) != std::int16_t(p) : (p >> 16) != 0;
      } else {
        const std::uint64_t p = sign ? std::uint64_t(std::int64_t(std::int32_t(r.gpr[kEax])) * std::int32_t(v))
                                     : std::uint64_t(r.gpr[kEax]) * v;
        r.gpr[kEax] = std::uint32_t(p);
        r.gpr[kEdx] = std::uint32_t(p >> 32);
        low = std::uint32_t(p);
        wide = sign ? std::int64_t(p) != std::int32_t(p) : (p >> 32) != 0;
      }
      Settle();
      flags = (flags & ~(kCF | kOF | kAF)) | (wide ? kCF | kOF : 0);
      Set_Lazy(Lazy::Szp, sz, 0, v, low);
      return true;
    }
    case 6: {
      const std::uint32_t v = Rd_Ea(sz);
      if (v == 0) return false;
      if (sz == 0) {
        const std::uint32_t ax = r.gpr[kEax] & 0xFFFF;
        const std::uint32_t q = ax / v;
        if (q > 0xFF) return false;
        Set_Reg(1, kEax, ((ax % v) << 8) | q);
      } else if (sz == 1) {
        const std::uint32_t n = ((r.gpr[kEdx] & 0xFFFF) << 16) | (r.gpr[kEax] & 0xFFFF);
        const std::uint32_t q = n / v;
        if (q > 0xFFFF) return false;
        Set_Reg(1, kEax, q);
        Set_Reg(1, kEdx, n % v);
      } else {
        const std::uint64_t n = (std::uint64_t(r.gpr[kEdx]) << 32) | r.gpr[kEax];
        const std::uint64_t q = n / v;
        if (q > 0xFFFFFFFFu) return false;
        r.gpr[kEax] = std::uint32_t(q);
        r.gpr[kEdx] = std::uint32_t(n % v);
      }
      return true;
    }
    default: {
      const std::int64_t v = Sign_Extend(sz, Rd_Ea(sz));
      if (v == 0) return false;
      std::int64_t n;
      if (sz == 0)
        n = std::int16_t(r.gpr[kEax]);
      else if (sz == 1)
        n = std::int32_t(((r.gpr[kEdx] & 0xFFFF) << 16) | (r.gpr[kEax] & 0xFFFF));
      else
        n = std::int64_t((std::uint64_t(r.gpr[kEdx]) << 32) | r.gpr[kEax]);
      if (sz == 2 && v == -1 && n == INT64_MIN) return false;
      const std::int64_t q = n / v, rem = n % v;
      const std::int64_t lo = -std::int64_t(kSizeSign[sz]), hi = std::int64_t(kSizeSign[sz]) - 1;
      if (q < lo || q > hi) return false;
      if (sz == 0) {
        Set_Reg(1, kEax, ((std::uint32_t(rem) & 0xFF) << 8) | (std::uint32_t(q) & 0xFF));
      } else {
        Set_Reg(sz, kEax, std::uint32_t(q) & m);
        Set_Reg(sz, kEdx, std::uint32_t(rem) & m);
      }
      return true;
    }
  }
}

namespace {

// The x87's view of a memory operand: byte `index` of it, through the
// processor's segment, wrap and A20.
class Fpu_Operand final : public Fpu_Memory {
 public:
  Fpu_Operand(Cpu::Impl& c) : c_(c) {}
  std::uint8_t Read(std::uint32_t index) override { return c_.Rd8(c_.ea_seg, (c_.ea_off + index) & c_.amask); }
  void Write(std::uint32_t index, std::uint8_t v) override { c_.Wr8(c_.ea_seg, (c_.ea_off + index) & c_.amask, v); }

 private:
  Cpu::Impl& c_;
};

}  // namespace

Outcome Cpu::Impl::Execute_Fpu(std::uint8_t op) {
  Decode_Modrm();
  Fpu_Instruction in;
  in.opcode = op;
  in.modrm = modrm;
  in.operand32 = o32;
  in.cs = r.seg[kCs];
  in.ip = start;
  if (!ea_reg) {
    in.operand_seg = r.seg[ea_seg];
    in.operand_offset = ea_off;
  }
  Fpu_Operand memory(*this);
  std::uint16_t ax = std::uint16_t(r.gpr[kEax]);
  switch (Fpu_Execute(fpu, in, ea_reg ? nullptr : &memory, ax)) {
    case Fpu_Result::Done: break;
    case Fpu_Result::Store_Ax: Set_Reg(1, kEax, ax); break;
    case Fpu_Result::Invalid: return Fault(6);
  }
  return Outcome::Next;
}

namespace {

std::uint32_t In(const Bus& bus, std::uint16_t port, int sz) {
  if (!bus.in) return kSizeMask[sz];
  std::uint32_t v = 0;
  for (int i = 0; i < (1 << sz); ++i) v |= std::uint32_t(bus.in(bus.context, std::uint16_t(port + i))) << (8 * i);
  return v;
}

void Out(const Bus& bus, std::uint16_t port, int sz, std::uint32_t v) {
  if (!bus.out) return;
  for (int i = 0; i < (1 << sz); ++i) bus.out(bus.context, std::uint16_t(port + i), std::uint8_t(v >> (8 * i)));
}

}  // namespace

[[gnu::always_inline]] inline Outcome Cpu::Impl::Execute() {
  Locate_Code();
  seg_over = -1;
  o32 = a32 = false;
  amask = 0xFFFF;
  rep = 0;
  std::uint8_t op;
next_byte:
  op = F8();
  switch (op) {
    // The prefixes, as many as fit in the 15 bytes an instruction may have.
#define TOLVANE_PREFIX(what) \
  what;                      \
  if (ip - start >= 15) return Fault(0x0D); \
  goto next_byte
    case 0x26: TOLVANE_PREFIX(seg_over = std::int8_t(kEs));
    case 0x2E: TOLVANE_PREFIX(seg_over = std::int8_t(kCs));
    case 0x36: TOLVANE_PREFIX(seg_over = std::int8_t(kSs));
    case 0x3E: TOLVANE_PREFIX(seg_over = std::int8_t(kDs));
    case 0x64: TOLVANE_PREFIX(seg_over = std::int8_t(kFs));
    case 0x65: TOLVANE_PREFIX(seg_over = std::int8_t(kGs));
    case 0x66: TOLVANE_PREFIX(o32 = true);
    case 0x67: TOLVANE_PREFIX(a32 = true; amask = 0xFFFFFFFF);
    case 0xF0: TOLVANE_PREFIX((void)0);
    case 0xF2:
    case 0xF3: TOLVANE_PREFIX(rep = op);
#undef TOLVANE_PREFIX

    // ALU: ADD OR ADC SBB AND SUB XOR CMP in their six forms.
    case 0x00: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38: {
      Decode_Modrm();
      const std::uint32_t v = Alu(op >> 3, 0, Rd_Ea(0), R8(Reg_Field()));
      if ((op >> 3) != 7) Wr_Ea(0, v);
      return Outcome::Next;
    }
    case 0x01: case 0x09: case 0x11: case 0x19: case 0x21: case 0x29: case 0x31: case 0x39: {
      const int sz = Osz();
      Decode_Modrm();
      const std::uint32_t v = Alu(op >> 3, sz, Rd_Ea(sz), Get_Reg(sz, Reg_Field()));
      if ((op >> 3) != 7) Wr_Ea(sz, v);
      return Outcome::Next;
    }
    case 0x02: case 0x0A: case 0x12: case 0x1A: case 0x22: case 0x2A: case 0x32: case 0x3A: {
      Decode_Modrm();
      const int reg = Reg_Field();
      const std::uint32_t v = Alu(op >> 3, 0, R8(reg), Rd_Ea(0));
      if ((op >> 3) != 7) R8(reg) = std::uint8_t(v);
      return Outcome::Next;
    }
    case 0x03: case 0x0B: case 0x13: case 0x1B: case 0x23: case 0x2B: case 0x33: case 0x3B: {
      const int sz = Osz();
      Decode_Modrm();
      const int reg = Reg_Field();
      const std::uint32_t v = Alu(op >> 3, sz, Get_Reg(sz, reg), Rd_Ea(sz));
      if ((op >> 3) != 7) Set_Reg(sz, reg, v);
      return Outcome::Next;
    }
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x34: case 0x3C: {
      const std::uint32_t v = Alu(op >> 3, 0, R8(0), F8());
      if ((op >> 3) != 7) R8(0) = std::uint8_t(v);
      return Outcome::Next;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x35: case 0x3D: {
      const int sz = Osz();
      const std::uint32_t v = Alu(op >> 3, sz, Get_Reg(sz, kEax), Fv());
      if ((op >> 3) != 7) Set_Reg(sz, kEax, v);
      return Outcome::Next;
    }

    case 0x06: Push(r.seg[kEs]); return Outcome::Next;
    case 0x07: Set_Seg(kEs, std::uint16_t(Pop())); return Outcome::Next;
    case 0x0E: Push(r.seg[kCs]); return Outcome::Next;
    case 0x0F: return Execute_0F();
    case 0x16: Push(r.seg[kSs]); return Outcome::Next;
    case 0x17:
      Set_Seg(kSs, std::uint16_t(Pop()));
      inhibit = true;
      return Outcome::Look;
    case 0x1E: Push(r.seg[kDs]); return Outcome::Next;
    case 0x1F: Set_Seg(kDs, std::uint16_t(Pop())); return Outcome::Next;

    case 0x27:
    case 0x2F: {  // DAA, DAS
      const std::uint8_t old_al = R8(0);
      const bool old_cf = Get_CF(), old_af = Get_AF();
      bool cf = false, af = false;
      std::uint8_t al = old_al;
      const bool sub = op == 0x2F;
      if ((al & 0x0F) > 9 || old_af) {
        cf = old_cf || (sub ? al < 6 : al > 0xF9);
        al = std::uint8_t(sub ? al - 6 : al + 6);
        af = true;
      }
      if (old_al > 0x99 || old_cf) {
        al = std::uint8_t(sub ? al - 0x60 : al + 0x60);
        cf = true;
      } else if (!sub) {
        cf = false;
      }
      R8(0) = al;
      Settle();
      flags = (flags & ~(kCF | kAF | kOF)) | (cf ? kCF : 0) | (af ? kAF : 0);
      Set_Lazy(Lazy::Szp, 0, old_al, 0, al);
      return Outcome::Next;
    }
    case 0x37:
    case 0x3F: {  // AAA, AAS
      const bool adjust = (R8(0) & 0x0F) > 9 || Get_AF();
      std::uint16_t ax = std::uint16_t(r.gpr[kEax]);
      // A 386 carries out of AL into AH (AX plus 106h), where an 8086 adds to AL alone.
      if (adjust) ax = std::uint16_t(op == 0x37 ? ax + 0x106 : ax - 6 - 0x100);
      ax &= 0xFF0F;
      Set_Reg(1, kEax, ax);
      Settle();
      flags = (flags & ~(kCF | kAF | kOF)) | (adjust ? kCF | kAF : 0);
      Set_Lazy(Lazy::Szp, 0, 0, 0, ax & 0xFF);
      return Outcome::Next;
    }

    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F: {
      const int sz = Osz(), reg = op & 7;
      const std::uint32_t v = Get_Reg(sz, reg), cf = Get_CF();
      flags = (flags & ~kCF) | cf;
      const std::uint32_t out = op < 0x48 ? v + 1 : v - 1;
      Set_Lazy(op < 0x48 ? Lazy::Inc : Lazy::Dec, sz, v, 1, out);
      Set_Reg(sz, reg, out);
      return Outcome::Next;
    }
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
      Push(r.gpr[op & 7]);  // PUSH SP pushes SP as it was before the push
      return Outcome::Next;
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
      const std::uint32_t v = Pop();
      Set_Reg(Osz(), op & 7, v);
      return Outcome::Next;
    }
    case 0x60: {  // PUSHA
      const std::uint32_t sp = r.gpr[kEsp];
      for (int i = 0; i < 8; ++i) Push(i == kEsp ? sp : r.gpr[i]);
      return Outcome::Next;
    }
    case 0x61: {  // POPA
      const int sz = Osz();
      for (int i = 7; i >= 0; --i) {
        const std::uint32_t v = Pop();
        if (i != kEsp) Set_Reg(sz, i, v);
      }
      return Outcome::Next;
    }
    case 0x62: {  // BOUND
      const int sz = Osz();
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      const std::int32_t lo = Sign_Extend(sz, Rd(sz, ea_seg, ea_off, amask));
      const std::int32_t hi = Sign_Extend(sz, Rd(sz, ea_seg, (ea_off + (1u << sz)) & amask, amask));
      const std::int32_t v = Sign_Extend(sz, Get_Reg(sz, Reg_Field()));
      if (v < lo || v > hi) return Fault(5);
      return Outcome::Next;
    }
    case 0x68: Push(Fv()); return Outcome::Next;
    case 0x6A: Push(std::uint32_t(std::int8_t(F8()))); return Outcome::Next;
    case 0x69:
    case 0x6B: {  // IMUL reg, r/m, imm
      const int sz = Osz();
      Decode_Modrm();
      const std::int32_t a = Sign_Extend(sz, Rd_Ea(sz));
      const std::int32_t b = op == 0x6B ? std::int8_t(F8()) : Sign_Extend(sz, Fv());
      const std::int64_t p = std::int64_t(a) * b;
      const std::uint32_t low = std::uint32_t(p) & kSizeMask[sz];
      const bool wide = p != Sign_Extend(sz, low);
      Set_Reg(sz, Reg_Field(), low);
      Settle();
      flags = (flags & ~(kCF | kOF | kAF)) | (wide ? kCF | kOF : 0);
      Set_Lazy(Lazy::Szp, sz, 0, 0, low);
      return Outcome::Next;
    }
    case 0x6C: case 0x6D: case 0x6E: case 0x6F: {
      const Outcome out = Execute_String(op, (op & 1) ? Osz() : 0);
      return out == Outcome::Next ? After_Port() : out;
    }
    case 0xA4: case 0xA5: case 0xA6: case 0xA7:
    case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF:
      return Execute_String(op, (op & 1) ? Osz() : 0);

    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
      const std::int8_t d = std::int8_t(F8());
      if (Cond(op & 15)) Jump(ip + d);
      return Outcome::Next;
    }

    case 0x80:
    case 0x82: {
      Decode_Modrm();
      const int aop = Reg_Field();
      const std::uint32_t a = Rd_Ea(0);
      const std::uint32_t v = Alu(aop, 0, a, F8());
      if (aop != 7) Wr_Ea(0, v);
      return Outcome::Next;
    }
    case 0x81:
    case 0x83: {
      const int sz = Osz();
      Decode_Modrm();
      const int aop = Reg_Field();
      const std::uint32_t a = Rd_Ea(sz);
      const std::uint32_t b = op == 0x83 ? std::uint32_t(std::int8_t(F8())) : Fv();
      const std::uint32_t v = Alu(aop, sz, a, b);
      if (aop != 7) Wr_Ea(sz, v);
      return Outcome::Next;
    }
    case 0x84:
    case 0x85: {
      const int sz = op == 0x84 ? 0 : Osz();
      Decode_Modrm();
      Alu(4, sz, Rd_Ea(sz), Get_Reg(sz, Reg_Field()));
      return Outcome::Next;
    }
    case 0x86:
    case 0x87: {
      const int sz = op == 0x86 ? 0 : Osz();
      Decode_Modrm();
      const std::uint32_t a = Rd_Ea(sz), b = Get_Reg(sz, Reg_Field());
      Wr_Ea(sz, b);
      Set_Reg(sz, Reg_Field(), a);
      return Outcome::Next;
    }
    case 0x88: Decode_Modrm(); Wr_Ea(0, R8(Reg_Field())); return Outcome::Next;
    case 0x89: {
      const int sz = Osz();
      Decode_Modrm();
      Wr_Ea(sz, Get_Reg(sz, Reg_Field()));
      return Outcome::Next;
    }
    case 0x8A: Decode_Modrm(); R8(Reg_Field()) = std::uint8_t(Rd_Ea(0)); return Outcome::Next;
    case 0x8B: {
      const int sz = Osz();
      Decode_Modrm();
      Set_Reg(sz, Reg_Field(), Rd_Ea(sz));
      return Outcome::Next;
    }
    case 0x8C: {
      Decode_Modrm();
      if (Reg_Field() > kGs) return Fault(6);
      const std::uint16_t v = r.seg[Reg_Field()];
      if (ea_reg && o32)
        r.gpr[modrm & 7] = v;
      else
        Wr_Ea(1, v);
      return Outcome::Next;
    }
    case 0x8D: {
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      Set_Reg(Osz(), Reg_Field(), ea_off);
      return Outcome::Next;
    }
    case 0x8E: {
      Decode_Modrm();
      const int s = Reg_Field();
      if (s == kCs || s > kGs) return Fault(6);
      Set_Seg(s, std::uint16_t(Rd_Ea(1)));
      if (s == kSs) {
        inhibit = true;
        return Outcome::Look;
      }
      return Outcome::Next;
    }
    case 0x8F: {
      // A 386 works out the address after the pop.
      if (((code[(ip - start) & 15] >> 3) & 7) != 0) return Fault(6);
      const std::uint32_t v = Pop();
      Decode_Modrm();
      Wr_Ea(Osz(), v);
      return Outcome::Next;
    }
    case 0x90: return Outcome::Next;
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
      const int sz = Osz();
      const std::uint32_t a = Get_Reg(sz, kEax);
      Set_Reg(sz, kEax, Get_Reg(sz, op & 7));
      Set_Reg(sz, op & 7, a);
      return Outcome::Next;
    }
    case 0x98:
      if (o32)
        r.gpr[kEax] = std::uint32_t(std::int32_t(std::int16_t(r.gpr[kEax])));
      else
        Set_Reg(1, kEax, std::uint32_t(std::int16_t(std::int8_t(r.gpr[kEax]))));
      return Outcome::Next;
    case 0x99:
      if (o32)
        r.gpr[kEdx] = (r.gpr[kEax] & 0x80000000) ? 0xFFFFFFFF : 0;
      else
        Set_Reg(1, kEdx, (r.gpr[kEax] & 0x8000) ? 0xFFFF : 0);
      return Outcome::Next;
    case 0x9A: {
      const std::uint32_t off = Fv();
      const std::uint16_t cs = F16();
      Push(r.seg[kCs]);
      Push(ip);
      Load_Far(cs, off);
      return Outcome::Next;
    }
    case 0x9B: return Outcome::Next;  // WAIT: the x87 reports nothing pending
    case 0x9C: Push(Get_Flags()); return Outcome::Next;
    case 0x9D: {
      const std::uint32_t f = Pop();
      Set_Flags((f & kWritableFlags) | 0x0002);
      return (flags & kTF) ? Outcome::Look : Outcome::Next;
    }
    case 0x9E: {
      Settle();
      const std::uint32_t mask = kSF | kZF | kAF | kPF | kCF;
      flags = (flags & ~mask) | (R8(4) & mask);
      return Outcome::Next;
    }
    case 0x9F: R8(4) = std::uint8_t(Get_Flags()); return Outcome::Next;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: {
      const int sz = (op & 1) ? Osz() : 0;
      const std::uint32_t off = a32 ? F32() : F16();
      const int s = seg_over >= 0 ? int(seg_over) : int(kDs);
      if (op < 0xA2)
        Set_Reg(sz, kEax, Rd(sz, s, off, amask));
      else
        Wr(sz, s, off, Get_Reg(sz, kEax), amask);
      return Outcome::Next;
    }
    case 0xA8: Alu(4, 0, R8(0), F8()); return Outcome::Next;
    case 0xA9: {
      const int sz = Osz();
      Alu(4, sz, Get_Reg(sz, kEax), Fv());
      return Outcome::Next;
    }
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
      R8(op & 7) = F8();
      return Outcome::Next;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      Set_Reg(Osz(), op & 7, Fv());
      return Outcome::Next;

    case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3: {
      const int sz = (op & 1) ? Osz() : 0;
      Decode_Modrm();
      const std::uint32_t v = Rd_Ea(sz);
      const unsigned count = op <= 0xC1 ? F8() : op <= 0xD1 ? 1 : R8(1);
      Wr_Ea(sz, Shift(Reg_Field(), sz, v, count));
      return Outcome::Next;
    }
    case 0xC2: {
      const std::uint16_t n = F16();
      Jump(Pop());
      Set_Reg(1, kEsp, r.gpr[kEsp] + n);
      return Outcome::Next;
    }
    case 0xC3: Jump(Pop()); return Outcome::Next;
    case 0xC4:
    case 0xC5: {  // LES, LDS
      const int sz = Osz();
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      const std::uint32_t v = Rd(sz, ea_seg, ea_off, amask);
      const std::uint16_t s = Rd16(ea_seg, (ea_off + (2u << (sz - 1))) & amask, amask);
      Set_Reg(sz, Reg_Field(), v);
      Set_Seg(op == 0xC4 ? kEs : kDs, s);
      return Outcome::Next;
    }
    case 0xC6:
    case 0xC7: {
      const int sz = op == 0xC6 ? 0 : Osz();
      Decode_Modrm();
      if (Reg_Field() != 0) return Fault(6);
      Wr_Ea(sz, Fimm(sz));
      return Outcome::Next;
    }
    case 0xC8: {  // ENTER
      const std::uint16_t bytes = F16();
      const int level = F8() & 31;
      Push(r.gpr[kEbp]);
      const std::uint16_t frame = std::uint16_t(r.gpr[kEsp]);
      if (level > 0) {
        std::uint16_t bp = std::uint16_t(r.gpr[kEbp]);
        for (int i = 1; i < level; ++i) {
          bp = std::uint16_t(bp - (o32 ? 4 : 2));
          Push(o32 ? Rd32(kSs, bp, 0xFFFF) : Rd16(kSs, bp, 0xFFFF));
        }
        Push(frame);
      }
      Set_Reg(1, kEbp, frame);
      Set_Reg(1, kEsp, r.gpr[kEsp] - bytes);
      return Outcome::Next;
    }
    case 0xC9: {  // LEAVE
      Set_Reg(1, kEsp, r.gpr[kEbp]);
      const std::uint32_t v = Pop();
      Set_Reg(Osz(), kEbp, v);
      return Outcome::Next;
    }
    case 0xCA:
    case 0xCB: {
      const std::uint16_t n = op == 0xCA ? F16() : 0;
      const std::uint32_t off = Pop();
      const std::uint16_t cs = std::uint16_t(Pop());
      Load_Far(cs, off);
      Set_Reg(1, kEsp, r.gpr[kEsp] + n);
      return Outcome::Next;
    }
    case 0xCC: return Raise(3, ip);
    case 0xCD: {
      const std::uint8_t n = F8();
      return Raise(n, ip);
    }
    case 0xCE:
      if (Get_OF()) return Raise(4, ip);
      return Outcome::Next;
    case 0xCF: {  // IRET
      const std::uint32_t off = Pop();
      const std::uint16_t cs = std::uint16_t(Pop());
      const std::uint32_t f = Pop();
      Load_Far(cs, off);
      Set_Flags((f & kWritableFlags) | 0x0002);
      return (flags & kTF) ? Outcome::Look : Outcome::Next;
    }
    case 0xD4: {  // AAM
      const std::uint8_t base = F8();
      if (base == 0) return Fault(0);
      const std::uint8_t al = R8(0);
      R8(4) = al / base;
      R8(0) = al % base;
      Set_Lazy(Lazy::Logic, 0, 0, 0, R8(0));
      return Outcome::Next;
    }
    case 0xD5: {  // AAD
      const std::uint8_t base = F8();
      const std::uint8_t al = std::uint8_t(R8(0) + R8(4) * base);
      Set_Reg(1, kEax, al);
      Set_Lazy(Lazy::Logic, 0, 0, 0, al);
      return Outcome::Next;
    }
    case 0xD6: R8(0) = Get_CF() ? 0xFF : 0; return Outcome::Next;  // SALC
    case 0xD7: {
      const int s = seg_over >= 0 ? int(seg_over) : int(kDs);
      R8(0) = Rd8(s, (r.gpr[kEbx] + R8(0)) & amask);
      return Outcome::Next;
    }
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
      return Execute_Fpu(op);

    case 0xE0: case 0xE1: case 0xE2: {
      const std::int8_t d = std::int8_t(F8());
      std::uint32_t n;
      if (a32) {
        n = --r.gpr[kEcx];
      } else {
        n = std::uint16_t(r.gpr[kEcx] - 1);
        Set_Reg(1, kEcx, n);
      }
      const bool go = n != 0 && (op == 0xE2 || (op == 0xE1) == Get_ZF());
      if (go) Jump(ip + d);
      return Outcome::Next;
    }
    case 0xE3: {
      const std::int8_t d = std::int8_t(F8());
      if ((r.gpr[kEcx] & amask) == 0) Jump(ip + d);
      return Outcome::Next;
    }
    case 0xE4: case 0xE5: {
      const int sz = op == 0xE4 ? 0 : Osz();
      const std::uint8_t port = F8();
      Set_Reg(sz, kEax, In(bus, port, sz));
      return After_Port();
    }
    case 0xE6: case 0xE7: {
      const int sz = op == 0xE6 ? 0 : Osz();
      const std::uint8_t port = F8();
      Out(bus, port, sz, Get_Reg(sz, kEax));
      return After_Port();
    }
    case 0xEC: case 0xED: {
      const int sz = op == 0xEC ? 0 : Osz();
      Set_Reg(sz, kEax, In(bus, std::uint16_t(r.gpr[kEdx]), sz));
      return After_Port();
    }
    case 0xEE: case 0xEF: {
      const int sz = op == 0xEE ? 0 : Osz();
      Out(bus, std::uint16_t(r.gpr[kEdx]), sz, Get_Reg(sz, kEax));
      return After_Port();
    }
    case 0xE8: {
      const std::uint32_t d = o32 ? F32() : F16();
      Push(ip);
      Jump(ip + d);
      return Outcome::Next;
    }
    case 0xE9: {
      const std::uint32_t d = o32 ? F32() : F16();
      Jump(ip + d);
      return Outcome::Next;
    }
    case 0xEA: {
      const std::uint32_t off = Fv();
      const std::uint16_t cs = F16();
      Load_Far(cs, off);
      return Outcome::Next;
    }
    case 0xEB: {
      const std::int8_t d = std::int8_t(F8());
      Jump(ip + d);
      return Outcome::Next;
    }
    case 0xF1: return Raise(1, ip);  // ICEBP
    case 0xF4: return Outcome::Halt;
    case 0xF5: Set_Flag(kCF, !Get_CF()); return Outcome::Next;
    case 0xF6:
    case 0xF7: {
      const int sz = op == 0xF6 ? 0 : Osz();
      Decode_Modrm();
      if (!Group3(sz)) return Fault(0);
      return Outcome::Next;
    }
    case 0xF8: Set_Flag(kCF, false); return Outcome::Next;
    case 0xF9: Set_Flag(kCF, true); return Outcome::Next;
    case 0xFA: flags &= ~kIF; return Outcome::Next;
    case 0xFB: flags |= kIF; return Outcome::Next;
    case 0xFC: flags &= ~kDF; return Outcome::Next;
    case 0xFD: flags |= kDF; return Outcome::Next;
    case 0xFE:
    case 0xFF: {
      const int sz = op == 0xFE ? 0 : Osz();
      Decode_Modrm();
      const int sub = Reg_Field();
      if (op == 0xFE && sub > 1) return Fault(6);
      switch (sub) {
        case 0:
        case 1: {
          const std::uint32_t v = Rd_Ea(sz), cf = Get_CF();
          flags = (flags & ~kCF) | cf;
          const std::uint32_t out = sub == 0 ? v + 1 : v - 1;
          Set_Lazy(sub == 0 ? Lazy::Inc : Lazy::Dec, sz, v, 1, out);
          Wr_Ea(sz, out);
          return Outcome::Next;
        }
        case 2: {
          const std::uint32_t t = Rd_Ea(sz);
          Push(ip);
          Jump(t);
          return Outcome::Next;
        }
        case 4: Jump(Rd_Ea(sz)); return Outcome::Next;
        case 3:
        case 5: {
          if (ea_reg) return Fault(6);
          const std::uint32_t off = Rd(sz, ea_seg, ea_off, amask);
          const std::uint16_t cs = Rd16(ea_seg, (ea_off + (2u << (sz - 1))) & amask, amask);
          if (sub == 3) {
            Push(r.seg[kCs]);
            Push(ip);
          }
          Load_Far(cs, off);
          return Outcome::Next;
        }
        case 6: Push(Rd_Ea(sz)); return Outcome::Next;
        default: return Fault(6);
      }
    }
    default: return Fault(6);  // 63 ARPL has no real-mode form
  }
}

Outcome Cpu::Impl::Execute_Guarded() {
  try {
    return Execute();
  } catch (const Limit_Fault& fault) {
    return Raise(fault.vector, start);
  }
}

Outcome Cpu::Impl::Run_Fast() {
  try {
    for (;;) {
      start = ip;
      const Outcome out = Execute();
      r.eip = ip;
      if (out != Outcome::Next || cpu.attention.load(std::memory_order_relaxed)) return out;
    }
  } catch (const Limit_Fault& fault) {
    const Outcome out = Raise(fault.vector, start);
    r.eip = ip;
    return out;
  }
}

}  // namespace x86
