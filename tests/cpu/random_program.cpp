// Left out of what the generator makes, and why:
//   - far CALL, JMP, RET and IRET but within the code segment, and
//     segment loads but of the data segments (a far pointer load is
//     followed by a data segment loaded back): the code segment stays the
//     one only the generator writes, since Unicorn 2.0.1 runs stale code
//     after a store into code it translated; far CALL and JMP through a
//     register (FF /3, FF /5), which crash it;
//   - BOUND, HLT, exceptions and undefined encodings: they end the
//     step in the machine's hooks, which Unicorn does not share (INT n,
//     INT3 and INTO enter their vectors in both: Unicorn's through its
//     hook, as a processor in real mode does);
//   - memory operands that reach past offset FFFFh (Unicorn does not wrap
//     them at the segment's end, nor fault), 32-bit offsets above FFFFh
//     (a 386 faults, Unicorn does not);
//   - results a 386 leaves undefined: BSF/BSR of zero, SHLD/SHRD of a
//     16-bit operand by more than 15; undefined flags are masked instead;
//   - POPF of a random word (it could set TF): only of a word with TF clear.
// Masked: CF and OF after SHL, SHR and SAR of a memory operand by CL and
// after SHLD and SHRD of a memory operand, which Unicorn 2.0.1 leaves clear
// (the register forms, compared in full, share the flag logic).
// The x87, where Unicorn 2.0.1 is not a 387: its exception flags and C1
// are not compared (it does not set them), no signalling NaN is loaded (it
// does not quiet them), pi and the logarithms are loaded only when rounding
// to nearest (it ignores the rounding there), the transcendental
// instructions are left out (it computes them in double precision), and
// so is FXTRACT (its NaNs are not a 387's); FPREM and FSCALE are not made.
#include "random_program.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace random_program {

namespace {

constexpr std::uint32_t kArith = x86::kCF | x86::kPF | x86::kAF | x86::kZF | x86::kSF | x86::kOF;
constexpr std::uint8_t kSegmentPrefix[5] = {0x26, 0x3E, 0x36, 0x64, 0x65};  // ES DS SS FS GS
const char* const kAluName[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
const char* const kShiftName[8] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};

// Where IP may stand: clear of the segment's ends, so no instruction
// wraps past FFFFh.
constexpr std::uint32_t kCodeLow = 0x0100, kCodeHigh = 0xFF00;

}  // namespace

struct Generator::Operand {
  bool memory = false;
  int reg = 0;             // the register of a register operand
  bool addr32 = false;     // 67h
  int prefix = -1;         // a segment override
  std::vector<std::uint8_t> tail;  // ModRM (reg field clear), SIB, displacement
  std::uint32_t linear = 0;
};

Generator::Generator(std::uint64_t seed, Mix mix) : rng_(seed), mix_(mix) {}

std::uint32_t Generator::Interesting(int size) {
  const std::uint32_t mask = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
  const std::uint32_t sign = (mask >> 1) + 1;
  switch (Below(8)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return mask;
    case 3: return sign;
    case 4: return sign - 1;
    case 5: return Below(16);
    default: return Random32() & mask;
  }
}

int Generator::Operand_Size() {
  if (Chance(30)) return 1;
  return mix_ == Mix::I386 && Chance(50) ? 4 : 2;
}

std::uint32_t Generator::Reg_Value(int reg, int size) const {
  if (size == 1) return reg < 4 ? r_->gpr[reg] & 0xFF : (r_->gpr[reg - 4] >> 8) & 0xFF;
  return size == 2 ? r_->gpr[reg] & 0xFFFF : r_->gpr[reg];
}

std::uint32_t Generator::Memory_Value(const Operand& rm, int size) const {
  if (!rm.memory) return Reg_Value(rm.reg, size);
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | memory_[rm.linear + i];
  return v;
}

Generator::Operand Generator::Rm(int size, bool memory_allowed) {
  Operand o;
  if (!memory_allowed || Chance(40)) {
    o.reg = int(Below(8));
    o.tail = {std::uint8_t(0xC0 | o.reg)};
    return o;
  }
  o.memory = true;
  // The highest offset an operand may start at: the operand and a margin
  // (a POP to memory addressed by SP) below FFFFh.
  const std::uint32_t top = 0x10000 - std::uint32_t(size) - 8;
  bool stack_default = false;
  std::uint32_t ea = 0;
  if (mix_ == Mix::I386 && Chance(40)) {
    o.addr32 = true;
    bool done = false;
    for (int attempt = 0; attempt < 6 && !done; ++attempt) {
      const int base = int(Below(8)), index = int(Below(8)), scale = int(Below(4));
      const std::int32_t disp8 = std::int8_t(Below(256));
      switch (Below(3)) {
        case 0:  // [base + disp8]
          ea = r_->gpr[base] + std::uint32_t(disp8);
          if (base == 4) o.tail = {0x44, 0x24, std::uint8_t(disp8)};  // ESP needs a SIB
          else o.tail = {std::uint8_t(0x40 | base), std::uint8_t(disp8)};
          stack_default = base == 4 || base == 5;
          break;
        case 1:  // [base + index*scale + disp8]
          if (index == 4) continue;
          ea = r_->gpr[base] + (r_->gpr[index] << scale) + std::uint32_t(disp8);
          o.tail = {0x44, std::uint8_t(scale << 6 | index << 3 | base), std::uint8_t(disp8)};
          stack_default = base == 4 || base == 5;
          break;
        default: {  // [base + disp32], the displacement aimed at a valid offset
          const std::uint32_t disp = Below(top) - r_->gpr[base];
          ea = r_->gpr[base] + disp;
          if (base == 4) o.tail = {0x84, 0x24};
          else o.tail = {std::uint8_t(0x80 | base)};
          for (int i = 0; i < 4; ++i) o.tail.push_back(std::uint8_t(disp >> (8 * i)));
          stack_default = base == 4 || base == 5;
        }
      }
      done = ea <= top;
    }
    if (!done) {  // [disp32]
      ea = Below(top);
      o.tail = {0x05};
      for (int i = 0; i < 4; ++i) o.tail.push_back(std::uint8_t(ea >> (8 * i)));
      stack_default = false;
    }
  } else {
    const int rm = int(Below(8));
    static const int kBase[8][2] = {{3, 6}, {3, 7}, {5, 6}, {5, 7}, {6, -1}, {7, -1}, {5, -1}, {3, -1}};
    std::uint32_t base = 0;
    for (int reg : kBase[rm])
      if (reg >= 0) base += r_->gpr[reg] & 0xFFFF;
    base &= 0xFFFF;
    stack_default = rm == 2 || rm == 3 || rm == 6;
    const std::int32_t disp8 = std::int8_t(Below(256));
    if (rm != 6 && base <= top && Chance(30)) {
      ea = base;
      o.tail = {std::uint8_t(rm)};
    } else if (((base + std::uint32_t(disp8)) & 0xFFFF) <= top && Chance(50)) {
      ea = (base + std::uint32_t(disp8)) & 0xFFFF;
      o.tail = {std::uint8_t(0x40 | rm), std::uint8_t(disp8)};
    } else if (Chance(15)) {  // [disp16]
      ea = Below(top);
      o.tail = {0x06, std::uint8_t(ea), std::uint8_t(ea >> 8)};
      stack_default = false;
    } else {
      ea = Below(top);
      const std::uint32_t disp = (ea - base) & 0xFFFF;
      o.tail = {std::uint8_t(0x80 | rm), std::uint8_t(disp), std::uint8_t(disp >> 8)};
    }
  }
  int segment = stack_default ? x86::kSs : x86::kDs;
  if (Chance(25)) {
    const int choice = int(Below(mix_ == Mix::I386 ? 5 : 3));
    o.prefix = kSegmentPrefix[choice];
    static const int kSegment[5] = {x86::kEs, x86::kDs, x86::kSs, x86::kFs, x86::kGs};
    segment = kSegment[choice];
  }
  o.linear = (std::uint32_t(r_->seg[segment]) << 4) + ea;
  return o;
}

