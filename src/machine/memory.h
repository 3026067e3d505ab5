// The PC's real-mode address space: 1 MiB plus the 64 KiB above it, one host
// mapping for the life of the process. Linear address = 16 * segment + offset.
//   0000:0000  interrupt vector table      0040:0000  BIOS data area
//   conventional memory up to A000:0000    B000/B800  text video memory
//   E000:0000  EMS page frame (when there is one)
#pragma once
#include <cstdint>
#include <cstring>

namespace mem {

constexpr std::uint32_t kAddressSpace = 0x110000;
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
inline std::uint8_t* Ptr(std::uint32_t linear) { return Base() + linear; }
inline std::uint8_t* Ptr(std::uint16_t seg, std::uint16_t ofs) { return Ptr(Linear(seg, ofs)); }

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
