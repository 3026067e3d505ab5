// What the machine relies on when a DOS program does something a 386 in
// real mode refuses: the exception it raises and where IP stands (at the
// instruction, its prefixes included), with memory untouched. The machine
// ends such a program with a line ("Invalid opcode at", "Memory fault"),
// so a wrong vector or a write that went through would show as a program
// that runs on, or as memory written where no program may write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/x86/x86.h"

namespace {

constexpr std::uint32_t kMemory = 0x100000 + 0x10000;
constexpr std::uint16_t kCodeSeg = 0x1000;

struct Run_Result {
  int vector = -1;  // the interrupt the processor asked about, -1 for none
  std::uint32_t ip = 0;
};

struct Case {
  const char* what;
  std::vector<std::uint8_t> code;
  int vector;        // raised at the start of the last instruction of `code`
  std::uint32_t ip;  // where IP stands when it is raised
};

TEST(Machine_Faults, EachRaisesItsExceptionAtTheInstruction) {
  const Case cases[] = {
      {"CALL FAR with a register operand (FF D8)", {0xFF, 0xD8}, 6, 0},
      {"CALL FAR with a register operand (FF DC)", {0xFF, 0xDC}, 6, 0},
      {"JMP FAR with a register operand (FF E8)", {0xFF, 0xE8}, 6, 0},
      {"JMP FAR with a register operand (FF EC)", {0xFF, 0xEC}, 6, 0},
      {"LES with a register operand", {0xC4, 0xC0}, 6, 0},
      // mov ebx, 200000h / mov byte [ebx], 1: the offset is beyond the
      // segment's 64 KiB, a general protection fault in real mode.
      {"a 32-bit offset beyond 64 KiB", {0x66, 0xBB, 0x00, 0x00, 0x20, 0x00, 0x67, 0xC6, 0x03, 0x01}, 0x0D, 6},
      // mov esi, 10000h / lodsb with a 32-bit address size
      {"a 32-bit string offset beyond 64 KiB", {0x66, 0xBE, 0x00, 0x00, 0x01, 0x00, 0x67, 0xAC}, 0x0D, 6},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> memory(kMemory, 0);
    const std::vector<std::uint8_t> clean = memory;
    std::memcpy(&memory[std::uint32_t(kCodeSeg) << 4], c.code.data(), c.code.size());
    Run_Result result;
    x86::Bus bus;
    bus.context = &result;
    bus.interrupt = [](void* context, std::uint8_t vector) {
      auto* r = static_cast<Run_Result*>(context);
      r->vector = vector;
      return x86::Interrupt_Action::Stop;
    };
    x86::Cpu cpu(memory.data(), kMemory, bus);
    cpu.Set_A20(false);
    cpu.regs.seg[x86::kCs] = cpu.regs.seg[x86::kDs] = cpu.regs.seg[x86::kEs] = cpu.regs.seg[x86::kSs] = kCodeSeg;
    cpu.regs.gpr[x86::kEsp] = 0xFFFE;
    cpu.regs.eip = 0;
    cpu.step_budget = 10;
    cpu.Run();
    EXPECT_EQ(result.vector, c.vector) << c.what;
    EXPECT_EQ(cpu.regs.eip, c.ip) << c.what;
    // Nothing but the code itself was written.
    std::memset(&memory[std::uint32_t(kCodeSeg) << 4], 0, c.code.size());
    EXPECT_TRUE(memory == clean) << c.what << ": memory written";
  }
}

}  // namespace