void Generator::Put(Instruction& in, int size, const Operand& rm, std::initializer_list<std::uint8_t> opcode,
                    int reg) {
  // The prefixes in any order, now and then a segment override given
  // twice or a REP that the instruction ignores (not before 0Fh, where
  // F2h and F3h select other instructions on later processors). Not with
  // 32-bit addressing, whose longest forms would pass the 15 bytes past
  // which a 386 faults.
  std::vector<std::uint8_t> prefixes;
  if (size == 4) prefixes.push_back(0x66);
  if (rm.addr32) prefixes.push_back(0x67);
  if (rm.prefix >= 0) {
    prefixes.push_back(std::uint8_t(rm.prefix));
    if (!rm.addr32 && Chance(5)) prefixes.push_back(std::uint8_t(rm.prefix));
  }
  if (!rm.addr32 && *opcode.begin() != 0x0F && Chance(3)) prefixes.push_back(Chance(50) ? 0xF2 : 0xF3);
  std::shuffle(prefixes.begin(), prefixes.end(), rng_);
  in.bytes.insert(in.bytes.end(), prefixes.begin(), prefixes.end());
  in.bytes.insert(in.bytes.end(), opcode);
  in.bytes.push_back(std::uint8_t(rm.tail[0] | reg << 3));
  in.bytes.insert(in.bytes.end(), rm.tail.begin() + 1, rm.tail.end());
}

namespace {
void Immediate(Instruction& in, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) in.bytes.push_back(std::uint8_t(value >> (8 * i)));
}
std::string Size_Name(int size) { return size == 1 ? "8" : size == 2 ? "16" : "32"; }
}  // namespace

Instruction Generator::Set_Register(int reg, std::uint32_t value, bool wide) {
  Instruction in;
  if (wide) in.bytes.push_back(0x66);
  in.bytes.push_back(std::uint8_t(0xB8 + reg));
  Immediate(in, value, wide ? 4 : 2);
  in.text = "mov r" + std::string(wide ? "32" : "16") + ", imm (set-up)";
  return in;
}

bool Generator::Stack_Ok(unsigned room) const {
  const std::uint32_t sp = r_->gpr[x86::kEsp] & 0xFFFF;
  return sp >= room + 0x10 && sp <= 0xFF00;
}

Instruction Generator::Next(const x86::Registers& r, const std::uint8_t* memory) {
  r_ = &r;
  memory_ = memory;
  if (!pending_.empty()) {
    Instruction in = pending_.front();
    pending_.pop_front();
    return in;
  }
  if (r.eip < kCodeLow || r.eip > kCodeHigh) {
    Instruction in;
    const std::uint32_t target = kCodeLow + Below(0xE000);
    in.bytes = {0xE9};
    Immediate(in, target - (r.eip + 3), 2);
    in.text = "jmp near (back into the code area)";
    return in;
  }
  return Pick();
}

Instruction Generator::Pick() {
  struct Weighted {
    unsigned weight;
    Instruction (Generator::*make)();
  };
  static const Weighted kDos16[] = {
      {25, &Generator::Alu},   {20, &Generator::Mov},      {6, &Generator::Inc_Dec_Neg_Not},
      {8, &Generator::Shift},  {3, &Generator::Multiply},  {3, &Generator::Divide},
      {10, &Generator::Stack}, {10, &Generator::Jump},     {5, &Generator::Call_Ret},
      {5, &Generator::Simple}, {5, &Generator::String}};
  static const Weighted kI386[] = {
      {15, &Generator::Alu},         {10, &Generator::Mov},      {4, &Generator::Inc_Dec_Neg_Not},
      {6, &Generator::Shift},        {3, &Generator::Multiply},  {3, &Generator::Divide},
      {6, &Generator::Stack},        {6, &Generator::Jump},      {3, &Generator::Call_Ret},
      {4, &Generator::Simple},       {4, &Generator::String},    {10, &Generator::Movzx_Setcc},
      {8, &Generator::Bit_Test},     {8, &Generator::Double_Shift}, {5, &Generator::Bit_Scan},
      {4, &Generator::Exchange_486}};
  static const Weighted kStrings[] = {
      {70, &Generator::String}, {10, &Generator::Alu}, {10, &Generator::Mov}, {10, &Generator::Simple}};
  static const Weighted kX87[] = {{60, &Generator::X87},   {12, &Generator::Alu},  {12, &Generator::Mov},
                                  {6, &Generator::Simple}, {5, &Generator::Stack}, {5, &Generator::Jump}};
  const Weighted* table = kDos16;
  std::size_t n = std::size(kDos16);
  if (mix_ == Mix::I386) table = kI386, n = std::size(kI386);
  if (mix_ == Mix::X87 && fpu_depth_ < 0) return X87();  // FNINIT first
  if (mix_ == Mix::Strings) table = kStrings, n = std::size(kStrings);
  if (mix_ == Mix::X87) table = kX87, n = std::size(kX87);
  unsigned total = 0;
  for (std::size_t i = 0; i < n; ++i) total += table[i].weight;
  unsigned pick = Below(total);
  for (std::size_t i = 0; i < n; ++i) {
    if (pick < table[i].weight) return (this->*table[i].make)();
    pick -= table[i].weight;
  }
  return Simple();
}

