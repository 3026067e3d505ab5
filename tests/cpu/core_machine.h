// A bare processor for the core's own tests: 1 MiB and 64 KiB of memory,
// code at 1000:0000 with every segment there and the stack at its top, and
// a record of each interrupt the processor asked about (vector and IP).
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "machine/x86/x86.h"

struct Core_Machine {
  static constexpr std::uint32_t kMemory = 0x100000 + 0x10000;
  static constexpr std::uint16_t kSeg = 0x1000;

  struct Asked {
    int vector;
    std::uint32_t ip;
  };

  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemory);
  std::vector<Asked> asked;
  // What the interrupt hook answers; Stop unless a test says otherwise.
  std::function<x86::Interrupt_Action(std::uint8_t)> answer = [](std::uint8_t) { return x86::Interrupt_Action::Stop; };
  std::unique_ptr<x86::Cpu> cpu;

  explicit Core_Machine(x86::Bus bus = {}) {
    bus.interrupt = [](void* self, std::uint8_t vector) {
      auto* m = static_cast<Core_Machine*>(self);
      m->asked.push_back({vector, m->cpu->regs.eip});
      return m->answer(vector);
    };
    if (!bus.context) bus.context = this;
    cpu = std::make_unique<x86::Cpu>(memory.data(), kMemory, bus);
    for (auto& s : cpu->regs.seg) s = kSeg;
    cpu->regs.gpr[x86::kEsp] = 0xFFFE;
  }

  // The code at 1000:0000, IP there.
  void Load(const std::vector<std::uint8_t>& code) {
    std::memcpy(&memory[std::uint32_t(kSeg) << 4], code.data(), code.size());
    cpu->regs.eip = 0;
  }

  // Runs until HLT or the hook's Stop, at most `budget` instructions.
  x86::Stop_Reason Run(std::uint64_t budget = 100000) {
    cpu->step_budget = budget;
    const x86::Stop_Reason why = cpu->Run();
    cpu->step_budget = 0;
    return why;
  }
};
