// Calling INT 21h from a host-side test: registers in, registers out, with
// buffers in a scratch segment no program uses (upper memory at D000h, where
// a PC without adapter ROMs there has nothing).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "machine/interrupts.h"
#include "machine/memory.h"

constexpr std::uint16_t kScratchSeg = 0xD000;
constexpr std::uint16_t kName = 0x0010;   // a name at DS:DX
constexpr std::uint16_t kName2 = 0x0090;  // a second name (rename)
constexpr std::uint16_t kBuf = 0x0200;    // data

// Registers as a call gives them: DS and ES default to the scratch segment.
inline Regs Int21(std::uint16_t ax, Regs in) {
  in.ax = ax;
  if (!in.ds) in.ds = kScratchSeg;
  if (!in.es) in.es = kScratchSeg;
  ivt::Interrupt(0x21, in);
  return in;
}

inline bool Carry(const Regs& r) { return r.flags & 1; }

inline void Put_Asciiz(std::uint16_t ofs, const std::string& s) {
  std::memcpy(mem::Ptr(kScratchSeg, ofs), s.c_str(), s.size() + 1);
}

inline std::string Get_Asciiz(std::uint16_t seg, std::uint16_t ofs) {
  return reinterpret_cast<const char*>(mem::Ptr(seg, ofs));
}

// Makes `psp` the running program, as 50h does.
inline void Set_Psp(std::uint16_t psp) { Int21(0x5000, {.bx = psp}); }
