// The one-byte opcodes: the prefixes, then a jump through a table on the opcode byte.
#include "machine/x86/core_internal.h"

namespace x86 {

namespace {

// Sizes run 0, 1, 2 for byte, word and dword. The narrowing cast drops whatever lies above the
// operand, so v need not be masked first: size 0 with 0x180 keeps 0x80 and gives -128.
std::int32_t Sign_Extend(int sz, std::uint32_t v) {
  return sz == 0 ? std::int8_t(v) : sz == 1 ? std::int16_t(v) : std::int32_t(v);
}

}  // namespace

// cc is the low four bits of the opcode. Its upper three bits pick the test and bit 0 inverts it:
// for 75h cc is 5, 5 >> 1 is 2, so ZF is read and then negated, giving "jump if not zero".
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
  // Stray bits above the operand would come down into the result in the right shifts and rotates
  // below.
  v &= m;
  std::uint32_t out;
  bool cf, of;
  switch (op) {
    case 0: {  // ROL
      // A whole turn brings the value back, so the count is taken modulo the width. n of zero
      // needs its own arm because a shift by the full 32 bits is undefined in C++. The flags are
      // still set then: a byte rotated by 8 keeps its value but CF takes bit 0.
      const unsigned n = count % bits;
      out = n ? ((v << n) | (v >> (bits - n))) & m : v;
      cf = out & 1;
      // OF is the new top bit against the carry. 0x81 rotated left by 1 gives 0x03 with CF set and
      // the top bit clear, so OF is set.
      of = ((out & sign) != 0) != cf;
      // A rotate changes CF and OF alone. The other arithmetic flags may still rest on an earlier
      // Set_Lazy(), so they are settled before flags is written directly.
      Settle();
      flags = (flags & ~(kCF | kOF)) | (cf ? kCF : 0) | (of ? kOF : 0);
      return out;
    }
    case 1: {  // ROR
      const unsigned n = count % bits;
      out = n ? ((v >> n) | (v << (bits - n))) & m : v;
      cf = (out & sign) != 0;
      // After a right rotate OF tells whether the two top bits of the result differ; the shift by
      // one lines the second up with the first.
      of = (((out << 1) ^ out) & sign) != 0;
      Settle();
      flags = (flags & ~(kCF | kOF)) | (cf ? kCF : 0) | (of ? kOF : 0);
      return out;
    }
    case 2:    // RCL
    case 3: {  // RCR
      // The carry is part of the ring, so a full turn takes 9, 17 or 33 steps. A byte rotated by 9
      // comes back unchanged, with the same carry.
      const unsigned n = count % (bits + 1);
      // The old carry sits just above the operand's top bit. Byte 0x80 with CF set is 0x180; RCL
      // by 1 makes it 0x101, which splits into a result of 0x01 and a new carry of 1.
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
      // The 64-bit value keeps the last bit shifted out at position `bits`, where CF picks it up.
      // Byte 0x81 by 1 gives 0x102: result 0x02, CF set, and OF set as the top bit differs from
      // the carry.
      const std::uint64_t x = std::uint64_t(v) << count;
      out = std::uint32_t(x) & m;
      cf = (x >> bits) & 1;
      of = ((out & sign) != 0) != cf;
      break;
    }
    case 5:  // SHR
      out = count < 32 ? v >> count : 0;
      // The last bit to leave is bit count - 1 of the operand. The early return for a zero count
      // keeps this from being a shift by minus one.
      cf = (v >> (count - 1)) & 1;
      // OF is the operand's old top bit, whatever the count.
      of = (v & sign) != 0;
      break;
    default: {  // SAR
      // Extending to 32 bits first lets counts beyond the operand's width go on filling with the
      // sign: byte 0x80 by 10 ends as 0xFF with CF set.
      const std::int32_t s = Sign_Extend(sz, v);
      out = std::uint32_t(s >> count) & m;
      cf = (s >> (count - 1)) & 1;
      of = false;
      break;
    }
  }
  // No Settle() is needed on this path, as no arithmetic flag is carried over: CF, OF and AF are
  // written here, and SF, ZF and PF follow from the result recorded next.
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
      // The destination stands above the source in one 64-bit value, so the source's top bits move
      // up into it. 0x12345678 and 0x9ABCDEF0 by 8 give 0x3456789A, and CF is bit 56 of the pair,
      // here 0.
      const std::uint64_t x = (std::uint64_t(d) << 32) | s;
      out = std::uint32_t((x << count) >> 32);
      cf = (x >> (64 - count)) & 1;
    } else {
      // For a right shift the source goes above the destination, so that its low bits come down
      // into it.
      const std::uint64_t x = (std::uint64_t(s) << 32) | d;
      out = std::uint32_t(x >> count);
      cf = (x >> (count - 1)) & 1;
    }
  } else {
    // Sizes other than 2 are handled as 16 bits here, so a byte size must not be passed in.
    d &= 0xFFFF;
    s &= 0xFFFF;
    if (left) {
      // The 48 bits are destination, source, destination, and the result is a 16-bit window moving
      // down from the top. With 0x1234 and 0x5678, a count of 4 gives 0x2345 and a count of 20
      // gives 0x6781, whose last digit is the destination's first again.
      const std::uint64_t x = (std::uint64_t(d) << 32) | (std::uint64_t(s) << 16) | d;
      out = std::uint32_t(x >> (32 - count)) & 0xFFFF;
      cf = (x >> (48 - count)) & 1;
    } else {
      const std::uint64_t x = (std::uint64_t(d) << 32) | (std::uint64_t(s) << 16) | d;
      out = std::uint32_t(x >> count) & 0xFFFF;
      cf = (x >> (count - 1)) & 1;
    }
  }
  // OF tells whether the sign changed between destination and result, and is worked out this way
  // for counts above 1 too.
  const bool of = ((out ^ d) & sign) != 0;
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
      // TEST is an AND (ALU operation 4) whose result is dropped, leaving just the flags. The
      // immediate lies behind the address bytes, so it can be fetched only once the ModRM has been
      // decoded.
      Alu(4, sz, v, Fimm(sz));
      return true;
    }
    // NOT leaves the flags alone, so nothing is recorded for them.
    case 2: Wr_Ea(sz, ~Rd_Ea(sz) & m); return true;
    case 3: {
      const std::uint32_t v = Rd_Ea(sz);
      const std::uint32_t out = (0 - v) & m;
      // NEG is recorded as the subtraction 0 - v, so its flags are those of a SUB: a borrow for
      // each operand but zero.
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
        // With AL 0xFF and an operand of 2, IMUL takes AL as -1 and stores 0xFFFE, while MUL takes
        // it as 255 and stores 0x01FE.
        const std::uint16_t p = sign ? std::uint16_t(std::int16_t(std::int8_t(al)) * std::int8_t(v)) : std::uint16_t(al * v);
        Set_Reg(1, kEax, p);
        low = p & 0xFF;
        // `wide` asks whether the upper half tells more than the lower. 0xFFFE is just the sign
        // extension of 0xFE, so IMUL reports nothing; in 0x01FE the upper byte is 1, so MUL sets
        // CF and OF.
        wide = sign ? std::int16_t(p) != std::int8_t(p) : (p >> 8) != 0;
      } else if (sz == 1) {
        const std::uint32_t ax = r.gpr[kEax] & 0xFFFF;
        const std::uint32_t p = sign ? std::uint32_t(std::int32_t(std::int16_t(ax)) * std::int16_t(v)) : ax * v;
        Set_Reg(1, kEax, p);
        Set_Reg(1, kEdx, p >> 16);
        low = p & 0xFFFF;
        wide = sign ? std::int32_t(p) != std::int16_t(p) : (p >> 16) != 0;
      } else {
        // One factor is widened to 64 bits before the multiplication; a 32-bit product would lose
        // the half meant for EDX.
        const std::uint64_t p = sign ? std::uint64_t(std::int64_t(std::int32_t(r.gpr[kEax])) * std::int32_t(v))
                                     : std::uint64_t(r.gpr[kEax]) * v;
        r.gpr[kEax] = std::uint32_t(p);
        r.gpr[kEdx] = std::uint32_t(p >> 32);
        low = std::uint32_t(p);
        wide = sign ? std::int64_t(p) != std::int32_t(p) : (p >> 32) != 0;
      }
      flags = (flags & ~(kCF | kOF | kAF)) | (wide ? kCF | kOF : 0);
      Set_Lazy(Lazy::Szp, sz, 0, v, low);
      return true;
    }
    case 6: {
      const std::uint32_t v = Rd_Ea(sz);
      // A zero divisor and a quotient too big for its register end the same way, in a divide
      // error.
      if (v == 0) return false;
      if (sz == 0) {
        const std::uint32_t ax = r.gpr[kEax] & 0xFFFF;
        const std::uint32_t q = ax / v;
        // AX 0x0200 by 2 gives 0x100, which does not fit in AL and fails. AX 0x0107 by 0x10 gives
        // 16 remainder 7, stored as 0x0710.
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
      // Reg field 7, IDIV: the divisor is widened with its sign, so that one 64-bit division
      // serves the three sizes.
      const std::int64_t v = Sign_Extend(sz, Rd_Ea(sz));
      if (v == 0) return false;
      std::int64_t n;
      if (sz == 0)
        n = std::int16_t(r.gpr[kEax]);
      else if (sz == 1)
        n = std::int32_t(((r.gpr[kEdx] & 0xFFFF) << 16) | (r.gpr[kEax] & 0xFFFF));
      else
        n = std::int64_t((std::uint64_t(r.gpr[kEdx]) << 32) | r.gpr[kEax]);
      // The quotient 2^63 does not fit in 64 bits, and the division itself would be undefined on
      // the host, so this pair has to be caught before it. The smaller dividends cannot overflow
      // here and are left to the range check.
      if (sz == 2 && v == -1 && n == INT64_MIN) return false;
      // C++ division rounds toward zero and gives the remainder the dividend's sign, as IDIV does:
      // AX = -7 by 2 yields -3 and -1, stored as 0xFFFD.
      const std::int64_t q = n / v, rem = n % v;
      const std::int64_t lo = -std::int64_t(kSizeSign[sz]), hi = std::int64_t(kSizeSign[sz]) - 1;
      // The range is lopsided as in two's complement: for bytes -128 passes, while 128 is a divide
      // error.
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
  // The mask is applied after the index is added, so an operand may wrap inside its segment: with
  // a 16-bit mask, offset 0xFFFE and index 3 reach offset 0x0001.
  std::uint8_t Read(std::uint32_t index) override { return c_.Rd8(c_.ea_seg, (c_.ea_off + index) & c_.amask); }
  void Write(std::uint32_t index, std::uint8_t v) override { c_.Wr8(c_.ea_seg, (c_.ea_off + index) & c_.amask, v); }

 private:
  // Borrowed, not owned. The address is read from the processor at each access, so the object is
  // good just for the instruction whose ModRM was decoded last.
  Cpu::Impl& c_;
};

}  // namespace

