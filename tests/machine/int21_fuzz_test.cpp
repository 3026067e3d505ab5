// INT 21h with random registers: every function and subfunction, pointers
// into, across and at the top of the 1 MiB wrap. No call may reach outside
// the machine's memory, hang or end the machine's program, whatever the
// registers say (the sanitizer build reports any access out of bounds).
// DOSFUZZ_CALLS sets how many calls (default 3000), DOSFUZZ_SEED the seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "support/machine_fixture.h"

namespace {

unsigned long From_Environment(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoul(v, nullptr, 0) : fallback;
}

// Segments and offsets where a pointer meets an edge: the wrap, the top of
// conventional memory, the last bytes of a segment.
constexpr std::uint16_t kEdgeSegs[] = {0xFFFF, 0xFFFE, 0xF000, 0xFFF0, 0x0000, 0x9FFF, 0xA000, 0x0040, 0x0060};
constexpr std::uint16_t kEdgeOfs[] = {0xFFFF, 0xFFFE, 0xFFF0, 0x0000, 0x0010, 0x0610, 0x8000};

struct Random_Registers {
  std::mt19937 gen;
  explicit Random_Registers(unsigned long seed) : gen(std::uint32_t(seed)) {}
  std::uint16_t Word() { return std::uint16_t(gen()); }
  bool Chance(int in) { return gen() % unsigned(in) == 0; }
  std::uint16_t Seg() { return Chance(2) ? kEdgeSegs[gen() % std::size(kEdgeSegs)] : Word(); }
  std::uint16_t Ofs() { return Chance(2) ? kEdgeOfs[gen() % std::size(kEdgeOfs)] : Word(); }
  // Counts and handles: small ones, FFFFh, or anything.
  std::uint16_t Number() {
    switch (gen() % 4) {
      case 0: return std::uint16_t(gen() % 8);
      case 1: return 0xFFFF;
      case 2: return std::uint16_t(gen() % 0x200);
      default: return Word();
    }
  }
};

void Ctrl_C_Goes_On(Regs& r) { r.flags = std::uint16_t(r.flags & ~1u); }

// A call that would wait for a key: the console's input calls, and a read
// of a handle that is the console.
bool Waits_For_Keys(const Regs& r) {
  switch (r.ah()) {
    case 0x01: case 0x07: case 0x08: case 0x0A: case 0x0C: return true;
    case 0x3F: {
      std::uint16_t info = 0;
      return dos::Ioctl_Device_Info(r.bx, info) == 0 && (info & 0x80);
    }
    default: return false;
  }
}

TEST(Int21Fuzz, RandomCallsStayInsideTheMachine) {
  Test_Machine m;
  m.Write_File("DATA.BIN", std::string(3000, 'd'));
  m.Write_File("SMALL.TXT", "x");
  const unsigned long calls = From_Environment("DOSFUZZ_CALLS", 3000);
  const unsigned long seed = From_Environment("DOSFUZZ_SEED", 1987);
  // The calls that look for a typed key (06h, 0Bh, a Ctrl-C check with BREAK
  // on) look at the input now and then: plain keys for them to find.
  for (unsigned long k = 0; k < calls / 50 + 10; ++k) m.Key(0x2D78);
  m.Run_Body([&] {
    std::uint16_t file = 0;
    ASSERT_EQ(dos::Open("DATA.BIN", 2, file), 0);
    ivt::Set_Vector(0x23, ivt::Entry_Point(Ctrl_C_Goes_On));
    const std::uint16_t psp = dos::internal::Program_Psp();
    const mem::Far_Ptr dta = dos::int21::Dta();
    // Each call starts from the same memory: what one call wrote over (the
    // vectors, the memory control blocks) is not the next one's start.
    std::vector<std::uint8_t> memory(mem::Ptr(0), mem::Ptr(mem::kWrap));
    Random_Registers g(seed);
    for (unsigned long i = 0; i < calls; ++i) {
      Regs r{.ax = g.Word(), .bx = g.Number(), .cx = g.Number(), .dx = g.Ofs(), .si = g.Ofs(), .di = g.Ofs(),
             .bp = g.Word(), .ds = g.Seg(), .es = g.Seg()};
      const std::uint8_t ah = r.ah();
      if (ah == 0x00 || ah == 0x31 || ah == 0x4C) continue;  // the calls that end the program
      if (ah == 0x3F || ah == 0x40 || ah == 0x42) r.bx = g.Chance(2) ? file : r.bx;
      if (Waits_For_Keys(r)) continue;
      const Regs in = r;
      try {
        dos::int21::Dispatch(r);
      } catch (...) {
        ADD_FAILURE() << "call " << i << " ended the program or waited for keys: AX=" << std::hex << in.ax
                      << " BX=" << in.bx << " CX=" << in.cx << " DX=" << in.dx << " SI=" << in.si << " DI=" << in.di
                      << " DS=" << in.ds << " ES=" << in.es;
        return;
      }
      std::memcpy(mem::Ptr(0), memory.data(), memory.size());
      Regs back{.ax = 0x5000, .bx = psp};
      dos::int21::Dispatch(back);
      dos::int21::Set_Dta(dta);
    }
    Regs v{.ax = 0x3000};
    dos::int21::Dispatch(v);
    EXPECT_EQ(v.al(), 5) << "DOS answers after the calls";
  });
}

}  // namespace