Instruction Generator::Alu() {
  Instruction in;
  const int op = int(Below(8)), size = Operand_Size();
  const bool logic = op == 1 || op == 4 || op == 6;
  const std::uint8_t w = size == 1 ? 0 : 1;
  const int form = int(Below(5));
  const int imm_size = size == 1 ? 1 : size;
  switch (form) {
    case 0: Put(in, size, Rm(size), {std::uint8_t(op * 8 + w)}, int(Below(8))); in.text = " r/m, r"; break;
    case 1: Put(in, size, Rm(size), {std::uint8_t(op * 8 + 2 + w)}, int(Below(8))); in.text = " r, r/m"; break;
    case 2:
      if (size != 1 && Chance(50)) {
        Put(in, size, Rm(size), {0x83}, op);
        Immediate(in, Interesting(1), 1);
        in.text = " r/m, imm8";
      } else {
        Put(in, size, Rm(size), {std::uint8_t(0x80 + w)}, op);
        Immediate(in, Interesting(imm_size), imm_size);
        in.text = " r/m, imm";
      }
      break;
    case 3:
      if (size == 4) in.bytes.push_back(0x66);
      in.bytes.push_back(std::uint8_t(op * 8 + 4 + w));
      Immediate(in, Interesting(imm_size), imm_size);
      in.text = " acc, imm";
      break;
    default: {  // TEST
      const int which = int(Below(3));
      if (which == 0) {
        Put(in, size, Rm(size), {std::uint8_t(0x84 + w)}, int(Below(8)));
      } else if (which == 1) {
        Put(in, size, Rm(size), {std::uint8_t(0xF6 + w)}, 0);
        Immediate(in, Interesting(imm_size), imm_size);
      } else {
        if (size == 4) in.bytes.push_back(0x66);
        in.bytes.push_back(std::uint8_t(0xA8 + w));
        Immediate(in, Interesting(imm_size), imm_size);
      }
      in.text = "test" + Size_Name(size);
      in.undefined_flags = x86::kAF;
      return in;
    }
  }
  in.text = kAluName[op] + Size_Name(size) + in.text;
  if (logic) in.undefined_flags = x86::kAF;
  return in;
}

Instruction Generator::Inc_Dec_Neg_Not() {
  Instruction in;
  const int size = Operand_Size();
  const int which = int(Below(3));
  if (which == 0 && size != 1) {
    if (size == 4) in.bytes.push_back(0x66);
    in.bytes.push_back(std::uint8_t(0x40 + Below(16)));
    in.text = "inc/dec r" + Size_Name(size);
  } else if (which == 1) {
    Put(in, size, Rm(size), {std::uint8_t(size == 1 ? 0xFE : 0xFF)}, int(Below(2)));
    in.text = "inc/dec r/m" + Size_Name(size);
  } else {
    Put(in, size, Rm(size), {std::uint8_t(size == 1 ? 0xF6 : 0xF7)}, int(2 + Below(2)));
    in.text = "not/neg r/m" + Size_Name(size);
  }
  return in;
}

Instruction Generator::Mov() {
  Instruction in;
  const int size = Operand_Size();
  const std::uint8_t w = size == 1 ? 0 : 1;
  switch (Below(11)) {
    case 0: case 1:
      Put(in, size, Rm(size), {std::uint8_t(0x88 + w)}, int(Below(8)));
      in.text = "mov r/m, r";
      break;
    case 10: {
      // LES, LDS, LSS (and LFS, LGS) of the random far pointer in memory,
      // then the segment register set back to a data segment through AX
      // before anything addresses through it.
      static const int kSreg[5] = {x86::kEs, x86::kDs, x86::kSs, x86::kFs, x86::kGs};
      const int which = int(Below(mix_ == Mix::I386 ? 5 : 2));
      Operand rm;
      do rm = Rm(size == 4 ? 6 : 4);
      while (!rm.memory);
      const int wide = size == 4 ? 4 : 2;
      if (which < 2) Put(in, wide, rm, {std::uint8_t(which == 0 ? 0xC4 : 0xC5)}, int(Below(8)));
      else Put(in, wide, rm, {0x0F, std::uint8_t(which == 2 ? 0xB2 : which == 3 ? 0xB4 : 0xB5)}, int(Below(8)));
      in.text = "les/lds/lss/lfs/lgs";
      pending_.push_back(Set_Register(x86::kEax, kDataSegments[Below(5)], false));
      Instruction back;
      back.bytes = {0x8E, std::uint8_t(0xC0 | kSreg[which] << 3)};
      back.text = "mov sreg, ax (the data segment back)";
      pending_.push_back(back);
      break;
    }
    case 2: case 3:
      Put(in, size, Rm(size), {std::uint8_t(0x8A + w)}, int(Below(8)));
      in.text = "mov r, r/m";
      break;
    case 4:
      if (size == 4) in.bytes.push_back(0x66);
      in.bytes.push_back(std::uint8_t((size == 1 ? 0xB0 : 0xB8) + Below(8)));
      Immediate(in, Interesting(size), size);
      in.text = "mov r, imm";
      break;
    case 5:
      Put(in, size, Rm(size), {std::uint8_t(0xC6 + w)}, 0);
      Immediate(in, Interesting(size), size);
      in.text = "mov r/m, imm";
      break;
    case 6: {  // MOV acc, [moffs] and back, with a 16-bit offset
      const std::uint32_t offset = Below(0x10000 - 16);
      if (size == 4) in.bytes.push_back(0x66);
      in.bytes.push_back(std::uint8_t(0xA0 + Below(2) * 2 + w));
      Immediate(in, offset, 2);
      in.text = "mov acc, moffs / moffs, acc";
      break;
    }
    case 7: {
      Operand rm = Rm(2, true);
      if (!rm.memory) rm = Rm(2, true);
      if (!rm.memory) {  // LEA needs memory: XCHG instead
        Put(in, size, rm, {std::uint8_t(0x86 + w)}, int(Below(8)));
        in.text = "xchg r/m, r";
        break;
      }
      Put(in, size == 1 ? 2 : size, rm, {0x8D}, int(Below(8)));
      in.text = "lea";
      break;
    }
    case 8:
      if (Chance(50)) {
        Put(in, size, Rm(size), {std::uint8_t(0x86 + w)}, int(Below(8)));
        in.text = "xchg r/m, r";
      } else {
        if (size == 4) in.bytes.push_back(0x66);
        in.bytes.push_back(std::uint8_t(0x90 + Below(8)));
        in.text = "xchg acc, r";
      }
      break;
    default:
      if (Chance(50)) {  // MOV r/m16, Sreg
        Put(in, 2, Rm(2), {0x8C}, int(Below(mix_ == Mix::I386 ? 6 : 4)));
        in.text = "mov r/m16, sreg";
      } else {  // a data segment into ES, DS, FS or GS through AX
        const int seg = mix_ == Mix::I386 ? int(Below(4)) : int(Below(2));
        static const int kSreg[4] = {x86::kEs, x86::kDs, x86::kFs, x86::kGs};
        in = Set_Register(x86::kEax, kDataSegments[Below(5)], false);
        Instruction load;
        load.bytes = {0x8E, std::uint8_t(0xC0 | kSreg[seg] << 3)};
        load.text = "mov sreg, ax";
        pending_.push_back(load);
      }
  }
  return in;
}