// Runs one x87 instruction on the member ip and fetch state, which the caller must have stored
// first. It gathers opcode, ModRM, operand size and addresses into one record, and leaves the work
// to Fpu_Execute().
Outcome Cpu::Impl::Execute_Fpu(std::uint8_t op) {
  Decode_Modrm();
  Fpu_Instruction in;
  in.opcode = op;
  in.modrm = modrm;
  in.operand32 = o32;
  in.cs = r.seg[kCs];
  // The instruction pointer handed over is that of the first byte, prefixes included, not of the
  // bytes that follow.
  in.ip = start;
  if (!ea_reg) {
    in.operand_seg = r.seg[ea_seg];
    in.operand_offset = ea_off;
  }
  Fpu_Operand memory(*this);
  // The x87 works on a copy of AX, which goes back to the register only when the result is
  // Store_Ax.
  std::uint16_t ax = std::uint16_t(r.gpr[kEax]);
  // Register forms have no memory operand, so they pass a null pointer and leave the operand
  // address unset.
  switch (Fpu_Execute(fpu, in, ea_reg ? nullptr : &memory, ax)) {
    case Fpu_Result::Done: break;
    case Fpu_Result::Store_Ax: Set_Reg(1, kEax, ax); break;
    case Fpu_Result::Invalid: return Fault(6);
  }
  return Outcome::Next;
}

namespace {

// Reads a port as single bytes, lowest first: 0x34 then 0x12 make 0x1234. The port number wraps at
// 16 bits, so a word at 0xFFFF takes its second byte from port 0. With no handler the result is
// all ones.
std::uint32_t In(const Bus& bus, std::uint16_t port, int sz) {
  if (!bus.in) return kSizeMask[sz];
  std::uint32_t v = 0;
  for (int i = 0; i < (1 << sz); ++i) v |= std::uint32_t(bus.in(bus.context, std::uint16_t(port + i))) << (8 * i);
  return v;
}

// Writes a port as single bytes, lowest first, from consecutive ports that wrap at 16 bits. With
// no handler the value is dropped.
void Out(const Bus& bus, std::uint16_t port, int sz, std::uint32_t v) {
  if (!bus.out) return;
  for (int i = 0; i < (1 << sz); ++i) bus.out(bus.context, std::uint16_t(port + i), std::uint8_t(v >> (8 * i)));
}

}  // namespace

