// The x87 instruction by instruction: results as 80-bit patterns, memory
// images, the condition codes, the status and tag words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "machine/x86/fpu.h"

namespace {

using x86::Fpu_Instruction;
using x86::Fpu_Result;
using x86::Fpu_State;

// The operand: a small buffer read and written by index.
class Buffer final : public x86::Fpu_Memory {
 public:
  // The 0xAA fill makes an untouched byte visible, so a store that runs past its operand, or one
  // that should not have happened, shows in a check. The 128 bytes hold the longest image, 28 + 80
  // for FNSAVE in 32 bits, and the byte after it.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(128, 0xAA);
  // at() throws on an index past the end, so a stray access by the coprocessor fails the test
  // instead of touching other memory.
  std::uint8_t Read(std::uint32_t index) override { return bytes.at(index); }
  void Write(std::uint32_t index, std::uint8_t value) override { bytes.at(index) = value; }
  // Goes from the highest byte down, so bytes 34 12 give 0x1234. The size may be at most 8, and at
  // + size must stay inside the buffer, since the indexing is unchecked.
  std::uint64_t Le(int at, int size) const {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | bytes[at + i];
    return v;
  }
  // Low byte first, whatever the host's order; bits of v above the given size are dropped.
  void Put(int at, int size, std::uint64_t v) {
    for (int i = 0; i < size; ++i, v >>= 8) bytes[at + i] = static_cast<std::uint8_t>(v);
  }
  // Relies on the host's long double being the 80-bit x87 format, whose first ten bytes are the
  // m80 image; the padding after them is left out.
  void Put_Extended(int at, long double v) { std::memcpy(&bytes[at], &v, 10); }
};

// An instruction as its two bytes; a memory form (mod 00) takes the buffer.
Fpu_Result Exec(Fpu_State& f, std::uint8_t opcode, std::uint8_t modrm, Buffer* m = nullptr,
               std::uint16_t* ax = nullptr, bool operand32 = false) {
  // The code and operand pointers keep their defaults; a test that looks at them fills in its own
  // Fpu_Instruction.
  Fpu_Instruction in;
  in.opcode = opcode;
  in.modrm = modrm;
  in.operand32 = operand32;
  std::uint16_t scratch = 0;
  // Fpu_Execute takes AX by reference, so a caller that does not care about it gets a local to
  // write into.
  return x86::Fpu_Execute(f, in, m, ax ? *ax : scratch);
}

// Memory form of reg field r with the operand at [BX+SI].
std::uint8_t Mem(int reg) { return static_cast<std::uint8_t>(reg << 3); }

// 0x037F masks every exception, with extended precision and rounding to nearest. Bits 10-11 choose
// the rounding: 0x077F is down, 0x0B7F up, 0x0F7F chop. Bits 8-9 choose the precision: 0x007F is
// single, 0x027F double. Clearing a low bit unmasks one exception, as 0x037E does for invalid.
Fpu_State Fresh(std::uint16_t control = 0x037F) {
  Fpu_State f;
  x86::Fpu_Reset(f);
  f.control = control;
  return f;
}

// Pushes through FLD m80, so the stack, TOP and tags are the coprocessor's.
void Push(Fpu_State& f, long double v) {
  // FLD m80 copies the bits without raising denormal or invalid, so the flags seen later come from
  // the instruction under test and not from the setup.
  Buffer m;
  m.Put_Extended(0, v);
  // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
  ASSERT_EQ(Exec(f, 0xDB, Mem(5), &m), Fpu_Result::Done);
}

// TOP is bits 11-13 of the status word. The mask drops C3 and B, which the shift leaves above it,
// and also wraps the sum: with TOP 6, ST3 is physical register (6 + 3) & 7 = 1.
long double St(const Fpu_State& f, int i) { return f.st[((f.status >> 11) + i) & 7]; }
int Top(const Fpu_State& f) { return (f.status >> 11) & 7; }

// Comparing the text compares the bits: a NaN matches itself, -0 differs from +0, and the padding
// bytes never take part. 1.0 comes out as 3FFF:8000000000000000.
std::string Hex(long double v) {
  unsigned char b[10];
  std::memcpy(b, &v, 10);
  char s[32];
  std::snprintf(s, sizeof s, "%04X:%02X%02X%02X%02X%02X%02X%02X%02X", b[9] << 8 | b[8], b[7], b[6], b[5], b[4],
                b[3], b[2], b[1], b[0]);
  return s;
}

// The 80-bit format stores its integer bit, the top bit of the mantissa, so 1.0 is Bits(0x3FFF,
// 0x8000000000000000). Giving both parts by hand allows patterns no literal yields, such as
// unnormals and signalling NaNs.
long double Bits(std::uint16_t sign_exponent, std::uint64_t mantissa) {
  long double v = 0;
  std::memcpy(&v, &mantissa, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &sign_exponent, 2);
  return v;
}

// The quiet NaN the x87 delivers as its masked answer to an invalid operation.
const long double kIndefinite = Bits(0xFFFF, 0xC000000000000000ull);
const long double kInf = INFINITY;
// Positions in the status word: six exception flags, the stack fault, the summary of unmasked
// exceptions, the four condition codes and busy. C3 stands apart from the other three because TOP
// lies between them.
constexpr std::uint16_t IE = 1, DE = 2, ZE = 4, OE = 8, UE = 0x10, PE = 0x20, SF = 0x40, ES = 0x80,
                        C0 = 0x100, C1 = 0x200, C2 = 0x400, C3 = 0x4000, B = 0x8000;
// Leaves out TOP, which moves with each push and pop, and C0, C2 and C3, which the compare,
// examine and remainder tests check for themselves.
constexpr std::uint16_t kFlagBits = 0x00FF | C1 | B;

// Two-register forms: ST0 = a, ST1 = b, one instruction, then the register
// that took the result and the flags (C1 with them, for rounding up).
TEST(Fpu, ArithmeticRoundsAsExtendedAtTheControlWord) {
  struct Case {
    const char* name;
    std::uint8_t opcode, modrm;
    std::uint16_t control;
    long double st0, st1;
    // The popping forms write ST1 and then pop, so their result is found at index 0.
    int result_in;  // ST index after the instruction
    long double expected;
    std::uint16_t flags;
  };
  // The mantissa of 1/3 repeats the bits 10 for ever. Cut at 64 bits, the rest is more than half a
  // unit, so nearest goes up to ...AB and sets C1, while chop and down stay at ...AA.
  const long double third_nearest = Bits(0x3FFD, 0xAAAAAAAAAAAAAAABull);
  const long double third_down = Bits(0x3FFD, 0xAAAAAAAAAAAAAAAAull);
  // Single precision also rounds 1/3 up, double rounds it down, hence C1 in one row and not the
  // other. In the underflow row the product is 1.5 * 2^-16445, one and a half of the smallest
  // denormal; the tie goes to the even 2 units, 2^-16444. The exact denormal result above it
  // raises no UE, since masked underflow needs a loss of accuracy as well.
  const Case cases[] = {
      {"fadd st,st1", 0xD8, 0xC1, 0x037F, 1.5L, 2.25L, 0, 3.75L, 0},
      {"fdiv nearest", 0xD8, 0xF1, 0x037F, 1, 3, 0, third_nearest, PE | C1},
      {"fdiv chop", 0xD8, 0xF1, 0x0F7F, 1, 3, 0, third_down, PE},
      {"fdiv down", 0xD8, 0xF1, 0x077F, 1, 3, 0, third_down, PE},
      {"fdiv up", 0xD8, 0xF1, 0x0B7F, 1, 3, 0, third_nearest, PE | C1},
      {"fdiv single precision", 0xD8, 0xF1, 0x007F, 1, 3, 0, static_cast<long double>(1.0f / 3), PE | C1},
      {"fdiv double precision", 0xD8, 0xF1, 0x027F, 1, 3, 0, static_cast<long double>(1.0 / 3), PE},
      {"fdivr st,st1", 0xD8, 0xF9, 0x037F, 2, 8, 0, 4, 0},
      {"fsub st,st1", 0xD8, 0xE1, 0x037F, 10, 4, 0, 6, 0},
      {"fsubr st,st1", 0xD8, 0xE9, 0x037F, 10, 4, 0, -6, 0},
      // DC and DE register forms write ST(i): E0+i is ST0 - ST(i), E8+i ST(i) - ST0.
      {"dc e1: st1 = st0 - st1", 0xDC, 0xE1, 0x037F, 10, 4, 1, 6, 0},
      {"dc e9: st1 = st1 - st0", 0xDC, 0xE9, 0x037F, 10, 4, 1, -6, 0},
      {"dc f9: st1 = st1 / st0", 0xDC, 0xF9, 0x037F, 2, 8, 1, 4, 0},
      {"de e9 fsubp pops", 0xDE, 0xE9, 0x037F, 10, 4, 0, -6, 0},
      {"de f1 fdivrp", 0xDE, 0xF1, 0x037F, 2, 8, 0, 0.25L, 0},
      {"de c9 fmulp", 0xDE, 0xC9, 0x037F, 3, 7, 0, 21, 0},
      {"divide by zero", 0xD8, 0xF1, 0x037F, -1, 0, 0, -kInf, ZE},
      {"zero by zero", 0xD8, 0xF1, 0x037F, 0, 0, 0, kIndefinite, IE},
      {"inf - inf", 0xD8, 0xE1, 0x037F, kInf, kInf, 0, kIndefinite, IE},
      {"overflow", 0xD8, 0xC9, 0x037F, 0x1p16000L, 0x1p16000L, 0, kInf, OE | PE | C1},
      {"overflow chopped", 0xD8, 0xC9, 0x0F7F, 0x1p16000L, 0x1p16000L, 0, LDBL_MAX, OE | PE},
      {"denormal operand", 0xD8, 0xC1, 0x037F, 1, 0x1p-16400L, 0, 1, DE | PE},
      {"exact denormal result", 0xD8, 0xC9, 0x037F, 0x1p-16000L, 0x1p-400L, 0, 0x1p-16400L, 0},
      {"underflow", 0xD8, 0xC9, 0x037F, 0x1p-16000L, 0x1.8p-445L, 0, 0x1p-16444L, UE | PE | C1},
      {"larger nan wins", 0xD8, 0xC1, 0x037F, Bits(0x7FFF, 0xC000000000000001ull),
       Bits(0xFFFF, 0xC000000000000002ull), 0, Bits(0xFFFF, 0xC000000000000002ull), 0},
      {"signalling nan is quieted", 0xD8, 0xC1, 0x037F, Bits(0x7FFF, 0x8000000000000001ull), 1, 0,
       Bits(0x7FFF, 0xC000000000000001ull), IE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh(c.control);
    // ST1 goes in first, because the second push takes over ST0 and moves it down.
    Push(f, c.st1);
    Push(f, c.st0);
    ASSERT_EQ(Exec(f, c.opcode, c.modrm), Fpu_Result::Done);
    EXPECT_EQ(Hex(St(f, c.result_in)), Hex(c.expected));
    EXPECT_EQ(f.status & kFlagBits, c.flags);
  }
}

TEST(Fpu, MemoryOperandsOfEachFormat) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    // The reg field of ModRM, which selects the operation within the opcode: 0 adds, 1 multiplies,
    // 4 and 5 subtract, 6 and 7 divide, with 5 and 7 reversing the operands.
    int reg;
    int size;
    std::uint64_t operand;
    long double st0, expected;
    std::uint16_t flags;
  };
  // Integer operands are signed: 0xFFFFFFFE is -2, so 5 becomes 3, and 0x8000 is -32768, so 0
  // minus it is 32768. For the signalling NaN, bit 0 of the 23-bit fraction lands on bit 40 of the
  // extended mantissa, and quieting sets bit 62: 0xC000010000000000.
  const Case cases[] = {
      {"fadd m32", 0xD8, 0, 4, 0x3FC00000, 1, 2.5L, 0},
      {"fsubr m32", 0xD8, 5, 4, 0x3FC00000, 1, 0.5L, 0},
      {"fmul m64", 0xDC, 1, 8, 0x4008000000000000ull, 2, 6, 0},
      {"fdivr m64", 0xDC, 7, 8, 0x4008000000000000ull, 2, 1.5L, 0},
      {"fiadd m32", 0xDA, 0, 4, 0xFFFFFFFE, 5, 3, 0},
      {"fisub m16", 0xDE, 4, 2, 0x8000, 0, 32768, 0},
      {"fidiv m16", 0xDE, 6, 2, 4, 1, 0.25L, 0},
      {"fadd m32 denormal", 0xD8, 0, 4, 0x00000001, 0, 0x1p-149L, DE},
      {"fadd m32 signalling nan", 0xD8, 0, 4, 0x7F800001, 1, Bits(0x7FFF, 0xC000010000000000ull), IE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh();
    Push(f, c.st0);
    Buffer m;
    m.Put(0, c.size, c.operand);
    ASSERT_EQ(Exec(f, c.opcode, Mem(c.reg), &m), Fpu_Result::Done);
    EXPECT_EQ(Hex(St(f, 0)), Hex(c.expected));
    EXPECT_EQ(f.status & kFlagBits, c.flags);
  }
}

TEST(Fpu, LoadsAndStoresOfReals) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    int reg, size;
    std::uint16_t control;
    long double st0;
    // The bytes expected in memory, read as one little-endian number.
    std::uint64_t image;
    std::uint16_t flags;
  };
  // C1 tells that the magnitude grew, not which way the rounding went: -1/3 rounded down moves
  // away from zero and sets it. 0x1.8p-148 is exactly 3 units of 2^-149, so no UE; 0x1.1p-148 is
  // 2.125 units, stored as 2 with UE and PE. A NaN going to m64 loses its low 11 bits, so bit 11
  // (0x800) becomes bit 0.
  const Case cases[] = {
      {"fst m32 nearest", 0xD9, 2, 4, 0x037F, 1.0L / 3, 0x3EAAAAAB, PE | C1},
      {"fst m32 chop", 0xD9, 2, 4, 0x0F7F, 1.0L / 3, 0x3EAAAAAA, PE},
      {"fst m32 down, negative", 0xD9, 2, 4, 0x077F, -1.0L / 3, 0xBEAAAAAB, PE | C1},
      {"fst m64", 0xDD, 2, 8, 0x037F, 0.1L, 0x3FB999999999999Aull, PE | C1},
      {"fst m32 overflow", 0xD9, 2, 4, 0x037F, 1e39L, 0x7F800000, OE | PE | C1},
      {"fst m32 underflow to a denormal", 0xD9, 2, 4, 0x037F, 0x1.8p-148L, 0x00000003, 0},
      {"fst m32 inexact denormal", 0xD9, 2, 4, 0x037F, 0x1.1p-148L, 0x00000002, UE | PE},
      {"fst m64 of a nan keeps its top bits", 0xDD, 2, 8, 0x037F, Bits(0x7FFF, 0xC000000000000800ull),
       0x7FF8000000000001ull, 0},
      {"fst m64 of a signalling nan", 0xDD, 2, 8, 0x037F, Bits(0xFFFF, 0x8000000000000800ull),
       0xFFF8000000000001ull, IE},
      {"fst m32 of infinity", 0xD9, 2, 4, 0x037F, -kInf, 0xFF800000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh(c.control);
    Push(f, c.st0);
    Buffer m;
    ASSERT_EQ(Exec(f, c.opcode, Mem(c.reg), &m), Fpu_Result::Done);
    EXPECT_EQ(m.Le(0, c.size), c.image);
    // The first byte after the operand must still hold the fill, which catches a store that is too
    // wide.
    EXPECT_EQ(m.bytes[c.size], 0xAA) << "past the operand";
    EXPECT_EQ(f.status & kFlagBits, c.flags);
  }
  // Back in: FLD m32 and m64 are exact; FLD m80 and FSTP m80 copy the bytes,
  // even those of a signalling NaN.
  Fpu_State f = Fresh();
  Buffer m;
  m.Put(0, 4, 0x3EAAAAAB);
  // The loads pile up on one stack, each result being read at ST0 before the next goes in.
  Exec(f, 0xD9, Mem(0), &m);
  EXPECT_EQ(St(f, 0), static_cast<long double>(std::bit_cast<float>(0x3EAAAAABu)));
  m.Put(0, 8, 0x8000000000000001ull);  // the smallest negative double denormal
  Exec(f, 0xDD, Mem(0), &m);
  EXPECT_EQ(St(f, 0), -0x1p-1074L);
  // The flags are sticky: the first load was of a normal number and added nothing, the denormal
  // m64 raised DE.
  EXPECT_EQ(f.status & kFlagBits, DE);
  // Exponent all ones, integer bit set, bit 62 clear and a nonzero fraction: a signalling NaN,
  // which a load that converted the value would quiet.
  const std::uint8_t image[10] = {1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
  std::memcpy(m.bytes.data(), image, 10);
  Exec(f, 0xDB, Mem(5), &m);
  // Without the wipe, a store that did nothing would still match the image left from the load.
  std::fill(m.bytes.begin(), m.bytes.end(), 0);
  Exec(f, 0xDB, Mem(7), &m);
  EXPECT_EQ(0, std::memcmp(m.bytes.data(), image, 10));
  EXPECT_EQ(f.status & kFlagBits, DE);  // no new flag
  // Three loads and one popping store: 8 - 3 + 1 = 6.
  EXPECT_EQ(Top(f), 6);
  // Unmasked, a denormal stops the load: TOP and the registers wait for the
  // handler.
  Fpu_State g = Fresh(0x037D);
  // The smallest single denormal; control word 0x037D leaves the denormal exception, bit 1,
  // unmasked.
  m.Put(0, 4, 1);
  Exec(g, 0xD9, Mem(0), &m);
  // Two set bits per register mean empty, so nothing was pushed.
  EXPECT_EQ(g.tag, 0xFFFF);
  EXPECT_EQ(g.status & kFlagBits, DE | ES | B);
}

TEST(Fpu, IntegerStoresRoundAndGiveTheIndefiniteOutOfRange) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    int reg, size;
    std::uint16_t control;
    long double st0;
    // Two's complement in the operand's size, so -2 in 16 bits is 0xFFFE.
    std::uint64_t image;
    std::uint16_t flags;
  };
  // The range is judged after rounding: 32767.5 goes to 32768, which m16 cannot hold. The
  // indefinite has the same bits as the lowest integer, 0x8000, so IE alone tells a real -32768
  // from a failed store. Down takes -2.2 to -3, larger in magnitude, hence C1.
  const Case cases[] = {
      {"fist m16 half to even", 0xDF, 2, 2, 0x037F, 2.5L, 2, PE},
      {"fist m16 half to even up", 0xDF, 2, 2, 0x037F, 3.5L, 4, PE | C1},
      {"fist m16 chop", 0xDF, 2, 2, 0x0F7F, -2.7L, 0xFFFE, PE},
      {"fist m16 down", 0xDF, 2, 2, 0x077F, -2.2L, 0xFFFD, PE | C1},
      {"fist m16 up", 0xDF, 2, 2, 0x0B7F, 2.2L, 3, PE | C1},
      {"fist m16 lowest", 0xDF, 2, 2, 0x037F, -32768, 0x8000, 0},
      {"fist m16 one past the top", 0xDF, 2, 2, 0x037F, 32768, 0x8000, IE},
      {"fist m16 rounds past the top", 0xDF, 2, 2, 0x037F, 32767.5L, 0x8000, IE},
      {"fist m32", 0xDB, 2, 4, 0x037F, -123456789, 0xF8A432EB, 0},
      {"fist m32 nan", 0xDB, 2, 4, 0x037F, kIndefinite, 0x80000000, IE},
      {"fistp m64", 0xDF, 7, 8, 0x037F, 0x1p62L, 0x4000000000000000ull, 0},
      {"fistp m64 infinity", 0xDF, 7, 8, 0x037F, -kInf, 0x8000000000000000ull, IE},
      {"fistp m64 too big", 0xDF, 7, 8, 0x037F, 0x1p63L, 0x8000000000000000ull, IE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh(c.control);
    Push(f, c.st0);
    Buffer m;
    ASSERT_EQ(Exec(f, c.opcode, Mem(c.reg), &m), Fpu_Result::Done);
    EXPECT_EQ(m.Le(0, c.size), c.image);
    EXPECT_EQ(f.status & kFlagBits, c.flags);
  }
  // Unmasked, an invalid store writes nothing and does not pop.
  Fpu_State f = Fresh(0x037E);
  Push(f, 1e10L);
  Buffer m;
  Exec(f, 0xDF, Mem(3), &m);
  // The fill is still there, so no byte of the indefinite was written either.
  EXPECT_EQ(m.Le(0, 2), 0xAAAAu);
  EXPECT_EQ(f.status & kFlagBits, IE | ES | B);
  // One value was pushed and FISTP left it in place for a handler to look at.
  EXPECT_EQ(Top(f), 7);
}

