// The x87 (a 387) beside the processor: the host's 80-bit long double holds
// each register, so results round as the coprocessor's extended format does.
#pragma once
#include <cstdint>

namespace x86 {

// The processor's side of an instruction with a memory operand: byte `index`
// of the operand (the processor applies the segment, the address wrap, the
// A20 line and the ROM).
class Fpu_Memory {
 public:
  virtual std::uint8_t Read(std::uint32_t index) = 0;
  virtual void Write(std::uint32_t index, std::uint8_t value) = 0;

 protected:
  ~Fpu_Memory() = default;
};

struct Fpu_Instruction {
  std::uint8_t opcode = 0;  // D8h-DFh
  std::uint8_t modrm = 0;
  bool operand32 = false;   // 66h in effect: FSTENV, FLDENV, FSAVE, FRSTOR in their 32-bit form
  std::uint16_t cs = 0;     // where the instruction starts, and its operand: FSTENV keeps them
  std::uint32_t ip = 0;
  std::uint16_t operand_seg = 0;
  std::uint32_t operand_offset = 0;
};

enum class Fpu_Result {
  Done,
  Store_Ax,  // FSTSW AX / FNSTSW AX: the word to put in AX is in `ax`
  Invalid,   // an encoding a 387 does not have: the processor raises INT 6
};

// The state is plain data, so the processor can copy and restore it.
struct Fpu_State {
  long double st[8]{};        // physical registers; ST(i) is st[(top + i) & 7]
  std::uint16_t control = 0x037F;
  std::uint16_t status = 0;   // TOP kept in bits 11-13
  std::uint16_t tag = 0xFFFF; // two bits a register: 00 valid, 01 zero, 10 special, 11 empty
  std::uint16_t last_cs = 0, last_ds = 0, last_opcode = 0;
  std::uint32_t last_ip = 0, last_dp = 0;
};

void Fpu_Reset(Fpu_State& f);  // FNINIT
// `memory` is null when modrm names a register (mod 11).
Fpu_Result Fpu_Execute(Fpu_State& f, const Fpu_Instruction& in, Fpu_Memory* memory, std::uint16_t& ax);

}  // namespace x86
