// The PC's real-mode address space: 1 MiB, one host mapping for the life of
// the process. Linear address = 16 * segment + offset; with A20 off (as DOS 5
// runs programs while the HMA is unused) the processor drops bit 20, so
// FFFF:0010 and up wrap to 0000:0000 and up. The mapping repeats the
// megabyte above itself, so a host pointer made of any seg:ofs reads and
// writes what the processor would, for 64 KiB on from there.
//   0000:0000  interrupt vector table      0040:0000  BIOS data area
//   conventional memory up to A000:0000    B000/B800  text video memory
//   E000:0000  EMS page frame (when there is one)
#pragma once
#include <cstdint>
#include <cstring>

namespace mem {

constexpr std::uint32_t kWrap = 0x100000;           // the megabyte: bit 20 is dropped
constexpr std::uint32_t kAddressSpace = 0x110000;   // every seg:ofs lies below FFFF:FFFF + 1
constexpr std::uint32_t kMapped = 2 * kWrap;        // the host mapping: the megabyte twice
constexpr std::uint32_t kConventionalTop = 0xA0000;  // 640 KiB
constexpr std::uint32_t kHostPage = 4096;

struct Far_Ptr {
  std::uint16_t ofs{};
  std::uint16_t seg{};
  std::uint32_t Linear() const { return (std::uint32_t(seg) << 4) + ofs; }
  bool Null() const { return ofs == 0 && seg == 0; }
  friend bool operator==(const Far_Ptr&, const Far_Ptr&) = default;
};

constexpr std::uint32_t Linear(std::uint16_t seg, std::uint16_t ofs) {
  return (std::uint32_t(seg) << 4) + ofs;
}

// Host pointer of linear address 0; the mapping never moves.
std::uint8_t* Base();

// ---- Guest pointers -------------------------------------------------------------------
// The one way from a pointer a program gave (a DOS or BIOS call's DS:DX,
// ES:BX ...) to host memory: the wrap applied as the processor applies it.
// The `count` bytes from the host pointer stay inside the mapping for any
// count up to 64 KiB, whatever seg:ofs is.
constexpr std::uint32_t Wrapped(std::uint32_t linear) { return linear & (kWrap - 1); }
constexpr std::uint32_t Guest_Linear(std::uint16_t seg, std::uint16_t ofs) {
  return Wrapped((std::uint32_t(seg) << 4) + ofs);
}
constexpr std::uint32_t kGuestSpan = 0x10000;
std::uint8_t* Guest(std::uint16_t seg, std::uint16_t ofs);
// Any linear address below kMapped; above the megabyte it is the wrap.
inline std::uint8_t* Ptr(std::uint32_t linear) { return Base() + linear; }
inline std::uint8_t* Ptr(std::uint16_t seg, std::uint16_t ofs) { return Guest(seg, ofs); }

inline std::uint8_t Peek_Byte(std::uint32_t a) { return *Ptr(a); }
inline void Poke_Byte(std::uint32_t a, std::uint8_t v) { *Ptr(a) = v; }
inline std::uint16_t Peek_Word(std::uint32_t a) { return std::uint16_t(Ptr(a)[0] | (Ptr(a)[1] << 8)); }
inline void Poke_Word(std::uint32_t a, std::uint16_t v) { Ptr(a)[0] = std::uint8_t(v); Ptr(a)[1] = std::uint8_t(v >> 8); }

// Zero the whole address space (a machine boot).
void Clear_All();

// Give the host pages wholly inside [from, to) back to the host, so that they
// really leave memory and come back zero-filled; bytes at the partial edges
// are zeroed in place.
void Release_Range(std::uint32_t from, std::uint32_t to);

}  // namespace mem