TEST(Fpu, IntegerLoads) {
  Fpu_State f = Fresh();
  Buffer m;
  m.Put(0, 2, 0x8000);
  Exec(f, 0xDF, Mem(0), &m);
  EXPECT_EQ(St(f, 0), -32768);
  m.Put(0, 4, 0x7FFFFFFF);
  Exec(f, 0xDB, Mem(0), &m);
  EXPECT_EQ(St(f, 0), 2147483647);
  // As a signed number this is -(2^63 - 1). Its magnitude takes 63 bits and the extended mantissa
  // has 64, so the load is exact and no PE appears below.
  m.Put(0, 8, 0x8000000000000001ull);
  Exec(f, 0xDF, Mem(5), &m);
  EXPECT_EQ(St(f, 0), -9223372036854775807.0L);
  EXPECT_EQ(f.status & kFlagBits, 0);
}

TEST(Fpu, PackedBcd) {
  struct Case {
    long double value;
    std::uint16_t control;
    std::vector<std::uint8_t> bcd;  // ten bytes, low digits first
    std::uint16_t flags;
  };
  // The tenth byte holds the sign, the other nine hold 18 digits, two to a byte. The first value,
  // -123456789012345678.9, rounds to ...679, so the lowest byte is 0x79. 1e18 needs a 19th digit
  // and gives the packed indefinite. -0.25 rounds to zero but keeps its sign byte.
  const Case cases[] = {
      {-1234567890123456789.0L / 10, 0x037F, {0x79, 0x56, 0x34, 0x12, 0x90, 0x78, 0x56, 0x34, 0x12, 0x80}, PE | C1},
      {999999999999999999.0L, 0x037F, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x00}, 0},
      {1e18L, 0x037F, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}, IE},
      {-0.25L, 0x037F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, PE},
      {2.5L, 0x0B7F, {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0}, PE | C1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.value));
    Fpu_State f = Fresh(c.control);
    Push(f, c.value);
    Buffer m;
    ASSERT_EQ(Exec(f, 0xDF, Mem(6), &m), Fpu_Result::Done);  // FBSTP
    EXPECT_EQ(std::vector<std::uint8_t>(m.bytes.begin(), m.bytes.begin() + 10), c.bcd);
    EXPECT_EQ(f.status & kFlagBits, c.flags);
    EXPECT_EQ(f.tag, 0xFFFF) << "popped";
    // The indefinite is no number, so there is nothing to read back.
    if (c.flags & IE) continue;
    Exec(f, 0xDF, Mem(4), &m);  // FBLD: the digits come back as the rounded value
    // A second coprocessor with the same control word rounds the same value, so the two paths must
    // agree to the bit. For -0.25 that means -0, not +0.
    Fpu_State g = Fresh(c.control);
    Push(g, c.value);
    Exec(g, 0xD9, 0xFC);  // FRNDINT
    EXPECT_EQ(Hex(St(f, 0)), Hex(St(g, 0)));
  }
}

