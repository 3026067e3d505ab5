// The x87 as a program meets it through the processor: memory operands
// through its segments and addressing modes, FNSTSW AX, the 32-bit
// environment under a 66h prefix, FWAIT, and INT 6 for an encoding a 387
// does not have.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/x86/x86.h"

namespace {

constexpr std::uint32_t kMemory = 0x100000 + 0x10000;
constexpr std::uint16_t kSeg = 0x1000;

struct Machine {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemory, 0);
  int vector = -1;

  std::uint8_t* At(std::uint16_t offset) { return &memory[(std::uint32_t(kSeg) << 4) + offset]; }
  std::uint64_t Le(std::uint16_t offset, int size) {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | At(offset)[i];
    return v;
  }

  // Runs the code at kSeg:0 until HLT or an interrupt; gives AX.
  std::uint16_t Run(const std::vector<std::uint8_t>& code, x86::Stop_Reason expected) {
    std::memcpy(At(0), code.data(), code.size());
    x86::Bus bus;
    bus.context = this;
    bus.interrupt = [](void* context, std::uint8_t v) {
      static_cast<Machine*>(context)->vector = v;
      return x86::Interrupt_Action::Stop;
    };
    x86::Cpu cpu(memory.data(), kMemory, bus);
    cpu.regs.seg[x86::kCs] = cpu.regs.seg[x86::kDs] = cpu.regs.seg[x86::kEs] = cpu.regs.seg[x86::kSs] = kSeg;
    cpu.regs.gpr[x86::kEsp] = 0xFFFE;
    cpu.step_budget = 100;
    EXPECT_EQ(cpu.Run(), expected);
    return static_cast<std::uint16_t>(cpu.regs.gpr[x86::kEax]);
  }
};

TEST(Fpu_Program, ComputesThroughTheProcessor) {
  Machine m;
  const std::vector<std::uint8_t> code = {
      0xBE, 0x80, 0x00,              // mov si, 80h
      0xBB, 0x40, 0x00,              // mov bx, 40h
      0xDB, 0xE3,                    // fninit
      0xDD, 0x06, 0x40, 0x00,        // fld qword [40h]       2.0
      0xD9, 0xFA,                    // fsqrt
      0xDD, 0x5C, 0x08,              // fstp qword [si+8]
      0xDF, 0x06, 0x48, 0x00,        // fild word [48h]       10000
      0xD9, 0xEB,                    // fldpi
      0xDE, 0xC9,                    // fmulp st1, st0
      0xDB, 0x5F, 0x0A,              // fistp dword [bx+0Ah]
      0xD9, 0xE8,                    // fld1
      0xD9, 0xEE,                    // fldz
      0xDE, 0xD9,                    // fcompp                 0 < 1: C0
      0xDF, 0xE0,                    // fnstsw ax
      0x66, 0xD9, 0x36, 0x50, 0x00,  // o32 fnstenv [50h]
      0x9B,                          // fwait
      0xF4,                          // hlt
  };
  const double two = 2.0;
  std::memcpy(m.At(0x40), &two, 8);
  m.At(0x48)[0] = 0x10, m.At(0x48)[1] = 0x27;
  std::memset(m.At(0x50), 0xEE, 32);
  const std::uint16_t ax = m.Run(code, x86::Stop_Reason::Halted);
  EXPECT_EQ(m.Le(0x88, 8), 0x3FF6A09E667F3BCDull);  // sqrt 2
  EXPECT_EQ(m.Le(0x4A, 4), 31416u);                  // 10000 pi
  EXPECT_EQ(ax, 0x0120);                             // C0, PE, TOP 0
  // The 32-bit real-mode environment: the last instruction FCOMPP at
  // 1000:0020, the last operand 1000:004A, both linear.
  const std::uint32_t env[7] = {0x037F, 0x0120, 0xFFFF, 0x0020, 0x1000 | 0x6D9, 0x004A, 0x1000};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(m.Le(static_cast<std::uint16_t>(0x50 + 4 * i), 4), env[i]) << i;
  EXPECT_EQ(m.Le(0x50 + 28, 4), 0xEEEEEEEEu);
}

TEST(Fpu_Program, AnEncodingA387LacksRaisesInvalidOpcode) {
  Machine m;
  m.Run({0xDB, 0xE8}, x86::Stop_Reason::Stopped);  // FUCOMI, from later processors
  EXPECT_EQ(m.vector, 6);
}

}  // namespace