Instruction Generator::Shift() {
  Instruction in;
  const int size = Operand_Size();
  int op = int(Below(8));
  if (op == 6) op = 4;  // SAL's second encoding is not a 386 instruction
  const std::uint8_t w = size == 1 ? 0 : 1;
  unsigned count;
  bool unicorn_loses_flags = false;
  const Operand rm = Rm(size);
  switch (Below(3)) {
    case 0:
      Put(in, size, rm, {std::uint8_t(0xD0 + w)}, op);
      count = 1;
      break;
    case 1:
      Put(in, size, rm, {std::uint8_t(0xD2 + w)}, op);
      count = r_->gpr[x86::kEcx] & 0xFF;
      unicorn_loses_flags = rm.memory && op >= 4;
      break;
    default:
      Put(in, size, rm, {std::uint8_t(0xC0 + w)}, op);
      count = Chance(80) ? Below(32) : Below(256);
      Immediate(in, count, 1);
  }
  in.text = kShiftName[op] + Size_Name(size) + " by " + std::to_string(count);
  count &= 31;
  if (count == 0) return in;
  if (unicorn_loses_flags) in.undefined_flags |= x86::kCF | x86::kOF;
  const unsigned width = unsigned(size) * 8;
  if (count != 1) in.undefined_flags |= x86::kOF;
  if (op >= 4) {
    in.undefined_flags |= x86::kAF;
    if (op != 7 && count >= width) in.undefined_flags |= x86::kCF;
  }
  return in;
}

Instruction Generator::Multiply() {
  Instruction in;
  const int size = Operand_Size();
  const std::uint8_t w = size == 1 ? 0 : 1;
  in.undefined_flags = x86::kSF | x86::kZF | x86::kAF | x86::kPF;
  const int which = int(Below(mix_ == Mix::I386 ? 4 : 3));
  if (which == 0 || size == 1) {
    Put(in, size, Rm(size), {std::uint8_t(0xF6 + w)}, int(4 + Below(2)));
    in.text = "mul/imul r/m" + Size_Name(size);
  } else if (which == 1) {
    Put(in, size, Rm(size), {0x6B}, int(Below(8)));
    Immediate(in, Interesting(1), 1);
    in.text = "imul r, r/m, imm8";
  } else if (which == 2) {
    Put(in, size, Rm(size), {0x69}, int(Below(8)));
    Immediate(in, Interesting(size), size);
    in.text = "imul r, r/m, imm";
  } else {
    Put(in, size, Rm(size), {0x0F, 0xAF}, int(Below(8)));
    in.text = "imul r, r/m";
  }
  return in;
}

Instruction Generator::Divide() {
  if (Chance(15)) {  // AAM, AAD with a divisor that is not zero
    Instruction in;
    in.bytes = {std::uint8_t(Chance(50) ? 0xD4 : 0xD5), std::uint8_t(1 + Below(255))};
    in.text = "aam/aad";
    in.undefined_flags = x86::kOF | x86::kAF | x86::kCF;
    return in;
  }
  const int size = Operand_Size();
  const std::uint8_t w = size == 1 ? 0 : 1;
  const bool is_signed = Chance(50);
  const int bits = size * 8;
  // The dividend: AX, DX:AX or EDX:EAX.
  const auto dividend = [&]() -> std::int64_t {
    if (size == 1) return is_signed ? std::int16_t(r_->gpr[0]) : std::int64_t(r_->gpr[0] & 0xFFFF);
    if (size == 2) {
      const std::uint32_t v = (r_->gpr[2] & 0xFFFF) << 16 | (r_->gpr[0] & 0xFFFF);
      return is_signed ? std::int64_t(std::int32_t(v)) : std::int64_t(v);
    }
    const std::uint64_t v = std::uint64_t(r_->gpr[2]) << 32 | r_->gpr[0];
    return is_signed ? std::int64_t(v) : std::int64_t(v);  // unsigned 64-bit values checked below
  };
  for (int attempt = 0; attempt < 4; ++attempt) {
    const Operand rm = Rm(size);
    const std::uint32_t raw = Memory_Value(rm, size);
    if (raw == 0) continue;
    bool fits;
    if (is_signed) {
      const std::int64_t divisor = size == 1 ? std::int8_t(raw) : size == 2 ? std::int16_t(raw) : std::int32_t(raw);
      const std::int64_t n = dividend();
      if (size == 4 && n == INT64_MIN && divisor == -1) continue;
      const std::int64_t q = n / divisor;
      fits = q >= -(std::int64_t(1) << (bits - 1)) && q < (std::int64_t(1) << (bits - 1));
    } else {
      const std::uint64_t n = size == 4 ? (std::uint64_t(r_->gpr[2]) << 32 | r_->gpr[0]) : std::uint64_t(dividend());
      fits = n / raw < (std::uint64_t(1) << bits);
    }
    if (!fits) continue;
    Instruction in;
    Put(in, size, rm, {std::uint8_t(0xF6 + w)}, is_signed ? 7 : 6);
    in.text = std::string(is_signed ? "idiv" : "div") + " r/m" + Size_Name(size);
    in.undefined_flags = kArith;
    return in;
  }
  // None fitted: clear the dividend's top half (DX, EDX or AH), so the next
  // division is likelier to.
  if (size == 1) {
    Instruction in;
    in.bytes = {0xB4, 0x00};
    in.text = "mov ah, 0 (set-up)";
    return in;
  }
  return Set_Register(x86::kEdx, 0, size == 4);
}

