// The x87 against the host's own: random states and operands through every
// encoding but the transcendental and environment ones, each run on the
// host (FRSTOR, the instruction, FNSAVE) and on ours, and the control,
// status and tag words, the registers and the memory operand compared. The
// host's x87 is the 387's successor; where the two differ (the transcendental
// results, the pointers in the environment) the instructions are left out.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine/x86/fpu.h"

namespace {

constexpr int kImage = 108;  // FNSAVE's 32-bit layout: the host's in 64-bit mode, ours with operand32
constexpr int kOperand = 16;

class Buffer final : public x86::Fpu_Memory {
 public:
  explicit Buffer(std::uint8_t* bytes) : bytes_(bytes) {}
  std::uint8_t Read(std::uint32_t index) override { return bytes_[index]; }
  void Write(std::uint32_t index, std::uint8_t value) override { bytes_[index] = value; }

 private:
  std::uint8_t* bytes_;
};

// The host runs FRSTOR [rdi]; the instruction (a memory operand at [rsi]);
// MOV [rdx], AX; FNSAVE [rdi]; RET from a page of its own.
class Host_Runner {
 public:
  Host_Runner() {
    page_ = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A system that forbids making a written page executable has no
    // host to compare with.
    if (page_ != MAP_FAILED && mprotect(page_, 4096, PROT_READ | PROT_EXEC) != 0) {
      munmap(page_, 4096);
      page_ = MAP_FAILED;
    }
  }
  ~Host_Runner() {
    if (page_ != MAP_FAILED) munmap(page_, 4096);
  }
  bool Ready() const { return page_ != MAP_FAILED; }

  void Run(std::uint8_t opcode, std::uint8_t modrm, std::uint8_t* image, std::uint8_t* operand, std::uint16_t* ax) {
    const bool memory = (modrm >> 6) != 3;
    const std::uint8_t host_modrm = memory ? static_cast<std::uint8_t>((modrm & 0x38) | 6) : modrm;
    const std::uint8_t code[] = {0xDD, 0x27, opcode, host_modrm, 0x66, 0x89, 0x02, 0xDD, 0x37, 0xC3};
    mprotect(page_, 4096, PROT_READ | PROT_WRITE);
    std::memcpy(page_, code, sizeof code);
    mprotect(page_, 4096, PROT_READ | PROT_EXEC);
    using Entry = void (*)(std::uint8_t*, std::uint8_t*, std::uint16_t*);
    Entry entry;
    void* p = page_;
    std::memcpy(&entry, &p, sizeof entry);
    std::uint16_t saved_cw;
    __asm__ volatile("fnstcw %0" : "=m"(saved_cw));
    entry(image, operand, ax);
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(saved_cw));
  }

 private:
  void* page_ = MAP_FAILED;
};