TEST(Fpu, ComparesSetTheConditionCodes) {
  struct Case {
    const char* name;
    std::uint8_t opcode, modrm;
    long double st0, st1;
    std::uint16_t flags;  // with C3 C2 C0
    // Two pushes leave TOP at 6. One pop makes it 7, and two wrap it to 0.
    int top;              // after
  };
  const long double qnan = Bits(0x7FFF, 0xC000000000000000ull);
  // Unordered sets C3, C2 and C0 together. FCOM calls any NaN invalid, FUCOM just a signalling
  // one, so the same codes come with or without IE. -0 and +0 compare equal.
  const Case cases[] = {
      {"fcom greater", 0xD8, 0xD1, 2, 1, 0, 6},
      {"fcom less", 0xD8, 0xD1, 1, 2, C0, 6},
      {"fcom equal", 0xD8, 0xD1, -0.0L, 0.0L, C3, 6},
      {"fcom nan is invalid", 0xD8, 0xD1, qnan, 1, C3 | C2 | C0 | IE, 6},
      {"fucom quiet nan is not", 0xDD, 0xE1, 1, qnan, C3 | C2 | C0, 6},
      {"fucom signalling nan is", 0xDD, 0xE1, 1, Bits(0x7FFF, 0x8000000000000001ull), C3 | C2 | C0 | IE, 6},
      {"fcomp pops", 0xD8, 0xD9, 1, 2, C0, 7},
      {"fcompp pops two", 0xDE, 0xD9, 3, 2, 0, 0},
      {"fucompp pops two", 0xDA, 0xE9, 2, 2, C3, 0},
      {"fcom of a denormal", 0xD8, 0xD1, 0x1p-16440L, 0, DE, 6},
      {"ftst negative", 0xD9, 0xE4, -5, 0, C0, 6},
      {"ftst zero", 0xD9, 0xE4, 0, 7, C3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh();
    Push(f, c.st1);
    Push(f, c.st0);
    f.status |= C1;  // a compare clears it
    ASSERT_EQ(Exec(f, c.opcode, c.modrm), Fpu_Result::Done);
    // The condition codes join the usual mask, so a stale C1 or a code left set by mistake fails
    // the row.
    EXPECT_EQ(f.status & (kFlagBits | C0 | C2 | C3), c.flags);
    EXPECT_EQ(Top(f), c.top);
  }
  // FICOM m16 and FICOMP m32 against integers.
  Fpu_State f = Fresh();
  Push(f, -3);
  Buffer m;
  // 0xFFFD is -3, equal to ST0, so C3 is expected. The 0xFFFFFFFF further down is -1; -3 is less,
  // so C0.
  m.Put(0, 2, 0xFFFD);
  Exec(f, 0xDE, Mem(2), &m);
  EXPECT_EQ(f.status & (C0 | C2 | C3), C3);
  m.Put(0, 4, 0xFFFFFFFF);
  Exec(f, 0xDA, Mem(3), &m);
  EXPECT_EQ(f.status & (C0 | C2 | C3), C0);
  // FICOMP popped the one value there was.
  EXPECT_EQ(f.tag, 0xFFFF);
}

TEST(Fpu, ExamineClassifies) {
  struct Case {
    const char* name;
    long double value;
    std::uint16_t codes;  // C3 C2 C1 C0
  };
  // C1 carries the sign, for zeros and NaNs too, and the other three give the class. The unnormal
  // has a nonzero exponent but a clear integer bit, a form the coprocessor does not support, so it
  // sets no class bit.
  const Case cases[] = {
      {"normal", -1.5L, C2 | C1},
      {"zero", 0.0L, C3},
      {"negative zero", -0.0L, C3 | C1},
      {"infinity", kInf, C2 | C0},
      {"nan", kIndefinite, C1 | C0},
      {"denormal", 0x1p-16440L, C3 | C2},
      {"unnormal", Bits(0x3FFF, 0x4000000000000000ull), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh();
    Push(f, c.value);
    Exec(f, 0xD9, 0xE5);
    EXPECT_EQ(f.status & (C0 | C1 | C2 | C3), c.codes);
  }
  Fpu_State f = Fresh();
  Exec(f, 0xD9, 0xE5);
  // C1 is kept out of the mask, so the sign reported for an empty register is not pinned down.
  EXPECT_EQ(f.status & (C0 | C2 | C3), C3 | C0) << "empty";
}

TEST(Fpu, RemainderAndItsQuotientBits) {
  struct Case {
    const char* name;
    std::uint8_t modrm;
    long double st0, st1, expected;
    std::uint16_t codes;  // C0 = Q2, C3 = Q1, C1 = Q0, C2 incomplete
  };
  // The low three bits of the quotient are scattered over the codes: 11 by 2 gives 5, binary 101,
  // so C0 and C1. FPREM chops the quotient and FPREM1 rounds it to nearest, ties to even: 7 by 2
  // is 3.5, giving 3 with remainder 1 or 4 with remainder -1.
  const Case cases[] = {
      {"fprem 7 by 2: q 3", 0xF8, 7, 2, 1, C3 | C1},
      {"fprem -7 by 2 keeps the dividend's sign", 0xF8, -7, 2, -1, C3 | C1},
      {"fprem 13 by 3: q 4", 0xF8, 13, 3, 1, C0},
      {"fprem1 7 by 2: q 4, remainder -1", 0xF5, 7, 2, -1, C0},
      {"fprem1 5 by 2: q 2 (to even)", 0xF5, 5, 2, 1, C3},
      {"fprem 11 by 2: q 5", 0xF8, 11, 2, 1, C0 | C1},
      {"fprem 1 by 3: q 0", 0xF8, 1, 3, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh();
    // The divisor lies in ST1, so it is pushed before the dividend.
    Push(f, c.st1);
    Push(f, c.st0);
    Exec(f, 0xD9, c.modrm);
    EXPECT_EQ(Hex(St(f, 0)), Hex(c.expected));
    EXPECT_EQ(f.status & (C0 | C1 | C2 | C3), c.codes);
  }
  // Exponents far apart: a partial remainder, C2 set, and repeating ends
  // with the remainder fmod gives.
  Fpu_State f = Fresh();
  Push(f, 3);
  // One FPREM lowers the exponent by at most 63, and these operands are about 199 apart, so a
  // single step cannot finish.
  Push(f, 0x1p200L);
  Exec(f, 0xD9, 0xF8);
  EXPECT_TRUE(f.status & C2);
  // Counts the step already made; the cap of 20 keeps a reduction that makes no progress from
  // hanging the test.
  int rounds = 1;
  while ((f.status & C2) && rounds < 20) Exec(f, 0xD9, 0xF8), ++rounds;
  EXPECT_FALSE(f.status & C2);
  // The partial steps subtract exact multiples of 3, so no error builds up: 2 to an even power
  // leaves 1.
  EXPECT_EQ(St(f, 0), std::fmod(0x1p200L, 3.0L));
}

TEST(Fpu, OneOperandInstructions) {
  struct Case {
    const char* name;
    std::uint8_t modrm;
    std::uint16_t control;
    long double st0, st1;  // st1 only where used
    long double expected0, expected1;
    std::uint16_t flags;
  };
  const long double n = 0;  // unused
  // FSCALE chops ST1 to an integer first: 4.9 counts as 4, so 3 * 16 = 48, and -2.5 as -2, so 3 /
  // 4 = 0.75. FXTRACT splits -24 into -1.5 * 2^4, with the significand on top and the exponent
  // under it; zero has no exponent, so it gives -infinity and ZE.
  const Case cases[] = {
      {"fchs", 0xE0, 0x037F, 0.0L, n, -0.0L, n, 0},
      {"fabs", 0xE1, 0x037F, -kInf, n, kInf, n, 0},
      {"fsqrt", 0xFA, 0x037F, 2, n, Bits(0x3FFF, 0xB504F333F9DE6484ull), n, PE},
      {"fsqrt single precision", 0xFA, 0x007F, 2, n, static_cast<long double>(std::sqrt(2.0f)), n, PE},
      {"fsqrt of -0", 0xFA, 0x037F, -0.0L, n, -0.0L, n, 0},
      {"fsqrt of -1", 0xFA, 0x037F, -1, n, kIndefinite, n, IE},
      {"frndint nearest", 0xFC, 0x037F, -2.5L, n, -2, n, PE},
      {"frndint up", 0xFC, 0x0B7F, 2.1L, n, 3, n, PE | C1},
      {"fscale", 0xFD, 0x037F, 3, 4.9L, 48, 4.9L, 0},
      {"fscale down", 0xFD, 0x037F, 3, -2.5L, 0.75L, -2.5L, 0},
      {"fxtract", 0xF4, 0x037F, -24, n, -1.5L, 4, 0},
      {"fxtract of zero", 0xF4, 0x037F, 0.0L, n, 0.0L, -kInf, ZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fpu_State f = Fresh(c.control);
    // FSCALE is the one row that reads ST1, so just there is a second value pushed.
    const bool two = c.modrm == 0xFD;
    if (two) Push(f, c.st1);
    Push(f, c.st0);
    ASSERT_EQ(Exec(f, 0xD9, c.modrm), Fpu_Result::Done);
    EXPECT_EQ(Hex(St(f, 0)), Hex(c.expected0));
    // FXTRACT makes its own ST1 by pushing, so expected1 applies to it as well; elsewhere the
    // field is a filler.
    if (two || c.modrm == 0xF4) {
      EXPECT_EQ(Hex(St(f, 1)), Hex(c.expected1));
    }
    EXPECT_EQ(f.status & kFlagBits, c.flags);
  }
}

// Within one unit in the last place of the long double libm's value.
void Expect_Near_Ulp(long double got, long double want) {
  // Stepping towards 2 * want moves away from zero for either sign, so the difference is one unit
  // at want's magnitude. For a want of zero the tolerance is zero, and a NaN on either side fails
  // the comparison.
  EXPECT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, 2 * want) - want)) << Hex(got) << " " << Hex(want);
}

TEST(Fpu, TranscendentalsAgreeWithLibm) {
  {
    Fpu_State f = Fresh();
    Push(f, 0.5L);
    Exec(f, 0xD9, 0xFE);  // FSIN
    Expect_Near_Ulp(St(f, 0), std::sin(0.5L));
    Exec(f, 0xD9, 0xFF);  // FCOS
    // FCOS worked on the sine left in ST0, so the reference is nested the same way; neither
    // instruction pushes, hence TOP 7 below.
    Expect_Near_Ulp(St(f, 0), std::cos(std::sin(0.5L)));
    EXPECT_EQ(Top(f), 7);
  }
  {
    Fpu_State f = Fresh();
    Push(f, 1.0L);
    Exec(f, 0xD9, 0xFB);  // FSINCOS: cos on top, sin under it
    Expect_Near_Ulp(St(f, 0), std::cos(1.0L));
    Expect_Near_Ulp(St(f, 1), std::sin(1.0L));
    Exec(f, 0xDD, 0xD8);  // FSTP ST0: drop cos
    Exec(f, 0xD9, 0xF2);  // FPTAN of sin 1: tan, then 1.0 pushed
    EXPECT_EQ(St(f, 0), 1.0L);
    Expect_Near_Ulp(St(f, 1), std::tan(std::sin(1.0L)));
  }
  {
    Fpu_State f = Fresh();
    Push(f, 3);  // y
    Push(f, 10); // x
    Exec(f, 0xD9, 0xF1);  // FYL2X: 3 log2 10, popped
    Expect_Near_Ulp(St(f, 0), 3 * std::log2(10.0L));
    EXPECT_EQ(Top(f), 7);
    // The 3 log2 10 from before stays beneath as y, and a negative x tests that the angle lands in
    // the second quadrant.
    Push(f, -1);
    Exec(f, 0xD9, 0xF3);  // FPATAN: atan2(ST1, ST0)
    Expect_Near_Ulp(St(f, 0), std::atan2(3 * std::log2(10.0L), -1.0L));
    Push(f, 0.75L);
    Exec(f, 0xD9, 0xF0);  // F2XM1
    Expect_Near_Ulp(St(f, 0), std::exp2(0.75L) - 1);
    Push(f, 1);
    Push(f, 0x1p-40L);
    Exec(f, 0xD9, 0xF9);  // FYL2XP1 of a tiny x keeps its precision
    // Forming 1 + x first would round away low bits of a small x; log1p keeps the reference as
    // precise as the result it judges.
    Expect_Near_Ulp(St(f, 0), std::log1p(0x1p-40L) / std::log(2.0L));
    Push(f, -0x1p-30L);
    Exec(f, 0xD9, 0xF0);
    // 2^x - 1 for a tiny x loses its digits to cancellation, so the reference goes through expm1
    // of x ln 2.
    Expect_Near_Ulp(St(f, 0), std::expm1(-0x1p-30L * std::log(2.0L)));
  }
  // Out of range: C2 set, ST0 as it was.
  Fpu_State f = Fresh();
  // The trigonometric instructions take operands below 2^63 in magnitude, so this is the first
  // value refused.
  Push(f, 0x1p63L);
  Exec(f, 0xD9, 0xFE);
  EXPECT_TRUE(f.status & C2);
  EXPECT_EQ(St(f, 0), 0x1p63L);
  Push(f, 1);
  Exec(f, 0xD9, 0xFE);
  // An operand in range clears the C2 left by the refused one, so software may test it after each
  // instruction.
  EXPECT_FALSE(f.status & C2);
  // Infinity is invalid.
  Push(f, kInf);
  Exec(f, 0xD9, 0xFF);
  EXPECT_EQ(Hex(St(f, 0)), Hex(kIndefinite));
  EXPECT_TRUE(f.status & IE);
}

TEST(Fpu, ConstantsRoundToTheControlWord) {
  struct Case {
    std::uint8_t modrm;
    std::uint16_t control;
    long double expected;
  };
  // The constants are rounded when loaded: pi ends in ...35 to nearest and ...34 chopped, log2 10
  // in ...FE to nearest and ...FF upward. One and zero are exact in each mode.
  const Case cases[] = {
      {0xE8, 0x037F, 1},
      {0xEE, 0x0B7F, 0},
      {0xEB, 0x037F, Bits(0x4000, 0xC90FDAA22168C235ull)},  // pi
      {0xEB, 0x0F7F, Bits(0x4000, 0xC90FDAA22168C234ull)},
      {0xE9, 0x037F, Bits(0x4000, 0xD49A784BCD1B8AFEull)},  // log2 10
      {0xE9, 0x0B7F, Bits(0x4000, 0xD49A784BCD1B8AFFull)},
      {0xEA, 0x037F, Bits(0x3FFF, 0xB8AA3B295C17F0BCull)},  // log2 e
      {0xEC, 0x077F, Bits(0x3FFD, 0x9A209A84FBCFF798ull)},  // log10 2
      {0xED, 0x037F, Bits(0x3FFE, 0xB17217F7D1CF79ACull)},  // ln 2
  };
  for (const Case& c : cases) {
    // As an int the byte prints as a number in the trace and not as a character.
    SCOPED_TRACE(static_cast<int>(c.modrm));
    Fpu_State f = Fresh(c.control);
    Exec(f, 0xD9, c.modrm);
    EXPECT_EQ(Hex(St(f, 0)), Hex(c.expected));
  }
  Fpu_State f = Fresh();
  Exec(f, 0xD9, 0xEB);
  EXPECT_EQ(St(f, 0), 3.14159265358979323846264338327950288L);
}

TEST(Fpu, StackFaults) {
  // Underflow: an empty operand gives the indefinite, with IE, SF, C1 clear.
  {
    Fpu_State f = Fresh();
    Push(f, 1);
    // Set beforehand, so its absence from the flags below shows that the underflow cleared it.
    f.status |= C1;
    Exec(f, 0xD8, 0xC1);  // FADD ST, ST1: ST1 empty
    EXPECT_EQ(Hex(St(f, 0)), Hex(kIndefinite));
    EXPECT_EQ(f.status & kFlagBits, IE | SF);
  }
  {
    Fpu_State f = Fresh();
    Buffer m;
    Exec(f, 0xD9, Mem(3), &m);  // FSTP m32 from an empty stack
    // The indefinite in single precision, the masked answer when there is no value to store.
    EXPECT_EQ(m.Le(0, 4), 0xFFC00000u);
    EXPECT_EQ(Top(f), 1) << "still popped";
  }
  // Overflow: the ninth push puts the indefinite over ST7, C1 set.
  {
    Fpu_State f = Fresh();
    for (int i = 0; i < 8; ++i) Exec(f, 0xD9, 0xE8);
    // Two zero bits per register mean valid: all eight are in use and TOP has come round to 0.
    EXPECT_EQ(f.tag, 0x0000);
    EXPECT_EQ(f.status & kFlagBits, 0);
    Exec(f, 0xD9, 0xE8);
    EXPECT_EQ(Hex(St(f, 0)), Hex(kIndefinite));
    EXPECT_EQ(f.status & kFlagBits, IE | SF | C1);
    EXPECT_EQ(f.tag >> 14, 2) << "ST0 is physical register 7 again, tagged special";
  }
  // Unmasked: nothing moves; ES and B say an exception waits.
  {
    Fpu_State f = Fresh(0x037E);
    for (int i = 0; i < 8; ++i) Exec(f, 0xD9, 0xEE);
    // 01 in each pair is the tag for zero, which FLDZ loaded eight times.
    EXPECT_EQ(f.tag, 0x5555);
    Exec(f, 0xD9, 0xE8);
    EXPECT_EQ(Top(f), 0);
    EXPECT_EQ(St(f, 0), 0);
    EXPECT_EQ(f.status & kFlagBits, IE | SF | C1 | ES | B);
    Exec(f, 0xDB, 0xE2);  // FNCLEX
    // FNCLEX drops the exception flags, SF, ES and B, but the condition codes stay, so C1
    // survives.
    EXPECT_EQ(f.status & kFlagBits, C1);
  }
  // FXCH with an empty register, FFREE, FINCSTP and FDECSTP.
  {
    Fpu_State f = Fresh();
    Push(f, 5);
    Exec(f, 0xD9, 0xC9);  // FXCH ST1
    // The empty ST1 is first filled with the indefinite, then the exchange takes place as usual.
    EXPECT_EQ(Hex(St(f, 0)), Hex(kIndefinite));
    EXPECT_EQ(St(f, 1), 5);
    EXPECT_EQ(f.status & kFlagBits, IE | SF);
    Exec(f, 0xDD, 0xC0);  // FFREE ST0
    // ST0 was physical register 7, so its pair, the top two bits, becomes 11. The 5 sits in
    // register 0, whose pair 00 is the lowest.
    EXPECT_EQ(f.tag, 0xFFFC);
    Exec(f, 0xD9, 0xF7);  // FINCSTP
    EXPECT_EQ(Top(f), 0);
    EXPECT_EQ(St(f, 0), 5);
    Exec(f, 0xD9, 0xF6);  // FDECSTP
    Exec(f, 0xD9, 0xF6);
    EXPECT_EQ(Top(f), 6);
    EXPECT_EQ(f.tag, 0xFFFC) << "the tags stay";
  }
}

TEST(Fpu, ControlAndStatusWords) {
  Fpu_State f = Fresh();
  Buffer m;
  m.Put(0, 2, 0x0C72);  // chop, single, IM unmasked over a pending IE
  Push(f, 1);
  f.status |= IE;
  Exec(f, 0xD9, Mem(5), &m);  // FLDCW
  EXPECT_EQ(f.control, 0x0C72);
  // Loading the control word weighs the pending flags against the new masks, so an old IE raises
  // ES and B with no further fault.
  EXPECT_EQ(f.status & (ES | B), ES | B);
  Exec(f, 0xD9, Mem(7), &m);  // FNSTCW
  EXPECT_EQ(m.Le(0, 2), 0x0C72u);
  Exec(f, 0xDD, Mem(7), &m);  // FNSTSW m16
  EXPECT_EQ(m.Le(0, 2), static_cast<std::uint64_t>(f.status));
  std::uint16_t ax = 0;
  EXPECT_EQ(Exec(f, 0xDF, 0xE0, nullptr, &ax), Fpu_Result::Store_Ax);
  // 0x3800 is TOP 7, from the one push.
  EXPECT_EQ(ax, 0x3800 | IE | ES | B);
  Exec(f, 0xDB, 0xE3);  // FNINIT
  EXPECT_EQ(f.control, 0x037F);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.tag, 0xFFFF);
  // FNENI, FNDISI and FNSETPM, meaningful on the 8087 and 80287, are accepted and do nothing.
  for (std::uint8_t nop : {0xE0, 0xE1, 0xE4}) EXPECT_EQ(Exec(f, 0xDB, nop), Fpu_Result::Done);
  EXPECT_EQ(Exec(f, 0xD9, 0xD0), Fpu_Result::Done);  // FNOP
  EXPECT_EQ(f.status, 0);
}

