// Random instructions for comparing two processors: each one made for the
// state the processors are in when it is about to run (its registers and
// memory), so that it is valid there: memory operands inside the data
// segments and clear of their ends, divisions that do not fault, string
// instructions with a small count, a stack pointer clear of the segment's
// ends. Weighted to what DOS programs run.
//
// Left out: what Unicorn 2.0.1 does not run right, what ends the step
// elsewhere than in the comparison and what is random by nature (see the
// .cpp), so a difference is a fault of one processor.
#pragma once
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "machine/x86/x86.h"

namespace random_program {

// Where the comparison keeps its code and data: code in one segment that
// only the generator writes, data in five others. Every interrupt vector
// points into the code segment.
constexpr std::uint16_t kCodeSegment = 0x1000;
constexpr std::uint16_t kDataSegments[5] = {0x2000, 0x3000, 0x4000, 0x5000, 0x6000};  // ES DS SS FS GS

enum class Mix {
  Dos16,    // the 8086/186 set as DOS programs use it
  I386,     // the 386's real-mode additions: 66h/67h, MOVZX, SETcc, BT*, SHLD ... (and the 486's exchanges)
  Strings,  // string instructions, REP and not
  X87,      // the 387's loads, stores, arithmetic and compares, among integer instructions
};

struct Instruction {
  std::vector<std::uint8_t> bytes;
  std::uint32_t undefined_flags = 0;  // flags this instruction leaves undefined here
  std::uint32_t undefined_eax = 0;    // bits of EAX likewise (FSTSW AX: condition codes left undefined)
  bool rep_string = false;            // a string instruction with REP: stepped to its end
  int vector = -1;                    // the interrupt it enters (INT n, INT3, INTO), -1 for none
  std::string text;                   // what it is, for a failure message
};

class Generator {
 public:
  Generator(std::uint64_t seed, Mix mix);
  // The instruction to run next, from `r` over `memory` (linear, the
  // processors' shared image).
  Instruction Next(const x86::Registers& r, const std::uint8_t* memory);

 private:
  struct Operand;
  std::mt19937_64 rng_;
  Mix mix_;
  std::deque<Instruction> pending_;  // the rest of a sequence begun (set-up, then its instruction)
  const x86::Registers* r_ = nullptr;
  const std::uint8_t* memory_ = nullptr;

  unsigned Below(unsigned n) { return unsigned(rng_() % n); }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  std::uint32_t Random32() { return std::uint32_t(rng_()); }
  std::uint32_t Interesting(int size);

  Instruction Pick();
  Instruction Alu();
  Instruction Inc_Dec_Neg_Not();
  Instruction Mov();
  Instruction Shift();
  Instruction Multiply();
  Instruction Divide();
  Instruction Stack();
  Instruction Jump();
  Instruction Call_Ret();
  Instruction Simple();
  Instruction String();
  Instruction Movzx_Setcc();
  Instruction Bit_Test();
  Instruction Double_Shift();
  Instruction Bit_Scan();
  Instruction Exchange_486();
  Instruction X87();
  Instruction X87_Arithmetic();

  int fpu_depth_ = -1;           // registers on the x87's stack; -1 before its first FNINIT
  bool fpu_codes_defined_ = true;  // C0-C3 as the last x87 instruction defines them
  int fpu_rounding_ = 0;           // the control word's rounding field

  int Operand_Size();  // 1, 2 or 4, 4 (66h) only in the 386 mix
  Operand Rm(int size, bool memory_allowed = true);
  void Put(Instruction& in, int size, const Operand& rm, std::initializer_list<std::uint8_t> opcode, int reg);
  std::uint32_t Reg_Value(int reg, int size) const;
  std::uint32_t Memory_Value(const Operand& rm, int size) const;
  Instruction Set_Register(int reg, std::uint32_t value, bool wide);
  bool Stack_Ok(unsigned room) const;
};

}  // namespace random_program
