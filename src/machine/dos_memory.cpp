// Memory control blocks: allocate, free and resize.
#include "machine/dos.h"

#include <algorithm>
#include <cstring>

#include "machine/dos_state.h"
#include "machine/memory.h"

namespace dos {

namespace {

// ---- Memory control blocks ------------------------------------------------------------------

// Joins runs of free blocks, as DOS does when it walks the chain.
void Coalesce() {
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return;
    if (m.Last()) return;
    Mcb n = m.Next();
    if (m.Owner() == 0 && n.Owner() == 0 && (n.Type() == 'M' || n.Type() == 'Z')) {
      m.Set(n.Type(), 0, std::uint16_t(m.Size() + 1 + n.Size()));
      mem::Poke_Byte(mem::Linear(n.seg, 0), 0);
      continue;
    }
    m = n;
  }
}

// The block whose data starts at `segment`, when it is one of the chain.
bool Find_Block(std::uint16_t segment, Mcb& out) {
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return false;
    if (m.seg + 1 == segment) { out = m; return true; }
    if (m.Last()) return false;
    m = m.Next();
  }
  return false;
}

// Splits block `m` so that it keeps `paras` paragraphs; the rest becomes a free block.
void Split(Mcb m, std::uint16_t paras) {
  std::uint16_t old = m.Size();
  if (paras + 1 > old) return;  // no room for the header of the rest
  Mcb rest{std::uint16_t(m.seg + 1 + paras)};
  rest.Set(m.Type(), 0, std::uint16_t(old - paras - 1));
  rest.Set_Name("");
  m.Set('M', m.Owner(), paras);
}

}  // namespace

int Allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest) {
  Coalesce();
  segment = 0;
  largest = 0;
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return kMcbDestroyed;
    if (m.Owner() == 0) {
      if (m.Size() >= paragraphs) {
        Split(m, paragraphs);
        m.Set(m.Type(), St().psp ? St().psp : 8, m.Size());
        segment = std::uint16_t(m.seg + 1);
        return kOk;
      }
      largest = std::max(largest, m.Size());
    }
    if (m.Last()) break;
    m = m.Next();
  }
  return kNotEnoughMemory;
}

int Free(std::uint16_t segment) {
  Mcb m;
  if (!Find_Block(segment, m)) return kInvalidBlock;
  m.Set(m.Type(), 0, m.Size());
  Coalesce();
  return kOk;
}

int Resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest, Given_Up given_up) {
  largest = 0;
  Mcb m;
  if (!Find_Block(segment, m)) return kInvalidBlock;
  Coalesce();
  std::uint16_t size = m.Size();
  if (paragraphs <= size) {
    if (paragraphs + 1 <= size) {
      if (given_up == Given_Up::Released) {
        // The memory given up leaves the host too: its pages come back zero.
        std::uint32_t from = mem::Linear(std::uint16_t(m.seg + 1 + paragraphs), 0);
        std::uint32_t to = mem::Linear(std::uint16_t(m.seg + 1 + size), 0);
        mem::Release_Range(from, to);
      }
      Split(m, paragraphs);
      Coalesce();
    }
    return kOk;
  }
  std::uint32_t room = size;
  if (!m.Last()) {
    Mcb n = m.Next();
    if (n.Owner() == 0) room += 1u + n.Size();
  }
  if (room < paragraphs) {
    largest = std::uint16_t(room);
    return kNotEnoughMemory;
  }
  if (room > size) {
    Mcb n = m.Next();
    std::uint8_t type = n.Type();
    std::memset(mem::Ptr(n.seg, 0), 0, 16);
    m.Set(type, m.Owner(), std::uint16_t(room));
    Split(m, paragraphs);
  }
  return kOk;
}

}  // namespace dos