TEST(Fpu, EnvironmentLayouts) {
  Fpu_State f = Fresh();
  Push(f, 1);
  Push(f, 0);
  Push(f, kInf);
  // The last instruction, FADD m32 at 1234:0010, operand at 2000:0100.
  Buffer m;
  m.Put(0, 4, 0x3F800000);
  Fpu_Instruction fadd;
  fadd.opcode = 0xD8;
  // Mod 00, reg 0, r/m 6. The opcode kept for the environment is the low three bits of 0xD8 above
  // this byte: 0x006.
  fadd.modrm = 0x06;
  fadd.cs = 0x1234;
  fadd.ip = 0x0010;
  fadd.operand_seg = 0x2000;
  fadd.operand_offset = 0x0100;
  std::uint16_t ax = 0;
  x86::Fpu_Execute(f, fadd, &m, ax);
  const std::uint16_t status = f.status;
  // TOP is 5 after three pushes, 5 << 11 = 0x2800; infinity + 1 raises no flag.
  EXPECT_EQ(status, 0x2800);
  // FNSTENV in 16 bits: the pointers as 20-bit linear addresses, the opcode
  // beside the instruction pointer's top bits; the tags from the values.
  Buffer env;
  Fpu_Instruction stenv;
  stenv.opcode = 0xD9;
  stenv.modrm = Mem(6);
  stenv.ip = 0x9999;  // not an instruction that counts as the last one
  x86::Fpu_Execute(f, stenv, &env, ax);
  // Control, status, tags, then the pointers. 1234:0010 is linear 0x12350: 0x2350 in one word, the
  // 1 in the top four bits of the next, above opcode 0x006. 2000:0100 is 0x20100, split likewise.
  // Tags 0x1BFF are register 7 valid, 6 zero, 5 special, the rest empty.
  const std::uint16_t expected16[7] = {0x037F, status, 0x1BFF, 0x2350, 0x1006, 0x0100, 0x2000};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(env.Le(2 * i, 2), expected16[i]) << "word " << i;
  EXPECT_EQ(env.bytes[14], 0xAA);
  // FNSTENV then masks every exception.
  f.control = 0x0360;
  x86::Fpu_Execute(f, stenv, &env, ax);
  // The image holds the control word as it was before the masking, so that FLDENV can bring it
  // back.
  EXPECT_EQ(env.Le(0, 2), 0x0360u);
  EXPECT_EQ(f.control, 0x037F);
  // The 32-bit form: 28 bytes.
  Buffer env32;
  stenv.operand32 = true;
  x86::Fpu_Execute(f, stenv, &env32, ax);
  // The same seven values, each in a doubleword whose upper half is zero.
  const std::uint32_t expected32[7] = {0x037F, status, 0x1BFF, 0x2350, 0x1006, 0x0100, 0x2000};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(env32.Le(4 * i, 4), expected32[i]) << "dword " << i;
  EXPECT_EQ(env32.bytes[28], 0xAA);
  // FLDENV takes it back; an empty tag empties a register.
  Fpu_State g = Fresh();
  // FLDENV loads no registers, so their contents are put in place by hand to match the tags.
  g.st[7] = 1;
  g.st[6] = 0;
  g.st[5] = kInf;
  env.Put(4, 2, 0xBBFF);  // register 6 empty, register 7 said to be special
  EXPECT_EQ(Exec(g, 0xD9, Mem(4), &env), Fpu_Result::Done);
  EXPECT_EQ(g.control, 0x0360);
  EXPECT_EQ(g.status, status);
  // The image only decides empty or not; the rest follows from the contents. Register 7 holds 1,
  // so its claimed 10 becomes 00, register 6 stays empty at 11 and register 5 is special: 0x3BFF.
  EXPECT_EQ(g.tag, 0x3BFF);
  EXPECT_EQ(g.last_ip, 0x12350u);
  EXPECT_EQ(g.last_dp, 0x20100u);
  EXPECT_EQ(g.last_opcode, 0x006);
}