Instruction Generator::Stack() {
  if (!Stack_Ok(0x100)) return Set_Register(x86::kEsp, 0x1000 + 2 * Below(0x7000), false);
  Instruction in;
  const bool wide = mix_ == Mix::I386 && Chance(40);
  if (wide) in.bytes.push_back(0x66);
  switch (Below(12)) {
    case 0: case 1: in.bytes.push_back(std::uint8_t(0x50 + Below(8))); in.text = "push r"; break;
    case 2: case 3: in.bytes.push_back(std::uint8_t(0x58 + Below(8))); in.text = "pop r"; break;
    case 4:
      if (Chance(50)) {
        in.bytes.push_back(0x6A);
        Immediate(in, Interesting(1), 1);
      } else {
        in.bytes.push_back(0x68);
        Immediate(in, Interesting(wide ? 4 : 2), wide ? 4 : 2);
      }
      in.text = "push imm";
      break;
    case 5: {
      in.bytes.clear();
      Put(in, wide ? 4 : 2, Rm(wide ? 4 : 2), {0xFF}, 6);
      in.text = "push r/m";
      break;
    }
    case 6: {
      in.bytes.clear();
      Put(in, wide ? 4 : 2, Rm(wide ? 4 : 2), {0x8F}, 0);
      in.text = "pop r/m";
      break;
    }
    case 7: {  // PUSH Sreg, then POP into ES or DS (or FS, GS): a data segment
      in.bytes.clear();
      static const std::uint8_t kPush[] = {0x06, 0x1E, 0x16};
      in.bytes.push_back(kPush[Below(3)]);
      in.text = "push sreg";
      Instruction pop;
      if (mix_ == Mix::I386 && Chance(50)) pop.bytes = {0x0F, std::uint8_t(Chance(50) ? 0xA1 : 0xA9)};
      else pop.bytes = {std::uint8_t(Chance(50) ? 0x07 : 0x1F)};
      pop.text = "pop sreg";
      pending_.push_back(pop);
      break;
    }
    case 8:
      in.bytes.push_back(0x9C);
      in.text = "pushf";
      if (Chance(50)) {  // and POPF of a word with TF clear
        Instruction push, popf;
        push.bytes = {0x68};
        Immediate(push, Random32() & 0x0ED5, 2);
        push.text = "push imm (flags)";
        popf.bytes = {0x9D};
        popf.text = "popf";
        pending_.push_back(push);
        pending_.push_back(popf);
      }
      break;
    case 9: in.bytes.push_back(std::uint8_t(0x60 + Below(2))); in.text = "pusha/popa"; break;
    case 10: {  // ENTER n, 0
      in.bytes.push_back(0xC8);
      Immediate(in, Below(0x80), 2);
      in.bytes.push_back(0);
      in.text = "enter";
      break;
    }
    default: {  // LEAVE, with BP where a stack may be
      const std::uint32_t bp = r_->gpr[x86::kEbp] & 0xFFFF;
      if (bp < 0x200 || bp > 0xFF00) return Set_Register(x86::kEbp, 0x1000 + 2 * Below(0x7000), false);
      in.bytes.push_back(0xC9);
      in.text = "leave";
    }
  }
  return in;
}

Instruction Generator::Jump() {
  Instruction in;
  const std::uint32_t ip = r_->eip;
  // A displacement to a target inside the code area, from the end of an
  // instruction of `length` bytes.
  const auto rel8 = [&](unsigned length) {
    for (;;) {
      const std::int32_t d = std::int8_t(Below(256));
      const std::uint32_t target = ip + length + std::uint32_t(d);
      if (target >= kCodeLow && target <= kCodeHigh) return std::uint8_t(d);
    }
  };
  const auto rel16 = [&](unsigned length) {
    const std::uint32_t target = kCodeLow + Below(kCodeHigh - kCodeLow);
    return (target - (ip + length)) & 0xFFFF;
  };
  switch (Below(10)) {
    case 0: case 1: case 2: case 3:
      in.bytes = {std::uint8_t(0x70 + Below(16))};
      in.bytes.push_back(rel8(2));
      in.text = "jcc short";
      break;
    case 4:
      if (mix_ == Mix::I386) {
        in.bytes = {0x0F, std::uint8_t(0x80 + Below(16))};
        Immediate(in, rel16(4), 2);
        in.text = "jcc near";
        break;
      }
      [[fallthrough]];
    case 5:
      in.bytes = {0xEB};
      in.bytes.push_back(rel8(2));
      in.text = "jmp short";
      break;
    case 6:
      in.bytes = {0xE9};
      Immediate(in, rel16(3), 2);
      in.text = "jmp near";
      break;
    case 7: case 8:
      in.bytes = {std::uint8_t(0xE0 + Below(4))};  // LOOPNE, LOOPE, LOOP, JCXZ
      in.bytes.push_back(rel8(2));
      in.text = "loop/jcxz";
      break;
    default: {  // JMP r16, to a register set to a target first
      int reg = int(Below(7));
      if (reg >= x86::kEsp) ++reg;
      const std::uint32_t value = r_->gpr[reg] & 0xFFFF;
      if (value < kCodeLow || value > kCodeHigh) return Set_Register(reg, kCodeLow + Below(0xE000), false);
      in.bytes = {0xFF, std::uint8_t(0xE0 | reg)};
      in.text = "jmp r16";
    }
  }
  return in;
}

Instruction Generator::Call_Ret() {
  if (!Stack_Ok(0x100)) return Set_Register(x86::kEsp, 0x1000 + 2 * Below(0x7000), false);
  Instruction in;
  const std::uint32_t ip = r_->eip;
  const auto target = [&] { return kCodeLow + Below(kCodeHigh - kCodeLow); };
  switch (Below(6)) {
    case 4: {  // far, within the code segment: CALL or JMP ptr16:16, or through a pointer in memory
      const bool call = Chance(60);
      if (Chance(50)) {
        in.bytes = {std::uint8_t(call ? 0x9A : 0xEA)};
        Immediate(in, target(), 2);
        Immediate(in, kCodeSegment, 2);
        in.text = call ? "call far ptr16:16" : "jmp far ptr16:16";
        return in;
      }
      // The pointer written first, at a DS offset of its own.
      const std::uint32_t offset = Below(0xFF00);
      Instruction far;
      far.bytes = {0xFF, std::uint8_t(call ? 0x1E : 0x2E), std::uint8_t(offset), std::uint8_t(offset >> 8)};
      far.text = call ? "call far [m16:16]" : "jmp far [m16:16]";
      const std::uint32_t words[2] = {target(), kCodeSegment};
      for (int i = 0; i < 2; ++i) {
        Instruction set;
        set.bytes = {0xC7, 0x06, std::uint8_t(offset + 2 * i), std::uint8_t((offset + 2 * i) >> 8)};
        Immediate(set, words[i], 2);
        set.text = "mov word [m], imm (set-up)";
        if (i == 0) in = set;
        else pending_.push_back(set);
      }
      pending_.push_back(far);
      return in;
    }
    case 5: {  // RETF or IRET to an address pushed for it (and flags, for IRET)
      const bool iret = Chance(40);
      if (iret) {
        in.bytes = {0x9C};
        in.text = "pushf (for iret)";
      } else {
        in.bytes = {0x0E};
        in.text = "push cs (for retf)";
      }
      if (iret) {
        Instruction cs;
        cs.bytes = {0x0E};
        cs.text = "push cs (for iret)";
        pending_.push_back(cs);
      }
      Instruction back, ret;
      back.bytes = {0x68};
      Immediate(back, target(), 2);
      back.text = "push imm (return address)";
      if (iret) {
        ret.bytes = {0xCF};
      } else if (Chance(50)) {
        ret.bytes = {0xCB};
      } else {
        ret.bytes = {0xCA, 0, 0};
      }
      ret.text = iret ? "iret" : "retf";
      pending_.push_back(back);
      pending_.push_back(ret);
      return in;
    }
    case 0: {
      const std::uint32_t target = kCodeLow + Below(kCodeHigh - kCodeLow);
      in.bytes = {0xE8};
      Immediate(in, target - (ip + 3), 2);
      in.text = "call near";
      return in;
    }
    case 1: {
      int reg = int(Below(7));
      if (reg >= x86::kEsp) ++reg;
      const std::uint32_t value = r_->gpr[reg] & 0xFFFF;
      if (value < kCodeLow || value > kCodeHigh) return Set_Register(reg, kCodeLow + Below(0xE000), false);
      in.bytes = {0xFF, std::uint8_t(0xD0 | reg)};
      in.text = "call r16";
      return in;
    }
    default: {
      // RET to the word on the stack, or to a word pushed for it first.
      const std::uint32_t top = (std::uint32_t(r_->seg[x86::kSs]) << 4) + (r_->gpr[x86::kEsp] & 0xFFFF);
      const std::uint32_t back = memory_[top] | memory_[top + 1] << 8;
      Instruction ret;
      if (Chance(50)) {
        ret.bytes = {0xC3};
      } else {
        ret.bytes = {0xC2};
        Immediate(ret, 2 * Below(8), 2);
      }
      ret.text = "ret";
      if (back >= kCodeLow && back <= kCodeHigh) return ret;
      in.bytes = {0x68};
      Immediate(in, kCodeLow + Below(0xE000), 2);
      in.text = "push imm (return address)";
      pending_.push_back(ret);
      return in;
    }
  }
}

