// The x87's environment in memory, in the real-mode layouts: FNSTENV and
// FLDENV (14 bytes, or 28 with a 32-bit operand size), FNSAVE and FRSTOR
// (the environment and the eight registers, ST0 first: 94 or 108 bytes).
// Real mode keeps the instruction and operand pointers as linear addresses.
#include "machine/x86/fpu_internal.h"

namespace x86::fpu {

namespace {

std::uint32_t Linear(std::uint16_t segment, std::uint32_t offset) {
  return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

// The tag word as stored: each non-empty register's tag taken from what it
// holds.
std::uint16_t Full_Tag(const Fpu_State& f) {
  std::uint16_t tag = 0;
  for (int p = 0; p < 8; ++p) {
    const int t = Physical_Tag(f, p) == kTagEmpty ? kTagEmpty : Tag_For(f.st[p]);
    tag = static_cast<std::uint16_t>(tag | t << (2 * p));
  }
  return tag;
}

int Environment_Size(bool operand32) { return operand32 ? 28 : 14; }

// The environment's words: control, status, tag, then the instruction
// pointer with the opcode, and the operand pointer.
void Write_Environment(Fpu_State& f, Fpu_Memory& m, bool operand32) {
  const std::uint32_t ip = Linear(f.last_cs, f.last_ip);
  const std::uint32_t dp = Linear(f.last_ds, f.last_dp);
  const std::uint32_t opcode = f.last_opcode & 0x07FF;
  if (operand32) {
    Write_Le(m, 0, 4, f.control);
    Write_Le(m, 4, 4, f.status);
    Write_Le(m, 8, 4, Full_Tag(f));
    Write_Le(m, 12, 4, ip & 0xFFFF);
    Write_Le(m, 16, 4, ((ip >> 16) << 12) | opcode);
    Write_Le(m, 20, 4, dp & 0xFFFF);
    Write_Le(m, 24, 4, (dp >> 16) << 12);
  } else {
    Write_Le(m, 0, 2, f.control);
    Write_Le(m, 2, 2, f.status);
    Write_Le(m, 4, 2, Full_Tag(f));
    Write_Le(m, 6, 2, ip & 0xFFFF);
    Write_Le(m, 8, 2, (((ip >> 16) & 0xF) << 12) | opcode);
    Write_Le(m, 10, 2, dp & 0xFFFF);
    Write_Le(m, 12, 2, ((dp >> 16) & 0xF) << 12);
  }
}

void Read_Environment(Fpu_State& f, Fpu_Memory& m, bool operand32) {
  const int w = operand32 ? 4 : 2;
  const auto word = [&](int index) { return Read_Le(m, static_cast<std::uint32_t>(index * w), w); };
  f.control = static_cast<std::uint16_t>((word(0) & 0x1F3F) | 0x0040);
  f.status = static_cast<std::uint16_t>(word(1));
  const std::uint16_t tag = static_cast<std::uint16_t>(word(2));
  const std::uint32_t ip_low = static_cast<std::uint32_t>(word(3) & 0xFFFF);
  const std::uint32_t ip_high = static_cast<std::uint32_t>(word(4));
  const std::uint32_t dp_low = static_cast<std::uint32_t>(word(5) & 0xFFFF);
  const std::uint32_t dp_high = static_cast<std::uint32_t>(word(6));
  const int high_bits = operand32 ? 16 : 4;
  const std::uint32_t high_mask = (1u << high_bits) - 1;
  f.last_cs = 0;
  f.last_ip = ip_low | (((ip_high >> 12) & high_mask) << 16);
  f.last_opcode = static_cast<std::uint16_t>(ip_high & 0x07FF);
  f.last_ds = 0;
  f.last_dp = dp_low | (((dp_high >> 12) & high_mask) << 16);
  // An empty tag empties the register; the others follow what it holds.
  for (int p = 0; p < 8; ++p) {
    const bool empty = ((tag >> (2 * p)) & 3) == kTagEmpty;
    Set_Physical_Tag(f, p, empty ? kTagEmpty : Tag_For(f.st[p]));
  }
}

}  // namespace

void Store_Environment(Fpu_State& f, Fpu_Memory& m, bool operand32) {
  Write_Environment(f, m, operand32);
  f.control |= kExceptions;  // FNSTENV then masks every exception
}

void Load_Environment(Fpu_State& f, Fpu_Memory& m, bool operand32) {
  Read_Environment(f, m, operand32);
}

void Save(Fpu_State& f, Fpu_Memory& m, bool operand32) {
  Write_Environment(f, m, operand32);
  const std::uint32_t at = static_cast<std::uint32_t>(Environment_Size(operand32));
  for (int i = 0; i < 8; ++i) {
    const Extended e = Bits_Of(St(f, i));
    Write_Le(m, at + 10 * static_cast<std::uint32_t>(i), 8, e.mantissa);
    Write_Le(m, at + 10 * static_cast<std::uint32_t>(i) + 8, 2, e.sign_exponent);
  }
  Fpu_Reset(f);
}

void Restore(Fpu_State& f, Fpu_Memory& m, bool operand32) {
  // The registers first: the tags read with the environment follow them.
  const std::uint16_t status = static_cast<std::uint16_t>(Read_Le(m, operand32 ? 4 : 2, 2));
  const int top = (status >> 11) & 7;
  const std::uint32_t at = static_cast<std::uint32_t>(Environment_Size(operand32));
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t base = at + 10 * static_cast<std::uint32_t>(i);
    f.st[(top + i) & 7] = From_Bits(Read_Le(m, base, 8), static_cast<std::uint16_t>(Read_Le(m, base + 8, 2)));
  }
  Read_Environment(f, m, operand32);
}

}  // namespace x86::fpu