TEST(Fpu, SaveAndRestoreRoundTrip) {
  for (bool operand32 : {false, true}) {
    SCOPED_TRACE(operand32);
    // The size of the environment, after which the eight registers of ten bytes begin.
    const int env = operand32 ? 28 : 14;
    Fpu_State f = Fresh(0x0B7F);
    Push(f, 0.1L);
    Push(f, -0.0L);
    // A signalling NaN would change its bits if the save or restore converted it.
    Push(f, Bits(0x7FFF, 0x8000000000000001ull));
    Buffer m;
    m.bytes.assign(120, 0xAA);
    std::uint16_t ax = 0;
    EXPECT_EQ(Exec(f, 0xDD, Mem(6), &m, &ax, operand32), Fpu_Result::Done);  // FNSAVE
    EXPECT_EQ(f.tag, 0xFFFF) << "and the coprocessor initialised";
    EXPECT_EQ(f.control, 0x037F);
    // Registers in stack order after the environment: ST0 first.
    long double st0;
    std::memcpy(&st0, &m.bytes[env], 10);
    EXPECT_EQ(Hex(st0), Hex(Bits(0x7FFF, 0x8000000000000001ull)));
    EXPECT_EQ(m.bytes[env + 80 - 1 + 1], 0xAA) << "past the last register";
    EXPECT_EQ(Exec(f, 0xDD, Mem(4), &m, &ax, operand32), Fpu_Result::Done);  // FRSTOR
    EXPECT_EQ(f.control, 0x0B7F);
    EXPECT_EQ(Top(f), 5);
    // Registers 7, 6 and 5 hold 0.1, -0 and the NaN: valid, zero and special, the others empty.
    EXPECT_EQ(f.tag, 0x1BFF);
    EXPECT_EQ(Hex(St(f, 1)), Hex(-0.0L));
    EXPECT_EQ(Hex(St(f, 2)), Hex(0.1L));
  }
}

