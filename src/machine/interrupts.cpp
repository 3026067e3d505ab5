#include "machine/interrupts.h"

#include <map>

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
  return at;
}

void Call(mem::Far_Ptr p, Regs& r) {
  auto& code = Code();
  auto it = code.find(p.Linear());
  if (it != code.end()) it->second(r);
}

}  // namespace ivt
