// Our processor beside Unicorn on random programs: one instruction at a
// time in both, from the same registers and memory, then every register,
// the flags the instruction defines and the memory compared. Each
// instruction is made for the state it runs in (random_program.h), so a
// difference is a fault of one of the two.
//
// TOLVANE_CPU_COMPARE sets how many instructions the four mixes run
// together (100,000 by default; the long run is 1,000,000), and
// TOLVANE_CPU_SEED the seed (a failure names it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "random_program.h"
#include "unicorn_reference.h"
#include "hex_bytes.h"

namespace {

using random_program::Mix;

constexpr std::uint32_t kMemory = 0x100000 + 0x10000;
constexpr std::uint32_t kComparedFlags = x86::kCF | x86::kPF | x86::kAF | x86::kZF | x86::kSF | x86::kTF |
                                         x86::kIF | x86::kDF | x86::kOF;
const char* const kGprName[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kSegName[6] = {"es", "cs", "ss", "ds", "fs", "gs"};

std::uint64_t Env_Number(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 0) : otherwise;
}

struct Ours {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemory);
  int expected = -1;  // the vector the instruction enters, -1 for none
  int raised = -1;    // any other interrupt our processor asked for
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;
  x86::Cpu cpu{memory.data(), kMemory, Bus()};

  x86::Bus Bus() {
    x86::Bus bus;
    bus.context = this;
    bus.in = [](void*, std::uint16_t port) { return Port_Byte(port); };
    bus.out = [](void* self, std::uint16_t port, std::uint8_t value) {
      static_cast<Ours*>(self)->port_writes.emplace_back(port, value);
    };
    bus.interrupt = [](void* context, std::uint8_t vector) {
      auto* self = static_cast<Ours*>(context);
      if (vector == self->expected) return x86::Interrupt_Action::Enter_Vector;
      self->raised = vector;
      return x86::Interrupt_Action::Stop;
    };
    return bus;
  }
};

// The differences between the two register sets, empty when none.
std::string Register_Differences(const x86::Registers& ours, const x86::Registers& theirs, std::uint32_t flags_mask,
                                 std::uint32_t eax_mask) {
  std::ostringstream out;
  char text[96];
  for (int i = 0; i < 8; ++i)
    if ((ours.gpr[i] ^ theirs.gpr[i]) & (i == x86::kEax ? eax_mask : 0xFFFFFFFF)) {
      std::snprintf(text, sizeof text, " %s %08X (Unicorn %08X)", kGprName[i], ours.gpr[i], theirs.gpr[i]);
      out << text;
    }
  for (int i = 0; i < 6; ++i)
    if (ours.seg[i] != theirs.seg[i]) {
      std::snprintf(text, sizeof text, " %s %04X (Unicorn %04X)", kSegName[i], ours.seg[i], theirs.seg[i]);
      out << text;
    }
  if (ours.eip != theirs.eip) {
    std::snprintf(text, sizeof text, " eip %08X (Unicorn %08X)", ours.eip, theirs.eip);
    out << text;
  }
  if ((ours.eflags ^ theirs.eflags) & flags_mask) {
    std::snprintf(text, sizeof text, " flags %04X (Unicorn %04X, compared %04X)", ours.eflags & 0xFFFF,
                  theirs.eflags & 0xFFFF, flags_mask);
    out << text;
  }
  return out.str();
}