TEST(Fpu, InvalidEncodings) {
  // Pairs of opcode and ModRM, with mod 11 so that they name registers.
  const std::uint8_t registers[][2] = {
      {0xD9, 0xD1}, {0xD9, 0xD7}, {0xD9, 0xE2}, {0xD9, 0xE3}, {0xD9, 0xE6}, {0xD9, 0xE7}, {0xD9, 0xEF},
      {0xDA, 0xC0}, {0xDA, 0xE8}, {0xDA, 0xF1}, {0xDB, 0xC0}, {0xDB, 0xE5}, {0xDB, 0xE8}, {0xDB, 0xF7},
      {0xDD, 0xF0}, {0xDD, 0xFF}, {0xDE, 0xD8}, {0xDE, 0xDA}, {0xDF, 0xE1}, {0xDF, 0xE8}, {0xDF, 0xF0},
  };
  for (const auto& r : registers) {
    Fpu_State f = Fresh();
    Push(f, 1);
    // A refused encoding must leave the coprocessor as it was, so the state is kept for
    // comparison.
    const Fpu_State before = f;
    EXPECT_EQ(Exec(f, r[0], r[1]), Fpu_Result::Invalid) << std::hex << int(r[0]) << " " << int(r[1]);
    EXPECT_EQ(f.status, before.status);
    EXPECT_EQ(f.tag, before.tag);
    EXPECT_EQ(Hex(St(f, 0)), Hex(St(before, 0)));
  }
  // Pairs of opcode and reg field; Mem turns the second into a ModRM byte.
  const std::uint8_t memory[][2] = {{0xD9, 1}, {0xDB, 1}, {0xDB, 4}, {0xDB, 6}, {0xDD, 1}, {0xDD, 5}, {0xDF, 1}};
  for (const auto& r : memory) {
    Fpu_State f = Fresh();
    Buffer m;
    EXPECT_EQ(Exec(f, r[0], Mem(r[1]), &m), Fpu_Result::Invalid) << std::hex << int(r[0]) << " /" << int(r[1]);
  }
}

}  // namespace
