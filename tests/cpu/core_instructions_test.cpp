// The core's instructions where a 386 in real mode has its own rules that
// the 8086 recordings do not reach: the 386 instructions' special cases,
// 32-bit addressing, the 286 and 386 differences from the 8086. One row a
// case: the bytes (run to the HLT after them), registers and memory in,
// what must come out.
#include <gtest/gtest.h>

#include <utility>

#include "core_machine.h"

namespace {

using namespace x86;

// Register numbers of a row: 0-7 the general registers, then these.
constexpr int kSegBase = 8;  // 8 + Sreg
// Sreg numbers run from 0 to 5, so segment registers take 8-13. Get and Put treat whatever lies
// between 8 and 19 as a segment, so a row must not use 14-19, which would index past the six
// registers.
constexpr int kFlags = 20;

// Serves both as a value to load before the run and as a value to expect after it. The comparison
// is over all 32 bits, so a 16-bit result also states what the upper half must hold.
struct Reg_Value {
  int reg;
  std::uint32_t value;
};
using Bytes = std::vector<std::pair<std::uint32_t, std::uint8_t>>;  // linear address, byte

// The rows fill this by position, so an empty {} stands in for a field that is skipped to reach a
// later one. A row that ends early leaves the rest at their defaults, which check nothing.
struct Row {
  const char* what;
  std::vector<std::uint8_t> code;
  // Registers not named in `out` are not compared, so a row that must prove a register was left
  // alone has to list it, as the BSF of zero does with EAX.
  std::vector<Reg_Value> in, out;
  // Addresses are linear: with the segments at 1000h, offset 200h is 10200h. Some bytes are
  // decoys. With ES 2010h, offset FFFFh is 300FFh and the wrapped second byte is at 20100h, so the
  // 99h at 30100h would show up in EAX if the read ran straight on.
  Bytes memory_in = {}, memory_out = {};
  // Masks, not values: each bit in flags_set must be 1 after the run and each bit in flags_clear
  // must be 0. Flags in neither mask are not looked at.
  std::uint32_t flags_set = 0, flags_clear = 0;
};

// A segment register comes back zero-extended, so rows can state it as a plain 16-bit number.
std::uint32_t Get(const Registers& r, int reg) {
  if (reg < 8) return r.gpr[reg];
  if (reg < kFlags) return r.seg[reg - kSegBase];
  return r.eflags;
}

// General registers and EFLAGS are replaced whole, not merged. A row that loads the flags
// therefore supplies bit 1, which a 386 always has set: 0012h for AAS is that bit plus AF.
void Put(Registers& r, int reg, std::uint32_t v) {
  if (reg < 8)
    r.gpr[reg] = v;
  else if (reg < kFlags)
    r.seg[reg - kSegBase] = std::uint16_t(v);
  else
    r.eflags = v;
}

// Each row must run to its HLT without the processor asking for any interrupt; then only what the
// row lists is compared.
TEST(Core_Instructions, DoAsA386DoesInRealMode) {
  // Some results worked out. BTS with bit 17 goes 17 div 16 = 1 word up, to 10202h, and sets bit
  // 17 mod 16 = 1 there. ENTER 4, 2 from SP 100h pushes BP at FEh, the outer frame pointer at FCh
  // and the new frame's address FEh at FAh, then takes 4 off, leaving SP F6h. AAA on 00FBh adds
  // 106h, giving 0201h. The flag images pushed for POPF and POPFD have TF clear, since a
  // single-step trap would count as an interrupt raised.
  const Row rows[] = {
      {"movsx eax, bx", {0x66, 0x0F, 0xBF, 0xC3}, {{kEbx, 0x8001}}, {{kEax, 0xFFFF8001}}},
      // 16-bit offsets wrap within the segment, a word or dword at its end
      // too (ES 2010h: the segment's end is not at a page's end).
      {"a word read at offset FFFF wraps to offset 0", {0x26, 0x8B, 0x07}, {{kEbx, 0xFFFF}, {kSegBase + kEs, 0x2010}},
       {{kEax, 0x1234}}, {{0x300FF, 0x34}, {0x20100, 0x12}, {0x30100, 0x99}}},
      {"a dword read at offset FFFE wraps to offset 0", {0x26, 0x66, 0x8B, 0x07},
       {{kEbx, 0xFFFE}, {kSegBase + kEs, 0x2010}}, {{kEax, 0x44332211}},
       {{0x300FE, 0x11}, {0x300FF, 0x22}, {0x20100, 0x33}, {0x20101, 0x44}, {0x30100, 0x99}}},
      {"a dword read at offset FFFC, the last that does not wrap", {0x26, 0x66, 0x8B, 0x07},
       {{kEbx, 0xFFFC}, {kSegBase + kEs, 0x2010}}, {{kEax, 0x44332211}},
       {{0x300FC, 0x11}, {0x300FD, 0x22}, {0x300FE, 0x33}, {0x300FF, 0x44}, {0x20100, 0x99}}},
      {"a word stored at offset FFFF wraps to offset 0", {0x26, 0x89, 0x07},
       {{kEbx, 0xFFFF}, {kEax, 0xABCD}, {kSegBase + kEs, 0x2010}}, {}, {},
       {{0x300FF, 0xCD}, {0x20100, 0xAB}, {0x30100, 0}}},
      {"a dword stored at offset FFFD wraps to offset 0", {0x26, 0x66, 0x89, 0x07},
       {{kEbx, 0xFFFD}, {kEax, 0x11223344}, {kSegBase + kEs, 0x2010}}, {}, {},
       {{0x300FD, 0x44}, {0x300FE, 0x33}, {0x300FF, 0x22}, {0x20100, 0x11}, {0x30100, 0}}},
      {"movzx ecx, bl", {0x66, 0x0F, 0xB6, 0xCB}, {{kEbx, 0x1234ABCD}, {kEcx, 0xFFFFFFFF}}, {{kEcx, 0xCD}}},
      {"bsf of zero sets ZF and keeps the destination", {0x0F, 0xBC, 0xC3}, {{kEax, 0x1234}, {kEbx, 0}},
       {{kEax, 0x1234}}, {}, {}, kZF},
      {"bsr eax, ebx", {0x66, 0x0F, 0xBD, 0xC3}, {{kEbx, 0x00F00000}}, {{kEax, 23}}, {}, {}, 0, kZF},
      {"bt [bx], ax with bit -1 tests the top of the word below", {0x0F, 0xA3, 0x07},
       {{kEbx, 0x200}, {kEax, 0xFFFF}}, {}, {{0x101FF, 0x80}}, {}, kCF},
      {"bts [bx], ax with bit 17 sets bit 1 of the next word", {0x0F, 0xAB, 0x07}, {{kEbx, 0x200}, {kEax, 17}},
       {}, {}, {{0x10202, 0x02}, {0x10200, 0x00}}, 0, kCF},
      {"btc eax, 33 takes the number modulo 32", {0x66, 0x0F, 0xBA, 0xF8, 33}, {{kEax, 0x3}}, {{kEax, 0x1}}, {},
       {}, kCF},
      {"shld eax, ebx, 8", {0x66, 0x0F, 0xA4, 0xD8, 8}, {{kEax, 0x11223344}, {kEbx, 0xAABBCCDD}},
       {{kEax, 0x223344AA}}, {}, {}, kCF},
      {"shrd ax, bx, cl", {0x0F, 0xAD, 0xD8}, {{kEax, 0x1234}, {kEbx, 0x000F}, {kEcx, 4}}, {{kEax, 0xF123}}, {},
       {}, 0, kCF},
      {"shld by zero changes nothing", {0x66, 0x0F, 0xA5, 0xD8}, {{kEax, 0x80000000}, {kEcx, 32}},
       {{kEax, 0x80000000}}},
      {"setc al", {0xF9, 0x0F, 0x92, 0xC0}, {{kEax, 0xFF00}}, {{kEax, 0xFF01}}},
      {"setle byte [bx]", {0x31, 0xC0, 0x0F, 0x9E, 0x07}, {{kEbx, 0x300}}, {}, {{0x10300, 0x55}}, {{0x10300, 1}}},
      {"imul ecx, ebx overflowing", {0x66, 0x0F, 0xAF, 0xCB}, {{kEcx, 0x10000}, {kEbx, 0x10000}}, {{kEcx, 0}}, {},
       {}, kCF | kOF},
      {"imul ax, bx, -3", {0x6B, 0xC3, 0xFD}, {{kEbx, 5}}, {{kEax, 0xFFF1}}, {}, {}, 0, kCF | kOF},
      {"cwde", {0x66, 0x98}, {{kEax, 0x8000}}, {{kEax, 0xFFFF8000}}},
      {"cdq", {0x66, 0x99}, {{kEax, 0x80000000}}, {{kEdx, 0xFFFFFFFF}}},
      {"mov eax, [ebx+ecx*4+8]", {0x67, 0x66, 0x8B, 0x44, 0x8B, 0x08}, {{kEbx, 0x100}, {kEcx, 2}},
       {{kEax, 0x12345678}}, {{0x10110, 0x78}, {0x10111, 0x56}, {0x10112, 0x34}, {0x10113, 0x12}}},
      {"a 32-bit address with EBP as base is in SS", {0x67, 0x8A, 0x45, 0x00},
       {{kEbp, 0x10}, {kSegBase + kSs, 0x2000}}, {{kEax, 0x5A}}, {{0x20010, 0x5A}}},
      {"a SIB byte with no base takes a 32-bit displacement", {0x67, 0x8A, 0x04, 0x8D, 0x00, 0x01, 0x00, 0x00},
       {{kEcx, 1}}, {{kEax, 0x66}}, {{0x10104, 0x66}}},
      {"a word at offset FFFFh takes its second byte from offset 0", {0xA1, 0xFF, 0xFF},
       {{kSegBase + kDs, 0x2000}}, {{kEax, 0x1234}}, {{0x2FFFF, 0x34}, {0x20000, 0x12}}},
      {"push sp pushes SP as it was", {0x54, 0x58}, {}, {{kEax, 0xFFFE}}},
      {"popfd keeps IOPL and NT, never AC", {0x66, 0x68, 0xD7, 0x7E, 0x04, 0x00, 0x66, 0x9D, 0x66, 0x9C, 0x66, 0x58},
       {}, {{kEax, 0x00007ED7}}},
      {"pushf has bit 15 clear, unlike an 8086", {0x68, 0xFF, 0xFE, 0x9D, 0x9C, 0x58}, {}, {{kEax, 0x7ED7}}},
      {"shl ax, 33 shifts by one: counts are masked to 5 bits", {0xC1, 0xE0, 33}, {{kEax, 1}}, {{kEax, 2}}},
      {"rcl al, 9 turns the 9 bits once round", {0xF9, 0xC0, 0xD0, 9}, {{kEax, 0x81}}, {{kEax, 0x81}}, {}, {},
       kCF},
      {"enter 4, 2 copies the outer frame pointer", {0xC8, 0x04, 0x00, 0x02}, {{kEsp, 0x100}, {kEbp, 0x200}},
       {{kEbp, 0xFE}, {kEsp, 0xF6}}, {{0x101FE, 0xEF}, {0x101FF, 0xBE}},
       {{0x100FE, 0x00}, {0x100FF, 0x02}, {0x100FC, 0xEF}, {0x100FD, 0xBE}, {0x100FA, 0xFE}, {0x100FB, 0x00}}},
      {"lss sp, [bx]", {0x0F, 0xB2, 0x27}, {{kEbx, 0x300}}, {{kEsp, 0x1234}, {kSegBase + kSs, 0x3000}},
       {{0x10300, 0x34}, {0x10301, 0x12}, {0x10302, 0x00}, {0x10303, 0x30}}},
      {"lgs eax, [bx] with a 32-bit offset", {0x66, 0x0F, 0xB5, 0x07}, {{kEbx, 0x300}},
       {{kEax, 0x87654321}, {kSegBase + kGs, 0x4000}},
       {{0x10300, 0x21}, {0x10301, 0x43}, {0x10302, 0x65}, {0x10303, 0x87}, {0x10304, 0x00}, {0x10305, 0x40}}},
      {"jz near over a HLT", {0x31, 0xC0, 0x0F, 0x84, 0x01, 0x00, 0xF4, 0xB0, 0x07}, {}, {{kEax, 7}}},
      {"loop with a 32-bit address size counts in ECX", {0x66, 0xB9, 0x00, 0x00, 0x01, 0x00, 0x67, 0xE2, 0xFE}, {},
       {{kEcx, 0}}},
      {"rep stosb with a 32-bit address size uses ECX and EDI", {0x67, 0xF3, 0xAA},
       {{kEcx, 0x00000002}, {kEdi, 0x00000400}, {kEax, 0x77}}, {{kEcx, 0}, {kEdi, 0x402}}, {},
       {{0x10400, 0x77}, {0x10401, 0x77}, {0x10402, 0x00}}},
      {"mov ax, fs:[bx] takes the FS override", {0x64, 0x8B, 0x07}, {{kEbx, 2}, {kSegBase + kFs, 0x5000}},
       {{kEax, 0xBEEF}}, {{0x50002, 0xEF}, {0x50003, 0xBE}}},
      {"bswap eax", {0x66, 0x0F, 0xC8}, {{kEax, 0x11223344}}, {{kEax, 0x44332211}}},
      {"mov eax, cr0 shows a 387 present and real mode", {0x0F, 0x20, 0xC0}, {}, {{kEax, 0x10}}},
      {"smsw ax", {0x0F, 0x01, 0xE0}, {{kEax, 0xFFFF}}, {{kEax, 0x10}}},
      {"aaa carries from AL into AH", {0x37}, {{kEax, 0x00FB}}, {{kEax, 0x0201}}, {}, {}, kCF | kAF},
      {"aas borrows from AH", {0x3F}, {{kEax, 0x0502}, {kFlags, 0x0012}}, {{kEax, 0x030C}}, {}, {}, kCF | kAF},
      {"idiv with a quotient of -128 fits", {0xF6, 0xFB}, {{kEax, 0xFF80}, {kEbx, 1}}, {{kEax, 0x0080}}},
      {"mov ax, es from a register with a 32-bit operand clears the top", {0x66, 0x8C, 0xC0},
       {{kEax, 0xFFFFFFFF}, {kSegBase + kEs, 0x1234}}, {{kEax, 0x1234}}},
      {"pop word [esp] works out the address after the pop", {0x68, 0x34, 0x12, 0x67, 0x8F, 0x04, 0x24},
       {{kEsp, 0x200}}, {{kEsp, 0x200}}, {}, {{0x10200, 0x34}, {0x10201, 0x12}}},
      {"xadd", {0x0F, 0xC1, 0xD8}, {{kEax, 5}, {kEbx, 7}}, {{kEax, 12}, {kEbx, 5}}},
      {"cmpxchg, the accumulator unequal", {0x0F, 0xB1, 0xCB}, {{kEax, 1}, {kEbx, 2}, {kEcx, 3}},
       {{kEax, 2}, {kEbx, 2}}, {}, {}, 0, kZF},
      {"lock on a register form runs as without it", {0xF0, 0x01, 0xD8}, {{kEax, 1}, {kEbx, 2}}, {{kEax, 3}}},
  };
  for (const Row& row : rows) {
    // A new machine for each row, so memory, registers and recorded interrupts do not carry over
    // from the row before.
    Core_Machine m;
    std::vector<std::uint8_t> code = row.code;
    // HLT ends the row. Without it the processor would run on into the zeroed memory until the
    // step budget was spent, and report Stopped instead of Halted.
    code.push_back(0xF4);
    m.Load(code);
    for (const auto& [at, v] : row.memory_in) m.memory[at] = v;
    // This comes after the constructor's defaults (segments 1000h, SP FFFEh), so a row overrides
    // just the ones it names. PUSH SP names none and so expects FFFEh.
    for (const Reg_Value& in : row.in) Put(m.cpu->regs, in.reg, in.value);
    EXPECT_EQ(int(m.Run()), int(Stop_Reason::Halted)) << row.what;
    // The message is evaluated only when the check fails, so front() is not reached with an empty
    // list.
    EXPECT_TRUE(m.asked.empty()) << row.what << ": raised " << m.asked.front().vector;
    for (const Reg_Value& out : row.out)
      EXPECT_EQ(Get(m.cpu->regs, out.reg), out.value) << row.what << ", register " << out.reg;
    // A listed byte may also be one that must stay as it was: the BTS row expects 0 at 10200h, the
    // word below the one it changes.
    for (const auto& [at, v] : row.memory_out) EXPECT_EQ(m.memory[at], v) << row.what << ", byte at " << std::hex << at;
    EXPECT_EQ(m.cpu->regs.eflags & row.flags_set, row.flags_set) << row.what;
    EXPECT_EQ(m.cpu->regs.eflags & row.flags_clear, 0u) << row.what;
  }
}

// Exceptions come with IP at the instruction, its prefixes included (traps
// such as INT3 and INTO after it), and an invalid encoding is INT 6.
TEST(Core_Instructions, RaiseTheirExceptionWithIpWhereA386PutsIt) {
  // Code is loaded at offset 0, so `ip` is simply an index into the bytes.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    std::vector<Reg_Value> in;
    int vector;
    // For the DIV with a prefix, the NOP is byte 0 and the prefix byte 1, so IP is 1 and not 2,
    // where the opcode stands. INT3 at byte 1 gives 2, the byte after it.
    std::uint32_t ip;
  };
  // The division cases fail on the size of the quotient as well as on zero: 1000h / 1 does not fit
  // in AL, and -2^31 / -1 is 2^31, one more than a signed dword holds. The overlong case is
  // fifteen prefixes and a NOP, 16 bytes.
  const Case cases[] = {
      {"div by zero, at its prefix", {0x90, 0x2E, 0xF6, 0x36, 0x00, 0x02}, {}, 0, 1},
      {"div overflowing AL", {0xF6, 0xF3}, {{kEax, 0x1000}, {kEbx, 1}}, 0, 0},
      {"idiv of the least 64-bit number by -1", {0x66, 0xF7, 0xF9},
       {{kEdx, 0x80000000}, {kEax, 0}, {kEcx, 0xFFFFFFFF}}, 0, 0},
      {"idiv of -2^31 by -1", {0x66, 0xF7, 0xF9}, {{kEdx, 0xFFFFFFFF}, {kEax, 0x80000000}, {kEcx, 0xFFFFFFFF}}, 0, 0},
      {"aam 0", {0xD4, 0x00}, {}, 0, 0},
      {"int3, after it", {0x90, 0xCC}, {}, 3, 2},
      {"into with OF set, after it", {0xB0, 0x7F, 0x04, 0x01, 0xCE}, {}, 4, 5},
      {"bound out of range", {0x62, 0x07}, {{kEax, 5}, {kEbx, 0x300}}, 5, 0},
      {"bound with a register operand", {0x62, 0xC0}, {}, 6, 0},
      {"lea with a register operand", {0x8D, 0xC0}, {}, 6, 0},
      {"lds with a register operand", {0xC5, 0xC0}, {}, 6, 0},
      {"lss with a register operand", {0x0F, 0xB2, 0xC0}, {}, 6, 0},
      {"mov cs, ax", {0x8E, 0xC8}, {}, 6, 0},
      {"mov to segment register 6", {0x8E, 0xF0}, {}, 6, 0},
      {"c6 with reg 1", {0xC6, 0xC8, 0x00}, {}, 6, 0},
      {"pop with reg 1", {0x8F, 0xC8}, {}, 6, 0},
      {"fe with reg 2", {0xFE, 0xD0}, {}, 6, 0},
      {"ff with reg 7", {0xFF, 0xF8}, {}, 6, 0},
      {"jmp far with a register operand, at its prefix", {0x26, 0xFF, 0xE8}, {}, 6, 0},
      {"arpl has no real-mode form", {0x63, 0xC0}, {}, 6, 0},
      {"ud2", {0x0F, 0x0B}, {}, 6, 0},
      {"cpuid, which a 386 has not", {0x0F, 0xA2}, {}, 6, 0},
      {"sldt in real mode", {0x0F, 0x00, 0xC0}, {}, 6, 0},
      {"bt with an immediate and reg 0", {0x0F, 0xBA, 0xC0, 1}, {}, 6, 0},
      {"mov eax, cr1", {0x0F, 0x20, 0xC8}, {}, 6, 0},
      {"an instruction longer than 15 bytes",
       {0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x90}, {}, 0x0D, 0},
      {"a 32-bit stack offset beyond 64 KiB is a stack fault", {0x67, 0x8B, 0x45, 0x00}, {{kEbp, 0x10000}}, 0x0C, 0},
      {"a 32-bit string offset beyond 64 KiB, after the elements within", {0x67, 0xF3, 0xA4},
       {{kEsi, 0xFFFE}, {kEdi, 0}, {kEcx, 4}}, 0x0D, 0},
  };
  for (const Case& c : cases) {
    Core_Machine m;
    std::vector<std::uint8_t> code = c.code;
    // Should no exception come, the run reaches this HLT and gives Halted, which the check for
    // Stopped below catches.
    code.push_back(0xF4);
    m.Load(code);
    // BOUND reads two signed words at BX = 300h, the lower limit first and the upper at 302h.
    // Their high bytes are already zero, and AX = 5 is just past the upper limit. The other cases
    // do not use them.
    m.memory[0x10300] = 0;  // bounds 0..4
    m.memory[0x10302] = 4;
    for (const Reg_Value& in : c.in) Put(m.cpu->regs, in.reg, in.value);
    EXPECT_EQ(int(m.Run()), int(Stop_Reason::Stopped)) << c.what;
    // A spent step budget also gives Stopped, so this is what shows that an interrupt ended the
    // run. It is an ASSERT because the next lines index the record; a failure here leaves the test
    // and the remaining cases are not run.
    ASSERT_EQ(m.asked.size(), 1u) << c.what;
    EXPECT_EQ(m.asked[0].vector, c.vector) << c.what;
    // The hook records EIP when it is asked and answers Stop, so this is the address before any
    // vector is entered.
    EXPECT_EQ(m.asked[0].ip, c.ip) << c.what;
  }
}