// The first linear address where the two memories differ, or -1.
long First_Difference(const std::uint8_t* a, const std::uint8_t* b) {
  if (std::memcmp(a, b, kMemory) == 0) return -1;
  for (std::uint32_t i = 0; i < kMemory; ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

void Compare(Mix mix, std::uint64_t seed, std::uint64_t count) {
  auto ours = std::make_unique<Ours>();
  auto theirs = std::make_unique<Unicorn_Reference>(kMemory);
  ASSERT_TRUE(theirs->Ok()) << "Unicorn would not start";
  random_program::Generator generator(seed, mix);
  std::mt19937_64 rng(seed ^ 0x5EED);

  // Random data in the data segments, the same in both; the rest zero.
  for (std::uint32_t a = std::uint32_t(random_program::kDataSegments[0]) << 4;
       a < (std::uint32_t(random_program::kDataSegments[4]) << 4) + 0x10000; ++a)
    ours->memory[a] = theirs->Memory()[a] = std::uint8_t(rng());
  x86::Registers start;
  for (auto& g : start.gpr) g = std::uint32_t(rng());
  start.gpr[x86::kEsp] = 0x8000;
  start.eip = 0x0100;
  start.eflags = 0x0002 | (std::uint32_t(rng()) & (x86::kCF | x86::kPF | x86::kAF | x86::kZF | x86::kSF | x86::kOF));
  start.seg[x86::kCs] = random_program::kCodeSegment;
  start.seg[x86::kEs] = random_program::kDataSegments[0];
  start.seg[x86::kDs] = random_program::kDataSegments[1];
  start.seg[x86::kSs] = random_program::kDataSegments[2];
  start.seg[x86::kFs] = random_program::kDataSegments[3];
  start.seg[x86::kGs] = random_program::kDataSegments[4];
  ours->cpu.regs = start;
  theirs->Set(start);

  // The vectors, each to a handler somewhere in the code segment.
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint32_t ip = 0x0100 + std::uint32_t(rng() % 0xE000);
    const std::uint8_t entry[4] = {std::uint8_t(ip), std::uint8_t(ip >> 8), std::uint8_t(random_program::kCodeSegment),
                                   std::uint8_t(random_program::kCodeSegment >> 8)};
    std::memcpy(ours->memory.data() + 4 * v, entry, 4);
    std::memcpy(theirs->Memory() + 4 * v, entry, 4);
  }
  const std::uint32_t code = std::uint32_t(random_program::kCodeSegment) << 4;
  std::memset(ours->memory.data() + code, 0xF4, 0x10000);
  std::memset(theirs->Memory() + code, 0xF4, 0x10000);
  std::uint32_t last_at = code, last_length = 0;  // the instruction last run
  std::deque<std::string> history;  // the last instructions, for the message
  for (std::uint64_t step = 0; step < count; ++step) {
    const random_program::Instruction in = generator.Next(ours->cpu.regs, ours->memory.data());
    const std::uint32_t at = (std::uint32_t(ours->cpu.regs.seg[x86::kCs]) << 4) + ours->cpu.regs.eip;
    // The code segment holds HLT but for the instruction about to run:
    // Unicorn translates the code it comes to before its hook stops it, and
    // older bytes there could hold an encoding it crashes on.
    const std::uint32_t length = std::uint32_t(in.bytes.size());
    for (std::uint32_t a = last_at; a < last_at + last_length; ++a) ours->memory[a] = theirs->Memory()[a] = 0xF4;
    ours->cpu.Memory_Written(last_at, last_length);
    theirs->Code_Written(last_at, last_at + last_length);
    for (std::uint32_t i = 0; i < length; ++i) ours->memory[at + i] = theirs->Memory()[at + i] = in.bytes[i];
    ours->cpu.Memory_Written(at, length);
    theirs->Code_Written(at, at + length);
    last_at = at;
    last_length = length;
    const std::string what = in.text + " (" + Hex_Bytes(in.bytes) + ")";
    const auto where = [&] {
      std::ostringstream s;
      s << "seed " << seed << ", instruction " << step << ": " << what << "\n  before it:";
      for (const auto& h : history) s << "\n    " << h;
      return s.str();
    };

    const x86::Registers before = ours->cpu.regs;
    ours->raised = -1;
    ours->expected = in.vector;
    ours->port_writes.clear();
    ours->cpu.step_budget = 1;
    const x86::Stop_Reason why = ours->cpu.Run();
    ours->cpu.step_budget = 0;
    ASSERT_EQ(ours->raised, -1) << "our processor raised interrupt " << ours->raised << "; " << where();
    ASSERT_EQ(int(why), int(x86::Stop_Reason::Stopped)) << where();
    ASSERT_TRUE(theirs->Step(in.rep_string)) << "Unicorn failed; " << where();

    const x86::Registers theirs_regs = theirs->Get();
    const std::uint32_t flags_mask = kComparedFlags & ~in.undefined_flags;
    const std::string regs = Register_Differences(ours->cpu.regs, theirs_regs, flags_mask, ~in.undefined_eax);
    ASSERT_TRUE(regs.empty()) << regs << "\n  " << where() << "\n  flags before " << std::hex << before.eflags;
    for (std::uint32_t a : theirs->Written())
      if (a < kMemory && ours->memory[a] != theirs->Memory()[a])
        FAIL() << "byte at " << std::hex << a << ": " << int(ours->memory[a]) << " (Unicorn " << int(theirs->Memory()[a])
               << ")\n  " << where();
    ASSERT_TRUE(ours->port_writes == theirs->Port_Writes())
        << "port writes differ: " << ours->port_writes.size() << " bytes (Unicorn " << theirs->Port_Writes().size()
        << ")\n  " << where();
    // Every so often, all of memory: a store of ours that Unicorn did not make.
    if (step % 512 == 511 || step + 1 == count) {
      const long diff = First_Difference(ours->memory.data(), theirs->Memory());
      ASSERT_EQ(diff, -1) << "memory differs at " << std::hex << diff << " within the last 512 instructions; "
                          << where();
    }
    // The flags left undefined take Unicorn's values, so what follows sees
    // the same in both.
    ours->cpu.regs.eflags = (ours->cpu.regs.eflags & ~in.undefined_flags) | (theirs_regs.eflags & in.undefined_flags);
    ours->cpu.regs.gpr[x86::kEax] = (ours->cpu.regs.gpr[x86::kEax] & ~in.undefined_eax) |
                                    (theirs_regs.gpr[x86::kEax] & in.undefined_eax);
    history.push_back(what);
    if (history.size() > 6) history.pop_front();
  }
}

std::uint64_t Share(double part) {
  return std::uint64_t(double(Env_Number("TOLVANE_CPU_COMPARE", 100000)) * part);
}
std::uint64_t Seed() { return Env_Number("TOLVANE_CPU_SEED", 1); }

TEST(Against_Unicorn, DosProgramInstructions) { Compare(Mix::Dos16, Seed(), Share(0.3)); }
TEST(Against_Unicorn, I386RealModeInstructions) { Compare(Mix::I386, Seed() + 1, Share(0.3)); }
TEST(Against_Unicorn, StringInstructions) { Compare(Mix::Strings, Seed() + 2, Share(0.2)); }
TEST(Against_Unicorn, X87Instructions) { Compare(Mix::X87, Seed() + 3, Share(0.2)); }

}  // namespace