Instruction Generator::Simple() {
  Instruction in;
  static const std::uint8_t kOne[] = {0x98, 0x99, 0x9F, 0x9E, 0xF8, 0xF9, 0xF5, 0xFC, 0xFD, 0x90, 0xFA, 0xFB};
  switch (Below(5)) {
    case 0: case 1:
      if (mix_ == Mix::I386 && Chance(30)) in.bytes.push_back(0x66);  // CWDE, CDQ and the rest as they are
      in.bytes.push_back(kOne[Below(std::size(kOne))]);
      in.text = "cbw/cwd/lahf/sahf/clc/stc/cmc/cld/std/nop/cli/sti";
      break;
    case 2: {
      static const std::uint8_t kAdjust[] = {0x27, 0x2F, 0x37, 0x3F};
      const std::uint8_t op = kAdjust[Below(4)];
      in.bytes = {op};
      in.text = "daa/das/aaa/aas";
      in.undefined_flags = op < 0x30 ? x86::kOF : x86::kOF | x86::kSF | x86::kZF | x86::kPF;
      break;
    }
    case 3:
      if (Chance(30)) {  // IN and OUT, by an immediate port or DX
        const int size = Operand_Size();
        const std::uint8_t w = size == 1 ? 0 : 1;
        if (size == 4) in.bytes.push_back(0x66);
        const bool out = Chance(50), by_dx = Chance(50);
        in.bytes.push_back(std::uint8_t((by_dx ? 0xEC : 0xE4) + (out ? 2 : 0) + w));
        if (!by_dx) in.bytes.push_back(std::uint8_t(Below(256)));
        in.text = out ? "out" : "in";
        break;
      }
      if (Chance(40) && Stack_Ok(0x100)) {  // INT n, INT3, INTO: into a handler in the code segment
        const unsigned which = Below(4);
        if (which == 0) {
          in.bytes = {0xCC};
          in.vector = 3;
        } else if (which == 1) {
          in.bytes = {0xCE};
          in.vector = 4;
        } else {
          // Not INT 6: Unicorn 2.0.1 takes it for an invalid opcode and stops.
          do in.vector = int(Below(256));
          while (in.vector == 6);
          in.bytes = {0xCD, std::uint8_t(in.vector)};
        }
        in.text = "int n / int3 / into";
        break;
      }
      [[fallthrough]];
    default: {  // XLAT with BX where the table fits
      const std::uint32_t bx = r_->gpr[x86::kEbx] & 0xFFFF;
      if (bx > 0xFE00) return Set_Register(x86::kEbx, Below(0xFE00), false);
      if (Chance(25)) in.bytes.push_back(kSegmentPrefix[Below(mix_ == Mix::I386 ? 5 : 3)]);
      in.bytes.push_back(0xD7);
      in.text = "xlat";
    }
  }
  return in;
}