// The string fault above stops with the two elements inside the segment
// done and the registers at the element that faulted.
TEST(Core_Instructions, AStringFaultLeavesTheRegistersAtTheFaultingElement) {
  Core_Machine m;
  // The 67h prefix makes the string use ESI, EDI and ECX. With 16-bit addressing SI would wrap
  // from FFFFh to 0 and nothing would fault.
  m.Load({0x67, 0xF3, 0xA4, 0xF4});
  m.memory[0x1FFFE] = 0xAA;
  m.memory[0x1FFFF] = 0xBB;
  // Two bytes remain below the segment's end, at 1FFFEh and 1FFFFh; the third element would be at
  // offset 10000h, which is beyond the limit.
  m.cpu->regs.gpr[kEsi] = 0xFFFE;
  // The destination is well away from the code at offset 0 and from the source bytes, so the copy
  // disturbs neither.
  m.cpu->regs.gpr[kEdi] = 0x8000;
  m.cpu->regs.gpr[kEcx] = 4;
  m.Run();
  // Four elements less the two copied. The faulting one is not counted, so ECX, ESI and EDI all
  // describe the element still to be done.
  EXPECT_EQ(m.cpu->regs.gpr[kEcx], 2u);
  EXPECT_EQ(m.cpu->regs.gpr[kEsi], 0x10000u);
  EXPECT_EQ(m.cpu->regs.gpr[kEdi], 0x8002u);
  // The two finished elements stay in memory: the fault does not undo them.
  EXPECT_EQ(m.memory[0x18000], 0xAA);
  EXPECT_EQ(m.memory[0x18001], 0xBB);
}

}  // namespace
