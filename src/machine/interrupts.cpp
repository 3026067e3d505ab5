#include "machine/interrupts.h"

#include <map>

#include "machine/cpu.h"
#include "machine/cpu_internal.h"

namespace ivt {

namespace {
// Code addresses of host handlers. Entries live as long as the process: a
// handler's address is part of the program, not of one machine boot.
std::map<std::uint32_t, Handler_Fn>& Code() {
  static std::map<std::uint32_t, Handler_Fn> code;
  return code;
}
constexpr std::uint16_t kRomSegment = 0xF000;
std::uint16_t next_rom_offset = 0x1000;

// The stub at a handler's entry: the trap into the machine, then IRET (a
// program that chains to the handler with a far jump or PUSHF/CALL FAR comes
// back through it).
void Write_Stub(std::uint32_t linear) {
  mem::Poke_Byte(linear, 0xCD);
  mem::Poke_Byte(linear + 1, cpu::kTrapInt);
  mem::Poke_Byte(linear + 2, 0xCF);
}
}  // namespace

mem::Far_Ptr Get_Vector(std::uint8_t n) {
  std::uint32_t a = std::uint32_t(n) * 4;
  return mem::Far_Ptr{mem::Peek_Word(a), mem::Peek_Word(a + 2)};
}

void Set_Vector(std::uint8_t n, mem::Far_Ptr p) {
  std::uint32_t a = std::uint32_t(n) * 4;
  mem::Poke_Word(a, p.ofs);
  mem::Poke_Word(a + 2, p.seg);
}

mem::Far_Ptr Entry_Point(Handler_Fn fn, mem::Far_Ptr at) {
  auto& code = Code();
  if (at.Null()) {
    for (auto& [linear, f] : code)
      if (f == fn && (linear >> 4) >= kRomSegment) return mem::Far_Ptr{std::uint16_t(linear - (kRomSegment << 4)), kRomSegment};
    at = mem::Far_Ptr{next_rom_offset, kRomSegment};
    next_rom_offset = std::uint16_t(next_rom_offset + 16);
  }
  code[at.Linear()] = fn;
  Write_Stub(at.Linear());
  cpu::Host_Wrote(at.Linear(), 3);
  return at;
}

void Call(mem::Far_Ptr p, Regs& r) {
  auto& code = Code();
  auto it = code.find(p.Linear());
  if (it != code.end()) {
    it->second(r);
    return;
  }
  if (mem::Peek_Byte(p.Linear()) == 0xCF) return;  // a bare IRET: nothing to run
  cpu::Call(p, r);
}

namespace internal {

Handler_Fn Handler_At(std::uint32_t linear) {
  auto& code = Code();
  auto it = code.find(linear);
  return it == code.end() ? nullptr : it->second;
}

void Write_Rom() {
  mem::Poke_Byte(cpu::kBareIret.Linear(), 0xCF);
  mem::Poke_Byte(cpu::kReturnStub.Linear(), 0xCD);
  mem::Poke_Byte(cpu::kReturnStub.Linear() + 1, cpu::kTrapInt);
  for (auto& [linear, f] : Code())
    if ((linear >> 4) >= kRomSegment) Write_Stub(linear);
  cpu::Host_Wrote(std::uint32_t(kRomSegment) << 4, 0x10000);
}

}  // namespace internal
}  // namespace ivt