Instruction Generator::String() {
  const int size = Operand_Size();
  // MOVS STOS LODS SCAS CMPS INS OUTS
  static const std::uint8_t kOps[] = {0xA4, 0xAA, 0xAC, 0xAE, 0xA6, 0x6C, 0x6E};
  const std::uint8_t op = kOps[Below(std::size(kOps))];
  const int rep = int(Below(3));  // none, F3, F2
  Instruction in;
  static const char* const kNames[] = {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"};
  in.text = kNames[std::find(std::begin(kOps), std::end(kOps), op) - std::begin(kOps)] +
            Size_Name(size) + (rep == 1 ? " rep" : rep == 2 ? " repne" : "");
  if (size == 4) in.bytes.push_back(0x66);
  if (rep) in.bytes.push_back(rep == 1 ? 0xF3 : 0xF2);
  in.rep_string = rep != 0;
  const bool reads_si = op == 0xA4 || op == 0xAC || op == 0xA6 || op == 0x6E, uses_di = op != 0xAC && op != 0x6E;
  if (reads_si && Chance(25)) in.bytes.push_back(kSegmentPrefix[Below(mix_ == Mix::I386 ? 5 : 3)]);
  in.bytes.push_back(std::uint8_t(op + (size == 1 ? 0 : 1)));

  // Set-ups first where the count or an index does not fit: the count kept
  // small, the strings clear of the segment's ends.
  std::vector<Instruction> setup;
  std::uint32_t count = rep ? r_->gpr[x86::kEcx] & 0xFFFF : 1;
  if (rep && count > 0x80) {
    count = Below(0x40);
    setup.push_back(Set_Register(x86::kEcx, count, false));
  }
  const std::uint32_t span = std::max<std::uint32_t>(count, 1) * unsigned(size);
  const bool down = r_->eflags & x86::kDF;
  const auto fits = [&](std::uint32_t offset) {
    return down ? offset >= span + 8 && offset <= 0xFFF0 : offset + span + 8 <= 0x10000;
  };
  const auto start = [&]() { return down ? span + 16 + Below(0xFFE0 - span - 16) : Below(0xFFE0 - span); };
  if (reads_si && !fits(r_->gpr[x86::kEsi] & 0xFFFF)) setup.push_back(Set_Register(x86::kEsi, start(), false));
  if (uses_di && !fits(r_->gpr[x86::kEdi] & 0xFFFF)) setup.push_back(Set_Register(x86::kEdi, start(), false));
  if (setup.empty()) return in;
  for (std::size_t i = 1; i < setup.size(); ++i) pending_.push_back(setup[i]);
  pending_.push_back(in);
  return setup[0];
}

Instruction Generator::Movzx_Setcc() {
  Instruction in;
  if (Chance(30)) {
    Put(in, 1, Rm(1), {0x0F, std::uint8_t(0x90 + Below(16))}, 0);
    in.text = "setcc";
    return in;
  }
  const int size = Chance(50) ? 4 : 2;
  const bool word_source = size == 4 && Chance(50);
  const std::uint8_t op = std::uint8_t((Chance(50) ? 0xB6 : 0xBE) + (word_source ? 1 : 0));
  const Operand rm = Rm(word_source ? 2 : 1);
  if (size == 4) in.bytes.push_back(0x66);
  Put(in, 2, rm, {0x0F, op}, int(Below(8)));
  in.text = "movzx/movsx";
  return in;
}

Instruction Generator::Bit_Test() {
  Instruction in;
  const int size = Chance(50) ? 4 : 2;
  const int op = int(Below(4));  // BT BTS BTR BTC
  if (Chance(50)) {
    Put(in, size, Rm(size, false), {0x0F, std::uint8_t(0xA3 + op * 8)}, int(Below(8)));
    in.text = "bt* r, r";
  } else {
    Put(in, size, Rm(size), {0x0F, 0xBA}, 4 + op);
    Immediate(in, Below(256), 1);
    in.text = "bt* r/m, imm8";
  }
  in.undefined_flags = x86::kOF | x86::kSF | x86::kAF | x86::kPF;
  return in;
}

Instruction Generator::Double_Shift() {
  Instruction in;
  const int size = Chance(50) ? 4 : 2;
  const bool left = Chance(50), by_cl = Chance(50);
  unsigned count;
  const Operand rm = Rm(size);
  if (by_cl) {
    count = r_->gpr[x86::kEcx] & 31;
    if (size == 2 && count > 15) {
      in.bytes = {0xB1, std::uint8_t(Below(16))};
      in.text = "mov cl, imm (set-up)";
      return in;
    }
    Put(in, size, rm, {0x0F, std::uint8_t(left ? 0xA5 : 0xAD)}, int(Below(8)));
  } else {
    count = size == 2 ? Below(16) : Below(32);
    Put(in, size, rm, {0x0F, std::uint8_t(left ? 0xA4 : 0xAC)}, int(Below(8)));
    Immediate(in, count, 1);
  }
  in.text = std::string(left ? "shld" : "shrd") + Size_Name(size) + " by " + std::to_string(count);
  if (count != 0) in.undefined_flags = x86::kAF | (count != 1 ? x86::kOF : 0) | (rm.memory ? x86::kCF | x86::kOF : 0);
  return in;
}

// The 486's CMPXCHG, XADD and BSWAP, which DOS programs of its time use.
Instruction Generator::Exchange_486() {
  Instruction in;
  const int size = Operand_Size();
  const std::uint8_t w = size == 1 ? 0 : 1;
  switch (Below(3)) {
    case 0:
      Put(in, size, Rm(size), {0x0F, std::uint8_t(0xB0 + w)}, int(Below(8)));
      in.text = "cmpxchg";
      break;
    case 1:
      Put(in, size, Rm(size), {0x0F, std::uint8_t(0xC0 + w)}, int(Below(8)));
      in.text = "xadd";
      break;
    default:  // 32-bit only: BSWAP of a 16-bit register is undefined
      in.bytes = {0x66, 0x0F, std::uint8_t(0xC8 + Below(8))};
      in.text = "bswap";
  }
  return in;
}

Instruction Generator::Bit_Scan() {
  const int size = Chance(50) ? 4 : 2;
  const Operand rm = Rm(size);
  if (Memory_Value(rm, size) == 0) return Bit_Test();
  Instruction in;
  Put(in, size, rm, {0x0F, std::uint8_t(Chance(50) ? 0xBC : 0xBD)}, int(Below(8)));
  in.text = "bsf/bsr";
  in.undefined_flags = x86::kCF | x86::kOF | x86::kSF | x86::kAF | x86::kPF;
  return in;
}

namespace {
// A signalling NaN in memory: a 387 loads it quieted (and raises IE),
// Unicorn 2.0.1 as it is, so none is given to either.
bool Signalling_Nan(const std::uint8_t* p, bool wide) {
  if (!wide) {
    const std::uint32_t v = std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24;
    return (v & 0x7F800000) == 0x7F800000 && (v & 0x007FFFFF) != 0 && !(v & 0x00400000);
  }
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return (v & 0x7FF0000000000000) == 0x7FF0000000000000 && (v & 0x000FFFFFFFFFFFFF) != 0 &&
         !(v & 0x0008000000000000);
}
}  // namespace

// The x87: its stack depth followed here, so no instruction overflows or
// underflows it; memory operands random (a NaN, an infinity or a denormal
// now and then), the control word's rounding varied, its exceptions masked.
Instruction Generator::X87() {
  Instruction in;
  if (fpu_depth_ < 0) {
    in.bytes = {0xDB, 0xE3};
    in.text = "fninit";
    fpu_depth_ = 0;
    fpu_rounding_ = 0;
    fpu_codes_defined_ = true;
    return in;
  }
  const auto memory = [&](int size) {
    Operand rm;
    do rm = Rm(size);
    while (!rm.memory);
    return rm;
  };
  const auto reg = [&](std::uint8_t opcode, std::uint8_t base, int i) {
    in.bytes = {opcode, std::uint8_t(base + i)};
  };
  const int depth = fpu_depth_;
  unsigned pick = Below(100);
  if (depth == 0) pick = Below(30);
  if (depth == 8) pick = 30 + Below(20);
  const int i = int(Below(std::max(depth, 1)));  // an ST(i) that holds a value
  bool codes = false;
  if (pick < 30) {  // loads
    ++fpu_depth_;
    if (pick < 10) {
      const bool wide = Chance(50);
      const Operand rm = memory(wide ? 8 : 4);
      if (Signalling_Nan(memory_ + rm.linear, wide)) {
        in.bytes = {0xD9, 0xE8};
        in.text = "fld1 (for a signalling NaN)";
        return in;
      }
      Put(in, 2, rm, {std::uint8_t(wide ? 0xDD : 0xD9)}, 0);
      in.text = wide ? "fld m64" : "fld m32";
    } else if (pick < 18) {
      static const std::pair<std::uint8_t, int> kForms[] = {{0xDF, 0}, {0xDB, 0}, {0xDF, 5}};
      const auto [op, r] = kForms[Below(3)];
      Put(in, 2, memory(op == 0xDF && r == 5 ? 8 : 4), {op}, r);
      in.text = "fild";
    } else if (pick < 24 || depth == 0) {
      // Unicorn 2.0.1 rounds pi, the logarithms and log2(10) to nearest
      // whatever the control word says: under another rounding only the
      // exact ones, 1 and 0.
      static const std::uint8_t kExact[] = {0xE8, 0xEE};
      in.bytes = {0xD9, fpu_rounding_ == 0 ? std::uint8_t(0xE8 + Below(7)) : kExact[Below(2)]};
      in.text = "fld constant";
    } else {
      reg(0xD9, 0xC0, i);
      in.text = "fld st(i)";
    }
  } else if (pick < 50) {  // stores
    const unsigned form = pick - 30;
    if (form < 6) {
      static const std::pair<std::uint8_t, int> kForms[] = {{0xD9, 4}, {0xDD, 8}, {0xDB, 10}};
      const auto [op, size] = kForms[Below(3)];
      Put(in, 2, memory(size), {op}, op == 0xDB ? 7 : 3);
      in.text = "fstp m" + std::to_string(size * 8);
      --fpu_depth_;
    } else if (form < 10) {
      static const std::pair<std::uint8_t, int> kForms[] = {{0xDF, 3}, {0xDB, 3}, {0xDF, 7}};
      const auto [op, r] = kForms[Below(3)];
      Put(in, 2, memory(r == 7 ? 8 : op == 0xDF ? 2 : 4), {op}, r);
      in.text = "fistp";
      --fpu_depth_;
    } else if (form < 14) {
      const bool wide = Chance(50);
      Put(in, 2, memory(wide ? 8 : 4), {std::uint8_t(wide ? 0xDD : 0xD9)}, 2);
      in.text = "fst";
    } else if (form < 16) {
      const bool word = Chance(50);
      Put(in, 2, memory(word ? 2 : 4), {std::uint8_t(word ? 0xDF : 0xDB)}, 2);
      in.text = "fist";
    } else if (form < 18) {
      const bool pop = Chance(50);
      reg(0xDD, pop ? 0xD8 : 0xD0, i);
      in.text = pop ? "fstp st(i)" : "fst st(i)";
      if (pop) --fpu_depth_;
    } else {
      in.bytes = {0xDF, 0xE0};
      in.text = "fstsw ax";
      // Compared: TOP, and C0, C2 and C3 after a compare or an examination
      // (undefined after the rest). Not: the exception flags, their summary
      // and C1, which reports rounding on a 387: Unicorn 2.0.1 does not set
      // them.
      in.undefined_eax = 0x80FF | 0x0200 | (fpu_codes_defined_ ? 0 : 0x4500);
    }
    return in;
  } else if (pick < 80) {
    return X87_Arithmetic();
  } else if (pick < 90) {  // compares
    codes = true;
    switch (Below(6)) {
      case 0: {
        const bool wide = Chance(50), pop = Chance(30);
        Operand rm;
        do rm = memory(wide ? 8 : 4);
        while (Signalling_Nan(memory_ + rm.linear, wide));
        Put(in, 2, rm, {std::uint8_t(wide ? 0xDC : 0xD8)}, pop ? 3 : 2);
        in.text = "fcom m";
        if (pop) --fpu_depth_;
        break;
      }
      case 1: reg(0xD8, 0xD0, i); in.text = "fcom st(i)"; break;
      case 2: reg(0xDD, 0xE0, i); in.text = "fucom st(i)"; break;
      case 3:
        if (depth >= 2) {
          in.bytes = Chance(50) ? std::vector<std::uint8_t>{0xDE, 0xD9} : std::vector<std::uint8_t>{0xDA, 0xE9};
          in.text = "fcompp/fucompp";
          fpu_depth_ -= 2;
          break;
        }
        [[fallthrough]];
      case 4: in.bytes = {0xD9, 0xE4}; in.text = "ftst"; break;
      default: in.bytes = {0xD9, 0xE5}; in.text = "fxam";
    }
  } else {  // one operand, and the control word
    switch (Below(6)) {
      case 0: in.bytes = {0xD9, 0xE0}; in.text = "fchs"; break;
      case 1: in.bytes = {0xD9, 0xE1}; in.text = "fabs"; break;
      case 2: in.bytes = {0xD9, 0xFA}; in.text = "fsqrt"; break;
      case 3: in.bytes = {0xD9, 0xFC}; in.text = "frndint"; break;
      case 4: reg(0xD9, 0xC8, i); in.text = "fxch"; break;
      default: {  // the word written first, then FLDCW: all exceptions masked, 64-bit precision
        const Operand rm = memory(2);
        fpu_rounding_ = int(Below(4));
        const std::uint16_t cw = std::uint16_t(0x037F | fpu_rounding_ << 10);
        Put(in, 2, rm, {0xC7}, 0);
        Immediate(in, cw, 2);
        in.text = "mov word [m], control word (set-up)";
        Instruction load;
        Put(load, 2, rm, {0xD9}, 5);
        load.text = "fldcw";
        pending_.push_back(load);
        return in;
      }
    }
  }
  fpu_codes_defined_ = codes;
  return in;
}

Instruction Generator::X87_Arithmetic() {
  Instruction in;
  static const int kOps[] = {0, 1, 4, 5, 6, 7};  // FADD FMUL FSUB FSUBR FDIV FDIVR
  const int op = kOps[Below(6)];
  const int depth = fpu_depth_;
  const int i = int(Below(depth));
  switch (Below(4)) {
    case 0: {  // ST(0) op m32/m64 real
      const bool wide = Chance(50);
      Operand rm;
      do rm = Rm(wide ? 8 : 4);
      while (!rm.memory || Signalling_Nan(memory_ + rm.linear, wide));
      Put(in, 2, rm, {std::uint8_t(wide ? 0xDC : 0xD8)}, op);
      in.text = "farith m real";
      break;
    }
    case 1: {  // ST(0) op m16/m32 integer
      const bool word = Chance(50);
      Operand rm;
      do rm = Rm(word ? 2 : 4);
      while (!rm.memory);
      Put(in, 2, rm, {std::uint8_t(word ? 0xDE : 0xDA)}, op);
      in.text = "fiarith m int";
      break;
    }
    case 2:  // ST(0) = ST(0) op ST(i), or ST(i) = ST(i) op ST(0)
      in.bytes = {std::uint8_t(Chance(50) ? 0xD8 : 0xDC), std::uint8_t(0xC0 + op * 8 + i)};
      in.text = "farith st, st(i)";
      break;
    default:  // ST(i) = ST(i) op ST(0) and pop
      if (depth < 2) return X87();
      in.bytes = {0xDE, std::uint8_t(0xC0 + op * 8 + 1 + Below(depth - 1))};
      in.text = "farithp st(i), st";
      --fpu_depth_;
  }
  fpu_codes_defined_ = false;
  return in;
}

}  // namespace random_program
