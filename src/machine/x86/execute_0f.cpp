// The two-byte opcodes (0F xx) a 386 has in real mode, and the 486's
// CMPXCHG, XADD and BSWAP. Every other encoding is an invalid opcode.
#include "machine/x86/core_internal.h"

namespace x86 {

// BT, BTS, BTR, BTC (kind 0-3). With a register for the bit number and a
// memory operand the number is signed and reaches words beyond the operand.
Outcome Cpu::Impl::Bit_Test(int kind, int sz, bool immediate) {
  const std::uint32_t bits = 8u << sz;
  std::uint32_t bit;
  // The immediate form never leaves its operand: the number keeps its low 4 or 5 bits, so 17 on a
  // word tests bit 1. The byte comes after any displacement, so the caller must have decoded the
  // ModRM first.
  if (immediate) {
    bit = F8() & (bits - 1);
  } else {
    const std::uint32_t n = Get_Reg(sz, Reg_Field());
    if (ea_reg) {
      bit = n & (bits - 1);
    } else {
      const std::int32_t sn = sz == 1 ? std::int16_t(n) : std::int32_t(n);
      // The arithmetic shift rounds down, so negative numbers reach units below the operand. For
      // words, -1 gives unit -1, ea_off less 2 and bit 15; 35 gives unit 2, ea_off plus 4 and bit
      // 3. ea_off itself is changed, so the read and the write-back below use the same place.
      const std::int32_t unit = sn >> (sz == 1 ? 4 : 5);
      ea_off = (ea_off + std::uint32_t(unit) * (bits / 8)) & amask;
      bit = std::uint32_t(sn) & (bits - 1);
    }
  }
  const std::uint32_t v = Rd_Ea(sz);
  const bool was = (v >> bit) & 1;
  Set_Flag(kCF, was);
  switch (kind) {
    case 1: Wr_Ea(sz, v | (1u << bit)); break;
    case 2: Wr_Ea(sz, v & ~(1u << bit)); break;
    case 3: Wr_Ea(sz, v ^ (1u << bit)); break;
    default: break;
  }
  return Outcome::Next;
}

// Fetches the second opcode byte and runs the instruction. Decode_Modrm must come before
// Reg_Field, ea_reg, ea_off or an immediate is used, because the ModRM and its displacement
// precede the immediate in the code stream. A size of 0 is a byte, 1 a word and 2 a doubleword.
Outcome Cpu::Impl::Execute_0F() {
  const std::uint8_t op = F8();
  const int sz = Osz();
  switch (op) {
    case 0x01: {  // SGDT SIDT LGDT LIDT SMSW LMSW
      Decode_Modrm();
      const int sub = Reg_Field();
      if (sub == 4) {
        // Only a register under a 32-bit operand size gets all of CR0. Memory gets 16 bits
        // whatever the operand size.
        if (ea_reg && o32)
          r.gpr[modrm & 7] = cr[0];
        else
          Wr_Ea(1, cr[0] & 0xFFFF);
        return Outcome::Next;
      }
      if (sub == 6) {
        // LMSW sets MP, EM, TS; protected mode is not entered.
        cr[0] = (cr[0] & ~0xEu) | (Rd_Ea(1) & 0xE);
        return Outcome::Next;
      }
      // The forms left move a six-byte limit and base, which a register cannot hold. Bit 0 of sub
      // picks the interrupt table over the global one, and a sub below 2 stores.
      if (ea_reg || sub == 5 || sub == 7) return Fault(6);
      std::uint16_t& limit = sub & 1 ? idt_limit : gdt_limit;
      std::uint32_t& table = sub & 1 ? idt_base : gdt_base;
      if (sub < 2) {
        Wr16(ea_seg, ea_off, limit, amask);
        // A 16-bit operand size carries a 24-bit base: 0x12345678 is stored as 0x00345678, and the
        // load below drops the top byte in the same way.
        Wr32(ea_seg, (ea_off + 2) & amask, o32 ? table : table & 0xFFFFFF, amask);
      } else {
        limit = Rd16(ea_seg, ea_off, amask);
        table = Rd32(ea_seg, (ea_off + 2) & amask, amask) & (o32 ? 0xFFFFFFFF : 0xFFFFFF);
      }
      return Outcome::Next;
    }
    case 0x06: cr[0] &= ~0x8u; return Outcome::Next;  // CLTS
    case 0x08:
    case 0x09: return Outcome::Next;  // INVD, WBINVD: there is no cache
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23: {  // MOV to and from CRn, DRn: the ModRM names a register whatever its mod
      Decode_Modrm();
      const int n = Reg_Field(), reg = modrm & 7;
      const bool control = op == 0x20 || op == 0x22;
      // Tested before sys is bound, so a refused control register number never indexes cr.
      if (control && (n == 1 || n > 3)) return Fault(6);
      std::uint32_t& sys = control ? cr[n] : dr[n];
      if (op < 0x22) {
        r.gpr[reg] = sys;
      } else {
        sys = r.gpr[reg];
        if (control && n == 0) cr[0] = (cr[0] & ~1u) | 0x10;  // stays in real mode
      }
      return Outcome::Next;
    }
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F: {
      // The displacement is fetched even if the jump is not taken, so ip is past the whole
      // instruction both as the base of the jump and as the place to go on from.
      const std::uint32_t d = o32 ? F32() : F16();
      if (Cond(op & 15)) Jump(ip + d);
      return Outcome::Next;
    }
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
      Decode_Modrm();
      Wr_Ea(0, Cond(op & 15) ? 1 : 0);
      return Outcome::Next;
    case 0xA0: Push(r.seg[kFs]); return Outcome::Next;
    case 0xA1: Set_Seg(kFs, std::uint16_t(Pop())); return Outcome::Next;
    case 0xA8: Push(r.seg[kGs]); return Outcome::Next;
    case 0xA9: Set_Seg(kGs, std::uint16_t(Pop())); return Outcome::Next;
    case 0xA3: Decode_Modrm(); return Bit_Test(0, sz, false);
    case 0xAB: Decode_Modrm(); return Bit_Test(1, sz, false);
    case 0xB3: Decode_Modrm(); return Bit_Test(2, sz, false);
    case 0xBB: Decode_Modrm(); return Bit_Test(3, sz, false);
    case 0xBA:
      Decode_Modrm();
      if (Reg_Field() < 4) return Fault(6);
      // Fields 4-7 are BT, BTS, BTR and BTC in the order of Bit_Test's kinds, so BTR, field 6,
      // becomes kind 2.
      return Bit_Test(Reg_Field() - 4, sz, true);
    case 0xA4:
    case 0xA5:
    case 0xAC:
    case 0xAD: {
      Decode_Modrm();
      const std::uint32_t d = Rd_Ea(sz), s = Get_Reg(sz, Reg_Field());
      // Odd opcodes take the count from CL, even ones from an immediate byte behind the ModRM
      // operand. Opcodes below 0xAC shift left.
      const unsigned count = (op & 1) ? R8(1) : F8();
      Wr_Ea(sz, Shift_Double(op < 0xAC, sz, d, s, count));
      return Outcome::Next;
    }
    case 0xAF: {
      Decode_Modrm();
      const std::uint32_t m = kSizeMask[sz];
      const std::int64_t a = sz == 1 ? std::int16_t(Get_Reg(sz, Reg_Field())) : std::int32_t(Get_Reg(sz, Reg_Field()));
      const std::int64_t b = sz == 1 ? std::int16_t(Rd_Ea(sz)) : std::int32_t(Rd_Ea(sz));
      const std::int64_t p = a * b;
      const std::uint32_t low = std::uint32_t(p) & m;
      // The product was cut short exactly when sign-extending the kept half does not give it back.
      // For words, 300 * 200 = 60000 keeps 0xEA60, which reads back as -5536, so CF and OF are
      // set; 100 * 200 = 20000 survives and leaves both clear.
      const std::int64_t back = sz == 1 ? std::int16_t(low) : std::int32_t(low);
      Set_Reg(sz, Reg_Field(), low);
      flags = (flags & ~(kCF | kOF | kAF)) | (p != back ? kCF | kOF : 0);
      Set_Lazy(Lazy::Szp, sz, 0, 0, low);
      return Outcome::Next;
    }
    case 0xB2:
    case 0xB4:
    case 0xB5: {  // LSS, LFS, LGS
      Decode_Modrm();
      if (ea_reg) return Fault(6);
      const std::uint32_t v = Rd(sz, ea_seg, ea_off, amask);
      // The selector lies behind an offset of 2 or 4 bytes. Both are read before Set_Seg, so
      // loading the segment that addresses the operand cannot redirect the second read.
      const std::uint16_t s = Rd16(ea_seg, (ea_off + (1u << sz)) & amask, amask);
      Set_Reg(sz, Reg_Field(), v);
      Set_Seg(op == 0xB2 ? kSs : op == 0xB4 ? kFs : kGs, s);
      return Outcome::Next;
    }
    case 0xB6:
    case 0xB7:
    case 0xBE:
    case 0xBF: {  // MOVZX, MOVSX
      Decode_Modrm();
      // The source size comes from the opcode alone, and sz applies to the destination. Byte 0x80
      // sign-extends to 0xFFFFFF80, of which a 16-bit register takes 0xFF80.
      const int from = op & 1;
      std::uint32_t v = Rd_Ea(from);
      if (op >= 0xBE) v = from == 0 ? std::uint32_t(std::int32_t(std::int8_t(v))) : std::uint32_t(std::int32_t(std::int16_t(v)));
      Set_Reg(sz, Reg_Field(), v);
      return Outcome::Next;
    }
    case 0xBC:
    case 0xBD: {  // BSF, BSR: a zero source sets ZF and leaves the destination
      Decode_Modrm();
      const std::uint32_t v = Rd_Ea(sz);
      // Flags still pending from an earlier instruction are settled first, so that the ZF written
      // by hand below is the one that lasts.
      Settle();
      if (v == 0) {
        flags |= kZF;
        return Outcome::Next;
      }
      flags &= ~kZF;
      // Neither builtin is defined for zero, which has already returned. Counting from bit 31
      // serves words too: 0x0100 has 23 leading zeros, so BSR gives 8.
      Set_Reg(sz, Reg_Field(), op == 0xBC ? std::uint32_t(__builtin_ctz(v)) : std::uint32_t(31 - __builtin_clz(v)));
      return Outcome::Next;
    }
    case 0xB0:
    case 0xB1: {  // CMPXCHG
      const int s = op == 0xB0 ? 0 : sz;
      Decode_Modrm();
      const std::uint32_t d = Rd_Ea(s), acc = Get_Reg(s, kEax);
      // Called for the flags of accumulator minus destination, as CMP sets them; the result is
      // dropped.
      Alu(7, s, acc, d);
      if (acc == d) {
        Wr_Ea(s, Get_Reg(s, Reg_Field()));
      } else {
        // A failed compare still writes the operand, with its own value, and then hands that value
        // to the accumulator for the next try.
        Wr_Ea(s, d);
        Set_Reg(s, kEax, d);
      }
      return Outcome::Next;
    }
    case 0xC0:
    case 0xC1: {  // XADD
      const int s = op == 0xC0 ? 0 : sz;
      Decode_Modrm();
      const std::uint32_t d = Rd_Ea(s), v = Get_Reg(s, Reg_Field());
      const std::uint32_t sum = Alu(0, s, d, v);
      // The order matters when both operands are the same register: the sum is written last and
      // wins, so a register holding 3 ends as 6.
      Set_Reg(s, Reg_Field(), d);
      Wr_Ea(s, sum);
      return Outcome::Next;
    }
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF:
      r.gpr[op & 7] = __builtin_bswap32(r.gpr[op & 7]);
      return Outcome::Next;
    default: return Fault(6);
  }
}

}  // namespace x86
