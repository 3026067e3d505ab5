// The x87's cost per instruction: each one run a million times on a small
// stack, at the default control word and at a rounding and precision of
// its own (which has the host load its control word around each one).
#include <chrono>
#include <cstdio>

#include "machine/x86/fpu.h"

namespace {

struct Step {
  std::uint8_t opcode, modrm;
};

// Runs `steps` `rounds` times from a stack of 1, pi; gives ns per step.
double Time(std::uint16_t control, std::initializer_list<Step> steps, int rounds) {
  x86::Fpu_State f;
  x86::Fpu_Reset(f);
  f.control = control;
  std::uint16_t ax = 0;
  x86::Fpu_Instruction in;
  const auto run = [&](std::uint8_t opcode, std::uint8_t modrm) {
    in.opcode = opcode;
    in.modrm = modrm;
    x86::Fpu_Execute(f, in, nullptr, ax);
  };
  run(0xD9, 0xE8);  // FLD1
  run(0xD9, 0xEB);  // FLDPI
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    for (const Step& s : steps) run(s.opcode, s.modrm);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds * 1e9 / (static_cast<double>(rounds) * static_cast<double>(steps.size()));
}

}  // namespace

int main() {
  constexpr int kRounds = 1000000;
  struct Row {
    const char* name;
    std::initializer_list<Step> steps;
  };
  // Each row leaves the stack as it found it.
  const Row rows[] = {
      {"FADD ST,ST1 / FSUB ST,ST1", {{0xD8, 0xC1}, {0xD8, 0xE1}}},
      {"FMUL ST,ST1 / FDIV ST,ST1", {{0xD8, 0xC9}, {0xD8, 0xF1}}},
      {"FLD ST0 / FSQRT / FSTP ST0", {{0xD9, 0xC0}, {0xD9, 0xFA}, {0xDD, 0xD8}}},
      {"FLD ST0 / FSIN / FSTP ST0", {{0xD9, 0xC0}, {0xD9, 0xFE}, {0xDD, 0xD8}}},
      {"FCOM ST1 / FXCH ST1", {{0xD8, 0xD1}, {0xD9, 0xC9}}},
  };
  std::printf("%-28s %12s %12s\n", "x87 instructions", "037Fh ns", "0A7Fh ns");
  for (const Row& r : rows) {
    std::printf("%-28s %12.1f %12.1f\n", r.name, Time(0x037F, r.steps, kRounds), Time(0x0A7F, r.steps, kRounds));
  }
  return 0;
}