long double Bits(std::uint16_t sign_exponent, std::uint64_t mantissa) {
  unsigned char b[sizeof(long double)] = {};
  std::memcpy(b, &mantissa, 8);
  std::memcpy(b + 8, &sign_exponent, 2);
  long double v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

// Values where the rules part ways: zeros, halves, the edges of each
// format, denormals, infinities, NaNs and a 387's unsupported formats.
std::vector<long double> Pool() {
  return {0.0L, -0.0L, 1, -1, 1.5L, 2.5L, -2.5L, 3, 7, -13, 100, 1.0L / 3, 0.1L, -1e10L, 32767.5L, -32768.5L,
          2147483647.5L, 1e18L, 999999999999999999.0L, 0x1p63L, -0x1p63L, 0x1p64L, LDBL_MAX, LDBL_MIN, -0x1p-16400L,
          3.4028235677973366e38L, 1e-40L, 1e-310L, 0x1p-16000L, 0x1p16000L, 3.14159265358979323846L,
          __builtin_infl(), -__builtin_infl(), Bits(0x7FFF, 0xC000000000000000ull), Bits(0xFFFF, 0xC000000000000001ull),
          Bits(0x7FFF, 0x8000000000000001ull), Bits(0x3FFF, 0x4000000000000000ull),
          Bits(0x0000, 0x8000000000000001ull), Bits(0x7FFF, 0x4000000000000000ull), 1 + 0x1p-30L, 1 + 0x1p-60L,
          -32768.49L, 32767.49L, 0x1.fffffep127L, 0x1.fffffffffffffp1023L, 0x1p-149L, 0x1p-1074L};
}

struct Encoding {
  std::uint8_t opcode, modrm;
};

// Everything but the transcendental ones (libm's results, not the host's)
// and the environment and save forms (real-mode layouts here, protected-mode
// ones on the host), and what a 387 does not have.
std::vector<Encoding> Encodings() {
  std::vector<Encoding> out;
  for (int opcode = 0xD8; opcode <= 0xDF; ++opcode) {
    for (int reg = 0; reg < 8; ++reg) {
      const bool environment = (opcode == 0xD9 || opcode == 0xDD) && (reg == 4 || reg == 6);
      if (!environment) out.push_back({static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(reg << 3)});
    }
    for (int modrm = 0xC0; modrm <= 0xFF; ++modrm) {
      const bool transcendental = opcode == 0xD9 && (modrm == 0xF0 || modrm == 0xF1 || modrm == 0xF2 ||
                                                     modrm == 0xF3 || modrm == 0xF9 || modrm >= 0xFB) &&
                                  modrm != 0xFC && modrm != 0xFD;
      // D9 D8+i: an alias of FSTP on a 387, a store that never faults on
      // the host's x87.
      const bool store_alias = opcode == 0xD9 && modrm >= 0xD8 && modrm <= 0xDF;
      if (!transcendental && !store_alias) out.push_back({static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(modrm)});
    }
  }
  return out;
}

std::string Describe(const Encoding& e, const std::uint8_t* image, const std::uint8_t* operand) {
  char s[96];
  std::snprintf(s, sizeof s, "%02X %02X  cw %02X%02X sw %02X%02X tw %02X%02X  operand", e.opcode, e.modrm, image[1],
                image[0], image[5], image[4], image[9], image[8]);
  std::string out = s;
  for (int i = 0; i < 10; ++i) {
    std::snprintf(s, sizeof s, " %02X", operand[i]);
    out += s;
  }
  for (int i = 0; i < 8; ++i) {
    out += "\n  st" + std::to_string(i) + " ";
    for (int b = 9; b >= 0; --b) {
      std::snprintf(s, sizeof s, "%02X", image[28 + 10 * i + b]);
      out += s;
    }
  }
  return out;
}

// Where x87s part ways and the host is not a 387: an FLD m32 or m64 of a
// denormal with DE unmasked completes on some (AMD's), where a 387 leaves
// TOP and ST as they were for the handler; FPREM's quotient bits beside a
// NaN are left as they were on some and undefined on the others.
bool Host_Specific(const Encoding& e, const std::uint8_t* image, const std::uint8_t* host_image) {
  std::uint16_t cw, host_sw;
  std::memcpy(&cw, image, 2);
  std::memcpy(&host_sw, host_image + 4, 2);
  const bool load = (e.modrm >> 6) != 3 && (e.modrm & 0x38) == 0 && (e.opcode == 0xD9 || e.opcode == 0xDD);
  if (load && !(cw & 0x02) && (host_sw & 0x02)) return true;
  if (e.opcode == 0xD9 && (e.modrm == 0xF5 || e.modrm == 0xF8)) {
    for (int i = 0; i < 2; ++i) {  // ST0 and ST1, first in the image
      std::uint64_t mantissa;
      std::uint16_t sign_exponent;
      std::memcpy(&mantissa, image + 28 + 10 * i, 8);
      std::memcpy(&sign_exponent, image + 36 + 10 * i, 2);
      if ((sign_exponent & 0x7FFF) == 0x7FFF && (mantissa << 1) != 0) return true;
    }
  }
  return false;
}

// One random state and operand, as the FNSAVE image and the bytes at the
// operand: no exception waiting (the host would trap on it), random
// rounding, precision, TOP, registers and empty ones; IE, DE, ZE and PE
// sometimes unmasked (an unmasked OE or UE gives the handler a wrapped
// exponent, which is not modelled).
struct Trial {
  std::uint8_t image[kImage] = {};
  std::uint8_t operand[kOperand] = {};
};

Trial Random_Trial(std::mt19937& random, const std::vector<long double>& pool, const Encoding& e) {
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  Trial t;
  const std::uint16_t pc[] = {0x0000, 0x0200, 0x0300};
  std::uint16_t cw = static_cast<std::uint16_t>(0x1040 | pc[pick(3)] | (pick(4) << 10) | 0x3F);
  for (std::uint16_t mask : {0x01, 0x02, 0x04, 0x20}) {
    if (pick(6) == 0) cw = static_cast<std::uint16_t>(cw & ~mask);
  }
  const std::uint16_t sw = static_cast<std::uint16_t>(pick(8) << 11 | pick(8) << 8);
  std::uint16_t tw = 0;
  for (int p = 0; p < 8; ++p) {
    if (pick(4) == 0) tw = static_cast<std::uint16_t>(tw | 3 << (2 * p));
  }
  std::memcpy(t.image + 0, &cw, 2);
  std::memcpy(t.image + 4, &sw, 2);
  std::memcpy(t.image + 8, &tw, 2);
  for (int i = 0; i < 8; ++i) {
    const long double v = pool[pick(pool.size())];
    std::memcpy(t.image + 28 + 10 * i, &v, 10);
  }
  // The operand: a pool value in one of the formats, packed BCD, or random
  // bytes (integers of every size).
  for (auto& b : t.operand) b = static_cast<std::uint8_t>(random());
  const long double v = pool[pick(pool.size())];
  const auto bcd = [&] {
    for (int i = 0; i < 9; ++i) t.operand[i] = static_cast<std::uint8_t>(pick(10) << 4 | pick(10));
  };
  switch (pick(6)) {
    case 0: { const float x = static_cast<float>(v); std::memcpy(t.operand, &x, 4); break; }
    case 1: { const double x = static_cast<double>(v); std::memcpy(t.operand, &x, 8); break; }
    case 2: std::memcpy(t.operand, &v, 10); break;
    case 3: bcd(); break;
    default: break;
  }
  if (e.opcode == 0xDF && e.modrm == 0x20) bcd();  // FBLD: digits a 387 defines
  return t;
}

struct Outcome {
  Trial after;
  std::uint16_t ax = 0x1234;
  bool invalid = false;
};

// Ours: FRSTOR the image, the instruction, FNSAVE.
Outcome Run_Ours(const Encoding& e, const Trial& t) {
  Outcome o;
  o.after = t;
  x86::Fpu_State f;
  x86::Fpu_Reset(f);
  Buffer image(o.after.image), operand(o.after.operand);
  x86::Fpu_Instruction in;
  in.operand32 = true;
  in.opcode = 0xDD;
  in.modrm = 0x20;  // FRSTOR
  x86::Fpu_Execute(f, in, &image, o.ax);
  in.operand32 = false;
  in.opcode = e.opcode;
  in.modrm = e.modrm;
  const bool memory = (e.modrm >> 6) != 3;
  o.invalid = x86::Fpu_Execute(f, in, memory ? &operand : nullptr, o.ax) == x86::Fpu_Result::Invalid;
  in.operand32 = true;
  in.opcode = 0xDD;
  in.modrm = 0x30;  // FNSAVE
  x86::Fpu_Execute(f, in, &image, o.ax);
  return o;
}

Outcome Run_Host(Host_Runner& host, const Encoding& e, const Trial& t) {
  Outcome o;
  o.after = t;
  host.Run(e.opcode, e.modrm, o.after.image, o.after.operand, &o.ax);
  return o;
}

std::uint16_t Word(const std::uint8_t* image, int at) {
  std::uint16_t w;
  std::memcpy(&w, image + at, 2);
  return w;
}

long double Register(const std::uint8_t* image, int i) {
  long double v = 0;
  std::memcpy(&v, image + 28 + 10 * i, 10);
  return v;
}

std::string Report(const Encoding& e, const Trial& before, const Outcome& host, const Outcome& ours) {
  return "before: " + Describe(e, before.image, before.operand) + "\nhost:   " +
         Describe(e, host.after.image, host.after.operand) + "\nours:   " +
         Describe(e, ours.after.image, ours.after.operand);
}

TEST(Fpu_Host, RandomStatesAgreeWithTheHostX87) {
  Host_Runner host;
  if (!host.Ready()) GTEST_SKIP() << "no page can be made executable here";
  const std::vector<long double> pool = Pool();
  std::mt19937 random(387);
  int compared = 0, failures = 0;
  for (int round = 0; round < 200 && failures < 10; ++round) {
    for (const Encoding& e : Encodings()) {
      const Trial t = Random_Trial(random, pool, e);
      const Outcome ours = Run_Ours(e, t);
      if (ours.invalid) continue;
      const Outcome theirs = Run_Host(host, e, t);
      ++compared;
      if (Host_Specific(e, t.image, theirs.after.image)) continue;
      // C1 after an exception that waits for its handler is defined by no
      // x87's documents.
      const std::uint16_t host_sw = Word(theirs.after.image, 4);
      std::uint16_t ours_sw = Word(ours.after.image, 4);
      if (host_sw & 0x0080) ours_sw = static_cast<std::uint16_t>((ours_sw & ~0x0200) | (host_sw & 0x0200));
      const bool words = Word(ours.after.image, 0) == Word(theirs.after.image, 0) && ours_sw == host_sw &&
                         Word(ours.after.image, 8) == Word(theirs.after.image, 8);
      const bool registers = std::memcmp(ours.after.image + 28, theirs.after.image + 28, 80) == 0;
      const bool operands = std::memcmp(ours.after.operand, theirs.after.operand, kOperand) == 0;
      const bool same_ax = !(e.opcode == 0xDF && e.modrm == 0xE0) || ours.ax == theirs.ax;
      if (!(words && registers && operands && same_ax)) {
        ++failures;
        ADD_FAILURE() << Report(e, t, theirs, ours);
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// The transcendental ones: the same stack, tags, flags and C2, and values
// close to the host's (libm's against the host's microcode). Beyond the
// range a 387 defines (F2XM1 past 1, FYL2XP1 past 1 - sqrt(2)/2) nothing
// is compared, and for large arguments of the trigonometric ones (the host
// reduces by a 66-bit pi) only the state.
TEST(Fpu_Host, TranscendentalsAgreeWithTheHostX87) {
  Host_Runner host;
  if (!host.Ready()) GTEST_SKIP() << "no page can be made executable here";
  const std::vector<long double> pool = Pool();
  std::mt19937 random(1387);
  int failures = 0;
  const std::uint8_t modrms[] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF9, 0xFB, 0xFE, 0xFF};
  for (int round = 0; round < 400 && failures < 10; ++round) {
    for (std::uint8_t modrm : modrms) {
      const Encoding e{0xD9, modrm};
      const Trial t = Random_Trial(random, pool, e);
      const Outcome ours = Run_Ours(e, t);
      const Outcome theirs = Run_Host(host, e, t);
      // PE and C1 tell how each rounded; UE whether a tiny result was exact.
      constexpr std::uint16_t kRounding = 0x0020 | 0x0200 | 0x0010;
      // The tags follow the values, which may differ in their last bit:
      // which registers are empty is compared.
      const auto empty = [](const std::uint8_t* image) {
        const std::uint16_t tw = Word(image, 8);
        return tw & (tw >> 1) & 0x5555;
      };
      const bool words = Word(ours.after.image, 0) == Word(theirs.after.image, 0) &&
                         (Word(ours.after.image, 4) & ~kRounding) == (Word(theirs.after.image, 4) & ~kRounding) &&
                         empty(ours.after.image) == empty(theirs.after.image);
      const long double x = Register(t.image, 0);
      const bool st0_empty = (Word(t.image, 8) >> (2 * ((Word(t.image, 4) >> 11) & 7)) & 3) == 3;
      const bool defined = st0_empty || !(modrm == 0xF0 || modrm == 0xF9) ||
                           std::fabs(x) <= (modrm == 0xF0 ? 1.0L : 0.29L) || std::isnan(x);
      const bool near = defined && (modrm == 0xF1 || modrm == 0xF3 || std::fabs(x) < 64);
      bool close = true;
      for (int i = 0; i < 8 && near; ++i) {
        const long double a = Register(ours.after.image, i), b = Register(theirs.after.image, i);
        if (std::memcmp(ours.after.image + 28 + 10 * i, theirs.after.image + 28 + 10 * i, 10) == 0) continue;
        close = close && std::isfinite(a) && std::isfinite(b) &&
                std::fabs(a - b) <= 0x1p-61L * std::fmax(std::fabs(b), 1.0L);
      }
      if ((!words && defined) || !close) {
        ++failures;
        ADD_FAILURE() << Report(e, t, theirs, ours);
      }
    }
  }
}

}  // namespace