// Runs one instruction, or with back_to_back a chain of them until something needs the run loop.
// `start` must equal `ip` on entry, as the fetches index the code bytes by their difference. A
// limit fault leaves as an exception, which Execute_Guarded() and Run_Fast() catch.
Outcome Cpu::Impl::Execute(bool back_to_back) {
  // Where each opcode byte goes: the label of its instruction below. Each
  // instruction ends with a jump through this table to the next one's.
  static const void* const kDispatch[256] = {
      &&L_00, &&L_01, &&L_02, &&L_03, &&L_04, &&L_05, &&L_06, &&L_07,
      &&L_08, &&L_09, &&L_0A, &&L_0B, &&L_0C, &&L_0D, &&L_0E, &&L_0F,
      &&L_10, &&L_11, &&L_12, &&L_13, &&L_14, &&L_15, &&L_16, &&L_17,
      &&L_18, &&L_19, &&L_1A, &&L_1B, &&L_1C, &&L_1D, &&L_1E, &&L_1F,
      &&L_20, &&L_21, &&L_22, &&L_23, &&L_24, &&L_25, &&L_26, &&L_27,
      &&L_28, &&L_29, &&L_2A, &&L_2B, &&L_2C, &&L_2D, &&L_2E, &&L_2F,
      &&L_30, &&L_31, &&L_32, &&L_33, &&L_34, &&L_35, &&L_36, &&L_37,
      &&L_38, &&L_39, &&L_3A, &&L_3B, &&L_3C, &&L_3D, &&L_3E, &&L_3F,
      &&L_40, &&L_41, &&L_42, &&L_43, &&L_44, &&L_45, &&L_46, &&L_47,
      &&L_48, &&L_49, &&L_4A, &&L_4B, &&L_4C, &&L_4D, &&L_4E, &&L_4F,
      &&L_50, &&L_51, &&L_52, &&L_53, &&L_54, &&L_55, &&L_56, &&L_57,
      &&L_58, &&L_59, &&L_5A, &&L_5B, &&L_5C, &&L_5D, &&L_5E, &&L_5F,
      &&L_60, &&L_61, &&L_62, &&L_invalid, &&L_64, &&L_65, &&L_66, &&L_67,
      &&L_68, &&L_69, &&L_6A, &&L_6B, &&L_6C, &&L_6D, &&L_6E, &&L_6F,
      &&L_70, &&L_71, &&L_72, &&L_73, &&L_74, &&L_75, &&L_76, &&L_77,
      &&L_78, &&L_79, &&L_7A, &&L_7B, &&L_7C, &&L_7D, &&L_7E, &&L_7F,
      &&L_80, &&L_81, &&L_82, &&L_83, &&L_84, &&L_85, &&L_86, &&L_87,
      &&L_88, &&L_89, &&L_8A, &&L_8B, &&L_8C, &&L_8D, &&L_8E, &&L_8F,
      &&L_90, &&L_91, &&L_92, &&L_93, &&L_94, &&L_95, &&L_96, &&L_97,
      &&L_98, &&L_99, &&L_9A, &&L_9B, &&L_9C, &&L_9D, &&L_9E, &&L_9F,
      &&L_A0, &&L_A1, &&L_A2, &&L_A3, &&L_A4, &&L_A5, &&L_A6, &&L_A7,
      &&L_A8, &&L_A9, &&L_AA, &&L_AB, &&L_AC, &&L_AD, &&L_AE, &&L_AF,
      &&L_B0, &&L_B1, &&L_B2, &&L_B3, &&L_B4, &&L_B5, &&L_B6, &&L_B7,
      &&L_B8, &&L_B9, &&L_BA, &&L_BB, &&L_BC, &&L_BD, &&L_BE, &&L_BF,
      &&L_C0, &&L_C1, &&L_C2, &&L_C3, &&L_C4, &&L_C5, &&L_C6, &&L_C7,
      &&L_C8, &&L_C9, &&L_CA, &&L_CB, &&L_CC, &&L_CD, &&L_CE, &&L_CF,
      &&L_D0, &&L_D1, &&L_D2, &&L_D3, &&L_D4, &&L_D5, &&L_D6, &&L_D7,
      &&L_D8, &&L_D9, &&L_DA, &&L_DB, &&L_DC, &&L_DD, &&L_DE, &&L_DF,
      &&L_E0, &&L_E1, &&L_E2, &&L_E3, &&L_E4, &&L_E5, &&L_E6, &&L_E7,
      &&L_E8, &&L_E9, &&L_EA, &&L_EB, &&L_EC, &&L_ED, &&L_EE, &&L_EF,
      &&L_F0, &&L_F1, &&L_F2, &&L_F3, &&L_F4, &&L_F5, &&L_F6, &&L_F7,
      &&L_F8, &&L_F9, &&L_FA, &&L_FB, &&L_FC, &&L_FD, &&L_FE, &&L_FF,
  };
  // Back to back, each instruction ends by going on to the next one's
  // opcode itself (a jump of its own, which the host predicts better than
  // one shared jump); one at a time, it returns.
  // The place in the code is kept in locals while the instruction runs
  // (the members are written back where a helper or the run loop reads
  // them): guest stores could alias the members, which would make every
  // fetch a store and a load the next fetch waits on.
  std::uint32_t ip = this->ip;
  std::uint32_t start = this->start;
  // Null until Begin_Instruction() sets it; no byte may be fetched before that.
  const std::uint8_t* code = nullptr;
  struct Local_Fetch {
    std::uint32_t& ip;
    const std::uint32_t& start;
    // A reference to the pointer, not a copy, so the fetches follow when the next instruction
    // repoints it.
    const std::uint8_t* const& code;
    // The index is taken modulo 16, so an overlong fetch wraps round within 16 bytes instead of
    // running past them.
    TOLVANE_HOT std::uint8_t F8() { return code[(ip++ - start) & 15]; }
    TOLVANE_HOT std::uint16_t F16() {
      // The low byte is fetched in a statement of its own because C++ does not fix the order in
      // which the operands of | are evaluated. F32() does the same with its halves.
      const std::uint16_t lo = F8();
      return std::uint16_t(lo | F8() << 8);
    }
    TOLVANE_HOT std::uint32_t F32() {
      const std::uint32_t lo = F16();
      return lo | std::uint32_t(F16()) << 16;
    }
  } fetch{ip, start, code};
  // These hide the members of the same names inside this function.
  auto F8 = [&]() TOLVANE_LAMBDA { return fetch.F8(); };
  auto F16 = [&]() TOLVANE_LAMBDA { return fetch.F16(); };
  auto F32 = [&]() TOLVANE_LAMBDA { return fetch.F32(); };
  auto Fv = [&]() TOLVANE_LAMBDA { return o32 ? fetch.F32() : std::uint32_t(fetch.F16()); };
  auto Fimm = [&](int sz) TOLVANE_LAMBDA {
    return sz == 0 ? std::uint32_t(fetch.F8()) : sz == 1 ? std::uint32_t(fetch.F16()) : fetch.F32();
  };
  auto Decode_Modrm = [&]() TOLVANE_LAMBDA { Decode_Modrm_With(fetch); };
  // Code offsets wrap at 64K: from 0xFFF0 a jump by 0x20 lands at 0x0010.
  auto Jump = [&](std::uint32_t target) TOLVANE_LAMBDA { ip = target & 0xFFFF; };
  auto Load_Far = [&](std::uint16_t cs, std::uint32_t eip) TOLVANE_LAMBDA {
    Set_Seg(kCs, cs);
    ip = eip & 0xFFFF;
  };
  auto Begin_Instruction = [&]() TOLVANE_LAMBDA {
    this->start = start;  // a fault anywhere in the instruction is raised at it
    this->Begin_Instruction();
    // Has to follow the member call, which prepares the bytes for the new `start`.
    code = this->code;
  };

// Stores the local ip before leaving; without it the caller would go on from an old place. A plain
// `return Fault(...)` skips this, since a fault is raised at `start`.
#define TOLVANE_RETURN(outcome) \
  do {                          \
    this->ip = ip;              \
    return outcome;             \
  } while (0)
// Between instructions `attention` is looked at, so a request for the run loop waits for one
// instruction at most. `start` moves up before Begin_Instruction(), which copies it to the member
// that faults use.
#define TOLVANE_NEXT                                                                      \
  do {                                                                                    \
    if (!back_to_back || cpu.attention.load(std::memory_order_relaxed)) TOLVANE_RETURN(Outcome::Next); \
    start = ip;                                                                           \
    Begin_Instruction();                                                                  \
    op = F8();                                                                            \
    goto* kDispatch[op];                                                                  \
  } while (0)
  // What a helper returned: Next goes on as above, the rest back to the run
  // loop (the helper has left the members where it wants them).
#define TOLVANE_THEN(outcome)                    \
  do {                                           \
    this->ip = ip;                               \
    const Outcome then_ = (outcome);             \
    if (then_ != Outcome::Next) return then_;    \
    ip = this->ip;                               \
    TOLVANE_NEXT;                                \
  } while (0)

  Begin_Instruction();
  std::uint8_t op;
// Prefixes come back here and not through Begin_Instruction(), so what they set stays in force
// until the opcode. Of several segment overrides the last one counts.
next_byte:
  op = F8();
  goto* kDispatch[op];
  {
    // The prefixes, as many as fit in the 15 bytes an instruction may have.
#define TOLVANE_PREFIX(what) \
  what;                      \
  if (ip - start >= 15) return Fault(0x0D); \
  goto next_byte
    // The length is checked once the prefix has been consumed: after fourteen there is room left
    // for an opcode, and a fifteenth raises fault 13.
    L_26: TOLVANE_PREFIX(seg_over = std::int8_t(kEs));
    L_2E: TOLVANE_PREFIX(seg_over = std::int8_t(kCs));
    L_36: TOLVANE_PREFIX(seg_over = std::int8_t(kSs));
    L_3E: TOLVANE_PREFIX(seg_over = std::int8_t(kDs));
    L_64: TOLVANE_PREFIX(seg_over = std::int8_t(kFs));
    L_65: TOLVANE_PREFIX(seg_over = std::int8_t(kGs));
    L_66: TOLVANE_PREFIX(o32 = true);
    // Besides selecting 32-bit addressing, this widens the mask, or offsets would still be cut to
    // 16 bits.
    L_67: TOLVANE_PREFIX(a32 = true; amask = 0xFFFFFFFF);
    L_F0: TOLVANE_PREFIX((void)0);
    L_F2:
    // The prefix byte itself is kept, so that F2 and F3 can be told apart later.
    L_F3: TOLVANE_PREFIX(rep = op);
#undef TOLVANE_PREFIX

    // ALU: ADD OR ADC SBB AND SUB XOR CMP in their six forms.
    L_00: L_08: L_10: L_18: L_20: L_28: L_30: L_38: {
      Decode_Modrm();
      const std::uint32_t v = Alu(op >> 3, 0, Rd_Ea(0), R8(Reg_Field()));
      if ((op >> 3) != 7) Wr_Ea(0, v);
      TOLVANE_NEXT;
    }
    L_01: L_09: L_11: L_19: L_21: L_29: L_31: L_39: {
      const int sz = Osz();
      Decode_Modrm();
      const std::uint32_t v = Alu(op >> 3, sz, Rd_Ea(sz), Get_Reg(sz, Reg_Field()));
      if ((op >> 3) != 7) Wr_Ea(sz, v);
      TOLVANE_NEXT;
    }
    // The operands change places here: the register is the destination, which matters for SUB, SBB
    // and CMP.
    L_02: L_0A: L_12: L_1A: L_22: L_2A: L_32: L_3A: {
      Decode_Modrm();
      const int reg = Reg_Field();
      const std::uint32_t v = Alu(op >> 3, 0, R8(reg), Rd_Ea(0));
      if ((op >> 3) != 7) R8(reg) = std::uint8_t(v);
      TOLVANE_NEXT;
    }
    L_03: L_0B: L_13: L_1B: L_23: L_2B: L_33: L_3B: {
      const int sz = Osz();
      Decode_Modrm();
      const int reg = Reg_Field();
      const std::uint32_t v = Alu(op >> 3, sz, Get_Reg(sz, reg), Rd_Ea(sz));
      if ((op >> 3) != 7) Set_Reg(sz, reg, v);
      TOLVANE_NEXT;
    }
    L_04: L_0C: L_14: L_1C: L_24: L_2C: L_34: L_3C: {
      const std::uint32_t v = Alu(op >> 3, 0, R8(0), F8());
      if ((op >> 3) != 7) R8(0) = std::uint8_t(v);
      TOLVANE_NEXT;
    }
    L_05: L_0D: L_15: L_1D: L_25: L_2D: L_35: L_3D: {
      const int sz = Osz();
      const std::uint32_t v = Alu(op >> 3, sz, Get_Reg(sz, kEax), Fv());
      if ((op >> 3) != 7) Set_Reg(sz, kEax, v);
      TOLVANE_NEXT;
    }

    L_06: Push(r.seg[kEs]); TOLVANE_NEXT;
    L_07: Set_Seg(kEs, std::uint16_t(Pop())); TOLVANE_NEXT;
    L_0E: Push(r.seg[kCs]); TOLVANE_NEXT;
    // The macro stores ip before it evaluates the call and reads it back afterwards, so the helper
    // fetches from the right place and may move it.
    L_0F: TOLVANE_THEN(Execute_0F());
    L_16: Push(r.seg[kSs]); TOLVANE_NEXT;
    L_17:
      Set_Seg(kSs, std::uint16_t(Pop()));
      // Interrupts are held off so that the next instruction can load SP and no handler runs on
      // half a stack pointer. Look goes back to the caller even when running back to back.
      inhibit = true;
      TOLVANE_RETURN(Outcome::Look);
    L_1E: Push(r.seg[kDs]); TOLVANE_NEXT;
    L_1F: Set_Seg(kDs, std::uint16_t(Pop())); TOLVANE_NEXT;

    L_27:
    L_2F: {  // DAA, DAS
      const std::uint8_t old_al = R8(0);
      const bool old_cf = Get_CF(), old_af = Get_AF();
      bool cf = false, af = false;
      std::uint8_t al = old_al;
      const bool sub = op == 0x2F;
      // Take 0x79 + 0x35 = 0xAE. The low digit is above 9, so 6 makes it 0xB4; the old AL is above
      // 0x99, so 0x60 more makes it 0x14 with CF set, decimal 114.
      if ((al & 0x0F) > 9 || old_af) {
        // For DAS a borrow in this step counts even if the high digit needs no change: AL 0x03
        // with AF set and CF clear becomes 0xFD, and CF is set.
        cf = old_cf || (sub ? al < 6 : al > 0xF9);
        al = std::uint8_t(sub ? al - 6 : al + 6);
        af = true;
      }
      // The high digit is judged by AL and CF as they were on entry, not as the first step left
      // them.
      if (old_al > 0x99 || old_cf) {
        al = std::uint8_t(sub ? al - 0x60 : al + 0x60);
        cf = true;
      } else if (!sub) {
        cf = false;
      }
      R8(0) = al;
      flags = (flags & ~(kCF | kAF | kOF)) | (cf ? kCF : 0) | (af ? kAF : 0);
      Set_Lazy(Lazy::Szp, 0, old_al, 0, al);
      TOLVANE_NEXT;
    }
    L_37:
    L_3F: {  // AAA, AAS
      const bool adjust = (R8(0) & 0x0F) > 9 || Get_AF();
      std::uint16_t ax = std::uint16_t(r.gpr[kEax]);
      // A 386 carries out of AL into AH (AX plus 106h), where an 8086 adds to AL alone.
      if (adjust) ax = std::uint16_t(op == 0x37 ? ax + 0x106 : ax - 6 - 0x100);
      // AH stays whole and AL keeps its low digit: AX 0x000B goes to 0x0111 and then 0x0101, with
      // CF and AF set.
      ax &= 0xFF0F;
      Set_Reg(1, kEax, ax);
      flags = (flags & ~(kCF | kAF | kOF)) | (adjust ? kCF | kAF : 0);
      Set_Lazy(Lazy::Szp, 0, 0, 0, ax & 0xFF);
      TOLVANE_NEXT;
    }

    L_40: L_41: L_42: L_43: L_44: L_45: L_46: L_47:
    L_48: L_49: L_4A: L_4B: L_4C: L_4D: L_4E: L_4F: {
      const int sz = Osz(), reg = op & 7;
      // INC and DEC preserve CF, so it is read before Set_Lazy() replaces the record it may rest
      // on. It is OR-ed in as 0 or 1, which fits because CF is bit 0.
      const std::uint32_t v = Get_Reg(sz, reg), cf = Get_CF();
      flags = (flags & ~kCF) | cf;
      const std::uint32_t out = op < 0x48 ? v + 1 : v - 1;
      Set_Lazy(op < 0x48 ? Lazy::Inc : Lazy::Dec, sz, v, 1, out);
      Set_Reg(sz, reg, out);
      TOLVANE_NEXT;
    }
    L_50: L_51: L_52: L_53: L_54: L_55: L_56: L_57:
      Push(r.gpr[op & 7]);  // PUSH SP pushes SP as it was before the push
      TOLVANE_NEXT;
    L_58: L_59: L_5A: L_5B: L_5C: L_5D: L_5E: L_5F: {
      // The pop comes before the register write, so POP SP ends with the value loaded and not with
      // the raised pointer.
      const std::uint32_t v = Pop();
      Set_Reg(Osz(), op & 7, v);
      TOLVANE_NEXT;
    }
    L_60: {  // PUSHA
      // SP is saved before the first push, since the slot for it must hold the value from before
      // the instruction.
      const std::uint32_t sp = r.gpr[kEsp];
      for (int i = 0; i < 8; ++i) Push(i == kEsp ? sp : r.gpr[i]);
      TOLVANE_NEXT;
    }
    L_61: {  // POPA
      const int sz = Osz();
      for (int i = 7; i >= 0; --i) {
        const std::uint32_t v = Pop();
        // The saved SP is popped and dropped; writing it would move the stack in the middle of the
        // loop.
        if (i != kEsp) Set_Reg(sz, i, v);
      }
      TOLVANE_NEXT;
    }
    L_62: {  // BOUND
      const int sz = Osz();
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      const std::int32_t lo = Sign_Extend(sz, Rd(sz, ea_seg, ea_off, amask));
      // The upper bound lies one operand further on, at 2 or 4 bytes. Both bounds are inclusive
      // and signed.
      const std::int32_t hi = Sign_Extend(sz, Rd(sz, ea_seg, (ea_off + (1u << sz)) & amask, amask));
      const std::int32_t v = Sign_Extend(sz, Get_Reg(sz, Reg_Field()));
      if (v < lo || v > hi) return Fault(5);
      TOLVANE_NEXT;
    }
    L_68: Push(Fv()); TOLVANE_NEXT;
    // The byte is sign-extended before the push: FFh pushes -1, not 255.
    L_6A: Push(std::uint32_t(std::int8_t(F8()))); TOLVANE_NEXT;
    L_69:
    L_6B: {  // IMUL reg, r/m, imm
      const int sz = Osz();
      Decode_Modrm();
      const std::int32_t a = Sign_Extend(sz, Rd_Ea(sz));
      const std::int32_t b = op == 0x6B ? std::int8_t(F8()) : Sign_Extend(sz, Fv());
      const std::int64_t p = std::int64_t(a) * b;
      const std::uint32_t low = std::uint32_t(p) & kSizeMask[sz];
      // The product is too wide when its low part, extended again, differs from it: as words,
      // 0x100 * 0x80 is 32768, but 0x8000 reads back as -32768, so CF and OF are set.
      const bool wide = p != Sign_Extend(sz, low);
      Set_Reg(sz, Reg_Field(), low);
      flags = (flags & ~(kCF | kOF | kAF)) | (wide ? kCF | kOF : 0);
      Set_Lazy(Lazy::Szp, sz, 0, 0, low);
      TOLVANE_NEXT;
    }
    L_6C: L_6D: L_6E: L_6F: {
      const Outcome out = Execute_String(op, (op & 1) ? Osz() : 0);
      TOLVANE_THEN(out == Outcome::Next ? After_Port() : out);
    }
    L_A4: L_A5: L_A6: L_A7:
    L_AA: L_AB: L_AC: L_AD: L_AE: L_AF:
      TOLVANE_THEN(Execute_String(op, (op & 1) ? Osz() : 0));

    L_70: L_71: L_72: L_73: L_74: L_75: L_76: L_77:
    L_78: L_79: L_7A: L_7B: L_7C: L_7D: L_7E: L_7F: {
      const std::int8_t d = std::int8_t(F8());
      // The displacement counts from the byte after the instruction, and by now ip has moved
      // there.
      if (Cond(op & 15)) Jump(ip + d);
      TOLVANE_NEXT;
    }

    L_80:
    L_82: {
      Decode_Modrm();
      const int aop = Reg_Field();
      const std::uint32_t a = Rd_Ea(0);
      const std::uint32_t v = Alu(aop, 0, a, F8());
      if (aop != 7) Wr_Ea(0, v);
      TOLVANE_NEXT;
    }
    L_81:
    L_83: {
      const int sz = Osz();
      Decode_Modrm();
      const int aop = Reg_Field();
      const std::uint32_t a = Rd_Ea(sz);
      // Opcode 83h sign-extends its byte to the operand size, so FFh stands for -1.
      const std::uint32_t b = op == 0x83 ? std::uint32_t(std::int8_t(F8())) : Fv();
      const std::uint32_t v = Alu(aop, sz, a, b);
      if (aop != 7) Wr_Ea(sz, v);
      TOLVANE_NEXT;
    }
    L_84:
    L_85: {
      const int sz = op == 0x84 ? 0 : Osz();
      Decode_Modrm();
      Alu(4, sz, Rd_Ea(sz), Get_Reg(sz, Reg_Field()));
      TOLVANE_NEXT;
    }
    L_86:
    L_87: {
      const int sz = op == 0x86 ? 0 : Osz();
      Decode_Modrm();
      // Both sides are read before either is written. The memory side is stored first, so if that
      // store throws, the register still has its old value.
      const std::uint32_t a = Rd_Ea(sz), b = Get_Reg(sz, Reg_Field());
      Wr_Ea(sz, b);
      Set_Reg(sz, Reg_Field(), a);
      TOLVANE_NEXT;
    }
    L_88: Decode_Modrm(); Wr_Ea(0, R8(Reg_Field())); TOLVANE_NEXT;
    L_89: {
      const int sz = Osz();
      Decode_Modrm();
      Wr_Ea(sz, Get_Reg(sz, Reg_Field()));
      TOLVANE_NEXT;
    }
    L_8A: Decode_Modrm(); R8(Reg_Field()) = std::uint8_t(Rd_Ea(0)); TOLVANE_NEXT;
    L_8B: {
      const int sz = Osz();
      Decode_Modrm();
      Set_Reg(sz, Reg_Field(), Rd_Ea(sz));
      TOLVANE_NEXT;
    }
    L_8C: {
      Decode_Modrm();
      if (Reg_Field() > kGs) return Fault(6);
      const std::uint16_t v = r.seg[Reg_Field()];
      // A 32-bit register takes the selector zero-extended, while a memory operand stays 16 bits
      // wide whatever the operand size.
      if (ea_reg && o32)
        r.gpr[modrm & 7] = v;
      else
        Wr_Ea(1, v);
      TOLVANE_NEXT;
    }
    L_8D: {
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      // LEA stores the offset itself and reads no memory, which is why a register operand makes no
      // sense and faults above.
      Set_Reg(Osz(), Reg_Field(), ea_off);
      TOLVANE_NEXT;
    }
    L_8E: {
      Decode_Modrm();
      const int s = Reg_Field();
      // CS cannot be loaded by a MOV, and numbers above GS name no segment register.
      if (s == kCs || s > kGs) return Fault(6);
      Set_Seg(s, std::uint16_t(Rd_Ea(1)));
      if (s == kSs) {
        inhibit = true;
        TOLVANE_RETURN(Outcome::Look);
      }
      TOLVANE_NEXT;
    }
    // The reg field is peeked at without consuming the byte, so a bad form faults before the pop
    // has moved SP.
    L_8F: {
      // A 386 works out the address after the pop.
      if (((code[(ip - start) & 15] >> 3) & 7) != 0) return Fault(6);
      const std::uint32_t v = Pop();
      Decode_Modrm();
      Wr_Ea(Osz(), v);
      TOLVANE_NEXT;
    }
    L_90: TOLVANE_NEXT;
    L_91: L_92: L_93: L_94: L_95: L_96: L_97: {
      const int sz = Osz();
      const std::uint32_t a = Get_Reg(sz, kEax);
      Set_Reg(sz, kEax, Get_Reg(sz, op & 7));
      Set_Reg(sz, op & 7, a);
      TOLVANE_NEXT;
    }
    // With a 32-bit operand AX is extended into EAX, otherwise AL into AX: AL 0x80 gives AX
    // 0xFF80.
    L_98:
      if (o32)
        r.gpr[kEax] = std::uint32_t(std::int32_t(std::int16_t(r.gpr[kEax])));
      else
        Set_Reg(1, kEax, std::uint32_t(std::int16_t(std::int8_t(r.gpr[kEax]))));
      TOLVANE_NEXT;
    L_99:
      if (o32)
        r.gpr[kEdx] = (r.gpr[kEax] & 0x80000000) ? 0xFFFFFFFF : 0;
      else
        Set_Reg(1, kEdx, (r.gpr[kEax] & 0x8000) ? 0xFFFF : 0);
      TOLVANE_NEXT;
    L_9A: {
      const std::uint32_t off = Fv();
      const std::uint16_t cs = F16();
      Push(r.seg[kCs]);
      // The pointer has been fetched in full by now, so ip is the address to return to.
      Push(ip);
      Load_Far(cs, off);
      TOLVANE_NEXT;
    }
    L_9B: TOLVANE_NEXT;  // WAIT: the x87 reports nothing pending
    L_9C: Push(Get_Flags()); TOLVANE_NEXT;
    L_9D: {
      const std::uint32_t f = Pop();
      Set_Flags((f & kWritableFlags) | 0x0002);
      // Goes back to the caller in both cases, even back to back. A trap flag that has just been
      // set asks for Look.
      TOLVANE_RETURN((flags & kTF) ? Outcome::Look : Outcome::Next);
    }
    L_9E: {
      // OF is not among the flags AH replaces and may still be pending, so the flags are settled
      // before the new ones are put in.
      Settle();
      const std::uint32_t mask = kSF | kZF | kAF | kPF | kCF;
      flags = (flags & ~mask) | (R8(4) & mask);
      TOLVANE_NEXT;
    }
    L_9F: R8(4) = std::uint8_t(Get_Flags()); TOLVANE_NEXT;
    L_A0: L_A1: L_A2: L_A3: {
      const int sz = (op & 1) ? Osz() : 0;
      // The offset's width follows the address size, not the operand size. In the next line a
      // negative seg_over means no override was given.
      const std::uint32_t off = a32 ? F32() : F16();
      const int s = seg_over >= 0 ? int(seg_over) : int(kDs);
      if (op < 0xA2)
        Set_Reg(sz, kEax, Rd(sz, s, off, amask));
      else
        Wr(sz, s, off, Get_Reg(sz, kEax), amask);
      TOLVANE_NEXT;
    }
    L_A8: Alu(4, 0, R8(0), F8()); TOLVANE_NEXT;
    L_A9: {
      const int sz = Osz();
      Alu(4, sz, Get_Reg(sz, kEax), Fv());
      TOLVANE_NEXT;
    }
    L_B0: L_B1: L_B2: L_B3: L_B4: L_B5: L_B6: L_B7:
      R8(op & 7) = F8();
      TOLVANE_NEXT;
    L_B8: L_B9: L_BA: L_BB: L_BC: L_BD: L_BE: L_BF:
      Set_Reg(Osz(), op & 7, Fv());
      TOLVANE_NEXT;

    L_C0: L_C1: L_D0: L_D1: L_D2: L_D3: {
      const int sz = (op & 1) ? Osz() : 0;
      Decode_Modrm();
      const std::uint32_t v = Rd_Ea(sz);
      // The count is an immediate for C0h and C1h, one for D0h and D1h, and CL for D2h and D3h.
      // Shift() masks it.
      const unsigned count = op <= 0xC1 ? F8() : op <= 0xD1 ? 1 : R8(1);
      Wr_Ea(sz, Shift(Reg_Field(), sz, v, count));
      TOLVANE_NEXT;
    }
    L_C2: {
      // The byte count must be fetched before the jump moves ip, and is added to SP once the
      // return address is off the stack.
      const std::uint16_t n = F16();
      Jump(Pop());
      Set_Reg(1, kEsp, r.gpr[kEsp] + n);
      TOLVANE_NEXT;
    }
    L_C3: Jump(Pop()); TOLVANE_NEXT;
    L_C4:
    L_C5: {  // LES, LDS
      const int sz = Osz();
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      const std::uint32_t v = Rd(sz, ea_seg, ea_off, amask);
      // The selector follows the offset: 2u << (sz - 1) is 2 for a word and 4 for a dword. Both
      // parts are read before any register changes, as the address may depend on them.
      const std::uint16_t s = Rd16(ea_seg, (ea_off + (2u << (sz - 1))) & amask, amask);
      Set_Reg(sz, Reg_Field(), v);
      Set_Seg(op == 0xC4 ? kEs : kDs, s);
      TOLVANE_NEXT;
    }
    L_C6:
    L_C7: {
      const int sz = op == 0xC6 ? 0 : Osz();
      Decode_Modrm();
      if (Reg_Field() != 0) return Fault(6);
      Wr_Ea(sz, Fimm(sz));
      TOLVANE_NEXT;
    }
    L_C8: {  // ENTER
      const std::uint16_t bytes = F16();
      // The nesting level is taken modulo 32.
      const int level = F8() & 31;
      Push(r.gpr[kEbp]);
      const std::uint16_t frame = std::uint16_t(r.gpr[kEsp]);
      if (level > 0) {
        std::uint16_t bp = std::uint16_t(r.gpr[kEbp]);
        // Copies the enclosing frame pointers, level - 1 of them, from the old frame. ENTER 8,2
        // with 16-bit operands and SP 0x100 puts BP at 0xFE, one copy at 0xFC and the new frame
        // pointer 0xFE at 0xFA; SP ends at 0xF2 and BP at 0xFE.
        for (int i = 1; i < level; ++i) {
          bp = std::uint16_t(bp - (o32 ? 4 : 2));
          Push(o32 ? Rd32(kSs, bp, 0xFFFF) : Rd16(kSs, bp, 0xFFFF));
        }
        Push(frame);
      }
      Set_Reg(1, kEbp, frame);
      Set_Reg(1, kEsp, r.gpr[kEsp] - bytes);
      TOLVANE_NEXT;
    }
    L_C9: {  // LEAVE
      // Dropping the locals first leaves SP at the saved BP, which the pop then takes.
      Set_Reg(1, kEsp, r.gpr[kEbp]);
      const std::uint32_t v = Pop();
      Set_Reg(Osz(), kEbp, v);
      TOLVANE_NEXT;
    }
    L_CA:
    L_CB: {
      const std::uint16_t n = op == 0xCA ? F16() : 0;
      const std::uint32_t off = Pop();
      const std::uint16_t cs = std::uint16_t(Pop());
      Load_Far(cs, off);
      Set_Reg(1, kEsp, r.gpr[kEsp] + n);
      TOLVANE_NEXT;
    }
    // The software interrupts pass ip, the place after the instruction, as the return address;
    // Fault() is for those that return to the instruction itself.
    L_CC: TOLVANE_THEN(Raise(3, ip));
    L_CD: {
      const std::uint8_t n = F8();
      TOLVANE_THEN(Raise(n, ip));
    }
    L_CE:
      if (Get_OF()) TOLVANE_THEN(Raise(4, ip));
      TOLVANE_NEXT;
    L_CF: {  // IRET
      const std::uint32_t off = Pop();
      const std::uint16_t cs = std::uint16_t(Pop());
      const std::uint32_t f = Pop();
      Load_Far(cs, off);
      Set_Flags((f & kWritableFlags) | 0x0002);
      TOLVANE_RETURN((flags & kTF) ? Outcome::Look : Outcome::Next);
    }
    L_D4: {  // AAM
      const std::uint8_t base = F8();
      // The base is part of the instruction and may be zero, which is a divide error. With base
      // 10, AL 63 becomes AH 6 and AL 3.
      if (base == 0) return Fault(0);
      const std::uint8_t al = R8(0);
      R8(4) = al / base;
      R8(0) = al % base;
      Set_Lazy(Lazy::Logic, 0, 0, 0, R8(0));
      TOLVANE_NEXT;
    }
    L_D5: {  // AAD
      const std::uint8_t base = F8();
      const std::uint8_t al = std::uint8_t(R8(0) + R8(4) * base);
      // Writing the byte as a word clears AH: with base 10, AH 6 and AL 3 become AX 63.
      Set_Reg(1, kEax, al);
      Set_Lazy(Lazy::Logic, 0, 0, 0, al);
      TOLVANE_NEXT;
    }
    L_D6: R8(0) = Get_CF() ? 0xFF : 0; TOLVANE_NEXT;  // SALC
    L_D7: {
      const int s = seg_over >= 0 ? int(seg_over) : int(kDs);
      R8(0) = Rd8(s, (r.gpr[kEbx] + R8(0)) & amask);
      TOLVANE_NEXT;
    }
    L_D8: L_D9: L_DA: L_DB: L_DC: L_DD: L_DE: L_DF:
      TOLVANE_THEN(Execute_Fpu(op));

    L_E0: L_E1: L_E2: {
      const std::int8_t d = std::int8_t(F8());
      std::uint32_t n;
      if (a32) {
        n = --r.gpr[kEcx];
      } else {
        // The 16-bit count leaves the upper half of ECX alone. It is lowered before the test, so a
        // CX of zero wraps to 0xFFFF and the loop goes on.
        n = std::uint16_t(r.gpr[kEcx] - 1);
        Set_Reg(1, kEcx, n);
      }
      // E2h looks at the count alone, E1h also wants ZF set and E0h wants it clear.
      const bool go = n != 0 && (op == 0xE2 || (op == 0xE1) == Get_ZF());
      if (go) Jump(ip + d);
      TOLVANE_NEXT;
    }
    L_E3: {
      const std::int8_t d = std::int8_t(F8());
      // The address mask picks CX or ECX.
      if ((r.gpr[kEcx] & amask) == 0) Jump(ip + d);
      TOLVANE_NEXT;
    }
    L_E4: L_E5: {
      const int sz = op == 0xE4 ? 0 : Osz();
      const std::uint8_t port = F8();
      Set_Reg(sz, kEax, In(bus, port, sz));
      TOLVANE_THEN(After_Port());
    }
    L_E6: L_E7: {
      const int sz = op == 0xE6 ? 0 : Osz();
      const std::uint8_t port = F8();
      Out(bus, port, sz, Get_Reg(sz, kEax));
      TOLVANE_THEN(After_Port());
    }
    L_EC: L_ED: {
      const int sz = op == 0xEC ? 0 : Osz();
      Set_Reg(sz, kEax, In(bus, std::uint16_t(r.gpr[kEdx]), sz));
      TOLVANE_THEN(After_Port());
    }
    L_EE: L_EF: {
      const int sz = op == 0xEE ? 0 : Osz();
      Out(bus, std::uint16_t(r.gpr[kEdx]), sz, Get_Reg(sz, kEax));
      TOLVANE_THEN(After_Port());
    }
    L_E8: {
      const std::uint32_t d = o32 ? F32() : F16();
      // The displacement has been fetched, so this is both the return address and the base of the
      // jump.
      Push(ip);
      Jump(ip + d);
      TOLVANE_NEXT;
    }
    L_E9: {
      const std::uint32_t d = o32 ? F32() : F16();
      Jump(ip + d);
      TOLVANE_NEXT;
    }
    L_EA: {
      const std::uint32_t off = Fv();
      const std::uint16_t cs = F16();
      Load_Far(cs, off);
      TOLVANE_NEXT;
    }
    L_EB: {
      const std::int8_t d = std::int8_t(F8());
      Jump(ip + d);
      TOLVANE_NEXT;
    }
    L_F1: TOLVANE_THEN(Raise(1, ip));  // ICEBP
    // ip is already past the HLT, so execution resumes behind it.
    L_F4: TOLVANE_RETURN(Outcome::Halt);
    L_F5: Set_Flag(kCF, !Get_CF()); TOLVANE_NEXT;
    L_F6:
    L_F7: {
      const int sz = op == 0xF6 ? 0 : Osz();
      Decode_Modrm();
      this->ip = ip;
      const bool ok = Group3(sz);  // TEST fetches its immediate through the members
      ip = this->ip;
      // Unlike the software interrupts, a divide error is raised at the start of the instruction.
      if (!ok) return Fault(0);
      TOLVANE_NEXT;
    }
    L_F8: Set_Flag(kCF, false); TOLVANE_NEXT;
    L_F9: Set_Flag(kCF, true); TOLVANE_NEXT;
    L_FA: flags &= ~kIF; TOLVANE_NEXT;
    L_FB: flags |= kIF; TOLVANE_NEXT;
    L_FC: flags &= ~kDF; TOLVANE_NEXT;
    L_FD: flags |= kDF; TOLVANE_NEXT;
    L_FE:
    L_FF: {
      const int sz = op == 0xFE ? 0 : Osz();
      Decode_Modrm();
      const int sub = Reg_Field();
      // FEh has just INC and DEC; the calls, jumps and push belong to FFh.
      if (op == 0xFE && sub > 1) return Fault(6);
      switch (sub) {
        case 0:
        case 1: {
          const std::uint32_t v = Rd_Ea(sz), cf = Get_CF();
          flags = (flags & ~kCF) | cf;
          const std::uint32_t out = sub == 0 ? v + 1 : v - 1;
          Set_Lazy(sub == 0 ? Lazy::Inc : Lazy::Dec, sz, v, 1, out);
          Wr_Ea(sz, out);
          TOLVANE_NEXT;
        }
        case 2: {
          // The target is read before the push, because the operand may be SP or lie on the stack.
          const std::uint32_t t = Rd_Ea(sz);
          Push(ip);
          Jump(t);
          TOLVANE_NEXT;
        }
        case 4: Jump(Rd_Ea(sz)); TOLVANE_NEXT;
        case 3:
        case 5: {
          if (ea_reg) return Fault(6);
          // Both parts of the pointer are read before the return address is pushed, as the push
          // could overwrite them.
          const std::uint32_t off = Rd(sz, ea_seg, ea_off, amask);
          const std::uint16_t cs = Rd16(ea_seg, (ea_off + (2u << (sz - 1))) & amask, amask);
          if (sub == 3) {
            Push(r.seg[kCs]);
            Push(ip);
          }
          Load_Far(cs, off);
          TOLVANE_NEXT;
        }
        case 6: Push(Rd_Ea(sz)); TOLVANE_NEXT;
        default: return Fault(6);
      }
    }
    L_invalid: return Fault(6);  // 63 ARPL has no real-mode form
  }
#undef TOLVANE_THEN
#undef TOLVANE_NEXT
#undef TOLVANE_RETURN
}

// Runs a single instruction and turns a limit fault thrown inside it into an interrupt. The
// exception loses Execute()'s local ip, but `start` is a member and still holds the place to raise
// it at.
Outcome Cpu::Impl::Execute_Guarded() {
  try {
    return Execute(false);
  } catch (const Limit_Fault& fault) {
    return Raise(fault.vector, start);
  }
}

// Runs instructions until one has something to report or `attention` is set. Execute() can come
// back with Next while neither holds, after POPF or IRET for instance, and the loop then enters it
// again.
Outcome Cpu::Impl::Run_Fast() {
  try {
    for (;;) {
      start = ip;
      const Outcome out = Execute(true);
      // r.eip is brought up to date here and not per instruction, so it lags behind while
      // Execute() runs.
      r.eip = ip;
      if (out != Outcome::Next || cpu.attention.load(std::memory_order_relaxed)) return out;
    }
  } catch (const Limit_Fault& fault) {
    // `start` was moved on with each instruction of the chain, so the fault is raised at the one
    // that threw. It ends the run, and the caller gets what Raise() returned.
    const Outcome out = Raise(fault.vector, start);
    r.eip = ip;
    return out;
  }
}

}  // namespace x86
