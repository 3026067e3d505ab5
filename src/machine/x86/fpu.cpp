// The x87's decoder: each D8h-DFh encoding to its operation, the register
// stack, the tags and the exception flags.
#include "machine/x86/fpu.h"

#include "machine/x86/fpu_internal.h"

namespace x86 {
namespace fpu {

// Sorts a value by the fields of the 80-bit format, whose mantissa has an explicit integer bit at
// bit 63. Exponent 0 is settled first, because zeros and ordinary denormals have that bit clear
// and would otherwise come out as unsupported.
Kind Classify(long double v) {
  const Extended e = Bits_Of(v);
  const bool integer_bit = (e.mantissa >> 63) != 0;
  if (e.Exponent() == 0) return e.mantissa == 0 ? Kind::Zero : Kind::Denormal;
  if (!integer_bit) return Kind::Unsupported;
  if (e.Exponent() == 0x7FFF) {
    // Shifting out the integer bit leaves the fraction. Mantissa 0x8000000000000000 gives 0, an
    // infinity; 0xC000000000000000 does not, and its bit 62 makes it a quiet NaN.
    const std::uint64_t fraction = e.mantissa << 1;
    if (fraction == 0) return Kind::Infinity;
    return (e.mantissa >> 62) & 1 ? Kind::Quiet_Nan : Kind::Signaling_Nan;
  }
  return Kind::Normal;
}

// Denormals, infinities, NaNs and unsupported patterns share the special tag. kTagEmpty is never
// returned, since being empty belongs to the register and not to a value.
int Tag_For(long double v) {
  switch (Classify(v)) {
    case Kind::Normal: return kTagValid;
    case Kind::Zero: return kTagZero;
    default: return kTagSpecial;
  }
}

// Records the exceptions and returns true if the control word masks each one raised now, so that
// the caller may go on with a default result. On false the caller must leave its operands alone.
// kSF has no mask of its own and does not affect the answer.
bool Raise(Fpu_State& f, std::uint16_t bits) {
  bits &= kExceptions | kSF;
  f.status |= bits;
  const bool masked = (bits & kExceptions & ~f.control) == 0;
  if (!masked) f.status |= kES | kB;
  return masked;
}

// Works out the summary bits from all the recorded exceptions, where Raise looks only at new ones.
// It can also clear them, so it suits a change of the control or status word.
void Update_Summary(Fpu_State& f) {
  if (f.status & kExceptions & ~f.control) {
    f.status |= kES | kB;
  } else {
    f.status &= static_cast<std::uint16_t>(~(kES | kB));
  }
}

// Stack faults are invalid operations with kSF added, and C1 tells them apart: 0 for an empty
// register read, 1 in Overflow for a push onto a full one.
bool Underflow(Fpu_State& f) {
  Set_C1(f, false);
  return Raise(f, kIE | kSF);
}

bool Overflow(Fpu_State& f) {
  Set_C1(f, true);
  return Raise(f, kIE | kSF);
}

// The new top is the register below, wrapping from 0 to 7, and it must be empty. A masked overflow
// still pushes, with the indefinite in place of v; an unmasked one returns false with top and
// registers unchanged. C1 is not cleared on success, so that is up to the caller.
bool Push(Fpu_State& f, long double v) {
  const int p = (Top(f) - 1) & 7;
  if (Physical_Tag(f, p) != kTagEmpty) {
    if (!Overflow(f)) return false;
    v = Indefinite();
  }
  Set_Top(f, p);
  Set_St(f, 0, v);
  return true;
}

// Goes from the highest address down, so the lowest byte ends up lowest: 34 12 in memory reads as
// 0x1234. At most 8 bytes fit the result.
std::uint64_t Read_Le(Fpu_Memory& m, std::uint32_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | m.Read(at + static_cast<std::uint32_t>(i));
  return v;
}

// Stores the low byte first; whatever part of value lies above the given count of bytes is
// dropped.
void Write_Le(Fpu_Memory& m, std::uint32_t at, int bytes, std::uint64_t value) {
  for (int i = 0; i < bytes; ++i) {
    m.Write(at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(value));
    value >>= 8;
  }
}

namespace {

// FXCH ST(i): an empty one of the two becomes the indefinite first, when
// the underflow is masked.
void Exchange(Fpu_State& f, int i) {
  if (Empty(f, 0) || Empty(f, i)) {
    if (!Underflow(f)) return;
    if (Empty(f, 0)) Set_St(f, 0, Indefinite());
    if (Empty(f, i)) Set_St(f, i, Indefinite());
  } else {
    Set_C1(f, false);
  }
  const long double a = St(f, 0), b = St(f, i);
  Set_St(f, 0, b);
  Set_St(f, i, a);
}

// FST/FSTP ST(i).
void Store_Register(Fpu_State& f, int i, bool pop) {
  if (Empty(f, 0)) {
    if (!Underflow(f)) return;
    Set_St(f, i, Indefinite());
  } else {
    Set_C1(f, false);
    Set_St(f, i, St(f, 0));
  }
  // Reached after a store or a masked underflow, but not after an unmasked one, which keeps the
  // stack as it was. FSTP ST(0) copies the top onto itself, so all it does is discard it.
  if (pop) Pop(f);
}

void Load_Register(Fpu_State& f, int i) {
  if (Empty(f, i)) {
    // The empty source is found first: the indefinite goes on top whatever
    // ST7 held.
    if (!Underflow(f)) return;
    Push_Over(f, Indefinite());
    return;
  }
  // Read before the push, which moves the top and makes ST(i) into ST(i+1). C1 is cleared before
  // it too, so that an overflow inside Push can leave it set.
  const long double v = St(f, i);
  Set_C1(f, false);
  Push(f, v);
}

// The instructions that leave the last instruction and operand pointers as
// they were: those that only move the coprocessor's own state about.
bool Is_Control(const Fpu_Instruction& in) {
  const bool memory = (in.modrm >> 6) != 3;
  const int reg = (in.modrm >> 3) & 7;
  switch (in.opcode) {
    // The environment and control word loads and stores. FNSTENV has to find the pointers of the
    // instruction before it, not its own.
    case 0xD9: return memory && reg >= 4;
    case 0xDB: return !memory && in.modrm >= 0xE0 && in.modrm <= 0xE4;
    case 0xDD: return memory && reg >= 4;
    case 0xDF: return !memory && in.modrm == 0xE0;
    default: return false;
  }
}

// Runs the encodings whose ModRM names a register. Invalid is returned before any state is
// touched; a stack fault or another exception still counts as Done and shows only in the status
// word.
Fpu_Result Register_Form(Fpu_State& f, std::uint8_t opcode, std::uint8_t modrm, std::uint16_t& ax) {
  const int reg = (modrm >> 3) & 7, i = modrm & 7;
  switch (opcode) {
    case 0xD8:
      // Fields 2 and 3 compare and keep no result. The last argument is the number of pops: 0 for
      // FCOM, 1 for FCOMP, 2 for FCOMPP. The one before it is true for the unordered FUCOM forms.
      if (reg == 2 || reg == 3) {
        Compare_Registers(f, i, false, reg == 3 ? 1 : 0);
      } else {
        Arithmetic_Registers(f, reg, i, true, false);
      }
      return Fpu_Result::Done;
    case 0xD9:
      if (reg == 0) { Load_Register(f, i); return Fpu_Result::Done; }
      if (reg == 1) { Exchange(f, i); return Fpu_Result::Done; }
      if (modrm == 0xD0) return Fpu_Result::Done;  // FNOP
      if (reg == 2) return Fpu_Result::Invalid;
      if (reg == 3) { Store_Register(f, i, true); return Fpu_Result::Done; }  // as FSTP
      switch (modrm) {
        case 0xE2: case 0xE3: case 0xE6: case 0xE7: case 0xEF: return Fpu_Result::Invalid;
        case 0xE4: Test(f); return Fpu_Result::Done;
        case 0xE5: Examine(f); return Fpu_Result::Done;
        case 0xF6: Set_Top(f, Top(f) - 1); Set_C1(f, false); return Fpu_Result::Done;  // FDECSTP
        case 0xF7: Set_Top(f, Top(f) + 1); Set_C1(f, false); return Fpu_Result::Done;  // FINCSTP
        default: break;
      }
      // E8-EE become constants 0-6; EF has been refused above.
      if (modrm >= 0xE8 && modrm <= 0xEE) { Load_Constant(f, modrm - 0xE8); return Fpu_Result::Done; }
      if (modrm == 0xE0 || modrm == 0xE1 || modrm == 0xF4 || modrm == 0xF5 || modrm == 0xF8 ||
          modrm == 0xFA || modrm == 0xFC || modrm == 0xFD) {
        Unary(f, modrm);
      } else {
        // What remains here is F0-F3, F9, FB, FE and FF.
        Transcendental(f, modrm);
      }
      return Fpu_Result::Done;
    case 0xDA:
      if (modrm == 0xE9) { Compare_Registers(f, 1, true, 2); return Fpu_Result::Done; }  // FUCOMPP
      return Fpu_Result::Invalid;
    case 0xDB:
      switch (modrm) {
        case 0xE0: case 0xE1: case 0xE4: return Fpu_Result::Done;  // FENI, FDISI, FSETPM: nothing on a 387
        // FNCLEX drops the summary bits along with their causes, so the two stay in step. The
        // condition codes and the top are kept.
        case 0xE2: f.status &= static_cast<std::uint16_t>(~(kExceptions | kSF | kES | kB)); return Fpu_Result::Done;
        case 0xE3: Fpu_Reset(f); return Fpu_Result::Done;
        default: return Fpu_Result::Invalid;
      }
    case 0xDC:
      if (reg == 2 || reg == 3) {  // aliases of FCOM and FCOMP
        Compare_Registers(f, i, false, reg == 3 ? 1 : 0);
      } else {
        // Unlike D8, the result goes to ST(i) and not to ST(0).
        Arithmetic_Registers(f, reg, i, false, false);
      }
      return Fpu_Result::Done;
    case 0xDD:
      switch (reg) {
        case 0:  // FFREE
          Set_Physical_Tag(f, Physical(f, i), kTagEmpty);
          Set_C1(f, false);
          return Fpu_Result::Done;
        case 1: Exchange(f, i); return Fpu_Result::Done;
        case 2: Store_Register(f, i, false); return Fpu_Result::Done;
        case 3: Store_Register(f, i, true); return Fpu_Result::Done;
        case 4: Compare_Registers(f, i, true, 0); return Fpu_Result::Done;
        case 5: Compare_Registers(f, i, true, 1); return Fpu_Result::Done;
        default: return Fpu_Result::Invalid;
      }
    case 0xDE:
      if (reg == 2) { Compare_Registers(f, i, false, 1); return Fpu_Result::Done; }  // alias of FCOMP
      if (reg == 3) {
        if (i != 1) return Fpu_Result::Invalid;
        Compare_Registers(f, 1, false, 2);  // FCOMPP
        return Fpu_Result::Done;
      }
      Arithmetic_Registers(f, reg, i, false, true);
      return Fpu_Result::Done;
    case 0xDF:
      switch (reg) {
        case 0:  // FFREEP
          // The register is found and freed before the pop, which would renumber it.
          Set_Physical_Tag(f, Physical(f, i), kTagEmpty);
          Pop(f);
          Set_C1(f, false);
          return Fpu_Result::Done;
        case 1: Exchange(f, i); return Fpu_Result::Done;
        case 2: case 3: Store_Register(f, i, true); return Fpu_Result::Done;
        case 4:
          if (modrm != 0xE0) return Fpu_Result::Invalid;
          // The status word leaves through ax, and Store_Ax in place of Done tells the caller that
          // it is there.
          ax = f.status;
          return Fpu_Result::Store_Ax;
        default: return Fpu_Result::Invalid;
      }
    default: return Fpu_Result::Invalid;
  }
}

}  // namespace
}  // namespace fpu

// The state after FNINIT: all exceptions masked, extended precision, rounding to nearest, top at 0
// and every register tagged empty. The register contents are not cleared; the tags alone make them
// count as empty.
void Fpu_Reset(Fpu_State& f) {
  f.control = 0x037F;
  f.status = 0;
  f.tag = 0xFFFF;
  f.last_cs = f.last_ds = f.last_opcode = 0;
  f.last_ip = f.last_dp = 0;
}

// Entry point for one instruction already split into opcode, ModRM and operand address. A memory
// form without a memory object is refused before any state changes, so memory may be null for
// register forms.
Fpu_Result Fpu_Execute(Fpu_State& f, const Fpu_Instruction& in, Fpu_Memory* memory, std::uint16_t& ax) {
  using namespace fpu;
  if (in.opcode < 0xD8 || in.opcode > 0xDF) return Fpu_Result::Invalid;
  const bool register_form = (in.modrm >> 6) == 3;
  if (!register_form && memory == nullptr) return Fpu_Result::Invalid;
  // Remembered before the instruction runs: FNSTENV after an instruction
  // that raised an exception names that instruction.
  const std::uint16_t old_cs = f.last_cs, old_opcode = f.last_opcode, old_ds = f.last_ds;
  const std::uint32_t old_ip = f.last_ip, old_dp = f.last_dp;
  if (!Is_Control(in)) {
    f.last_cs = in.cs;
    f.last_ip = in.ip;
    // The low 3 bits of the opcode go above the ModRM, 11 bits in all: D9 C1 is kept as 0x1C1. A
    // register form leaves the last operand pointer alone.
    f.last_opcode = static_cast<std::uint16_t>(((in.opcode & 7) << 8) | in.modrm);
    if (!register_form) {
      f.last_ds = in.operand_seg;
      f.last_dp = in.operand_offset;
    }
  }
  const Fpu_Result r = register_form ? Register_Form(f, in.opcode, in.modrm, ax) : Load_Store(f, in, *memory);
  // An encoding that turns out not to exist must not count as the last instruction, so the
  // pointers set above are put back.
  if (r == Fpu_Result::Invalid) {
    f.last_cs = old_cs, f.last_ip = old_ip, f.last_opcode = old_opcode;
    f.last_ds = old_ds, f.last_dp = old_dp;
  }
  return r;
}

}  // namespace x86
