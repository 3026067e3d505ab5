// The system file table and the job file tables of the processes over it.
#include "machine/dos_handle_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_state.h"
#include "machine/dos_structures.h"
#include "machine/memory.h"

namespace dos {

namespace {

struct Jft {
  std::uint32_t at = 0;
  std::uint16_t size = 0;
};

// Whether [from, to) lies inside one memory block that `psp` owns.
bool In_Block_Of(std::uint16_t psp, std::uint32_t from, std::uint32_t to) {
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x1000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return false;
    const std::uint32_t start = mem::Linear(std::uint16_t(m.seg + 1), 0);
    const std::uint32_t end = start + std::uint32_t(m.Size()) * 16;
    if (from >= start && to <= end) return m.Owner() == psp;
    if (m.Last() || end >= mem::kConventionalTop) return false;
    m = m.Next();
  }
  return false;
}

// The job file table of `psp` as the machine uses it. A program may write
// anything at PSP:32h and PSP:34h, and ending it closes what its table
// names, so the table is taken only where it is sound: 1 to 255 entries
// inside a block of the program's own (its PSP's block, or one it
// allocated). Otherwise it is the 20 entries at PSP:18h, or none for a
// PSP that is no PSP in conventional memory.
Jft Table_Of(std::uint16_t psp) {
  if (psp < kFirstMcb || mem::Linear(psp, 0x100) > mem::kConventionalTop) return {};
  const std::uint32_t p = mem::Linear(psp, 0);
  const std::uint16_t size = mem::Peek_Word(p + layout::psp::kJftSize);
  const mem::Far_Ptr at{mem::Peek_Word(p + layout::psp::kJftPointer), mem::Peek_Word(p + layout::psp::kJftPointer + 2u)};
  const Jft own{p + layout::psp::kJft, kJftDefault};
  if (at == mem::Far_Ptr{layout::psp::kJft, psp}) return size <= kJftDefault && size > 0 ? Jft{own.at, size} : own;
  if (size == 0 || size > 255 || at.Linear() + size > mem::kConventionalTop) return own;
  if (!In_Block_Of(psp, at.Linear(), at.Linear() + size)) return own;
  return {at.Linear(), size};
}

}  // namespace

std::uint16_t Jft_Size(std::uint16_t psp) { return Table_Of(psp).size; }

std::uint32_t Jft_Address(std::uint16_t psp) { return Table_Of(psp).at; }

namespace {

// The linear address of handle `h`'s byte in `psp`'s table, or 0 when the
// handle is out of the table.
std::uint32_t Slot(std::uint16_t psp, std::uint16_t h) {
  const Jft t = Table_Of(psp);
  return h < t.size ? t.at + h : 0;
}

}  // namespace

// A handle leads to a byte in the process's table, and that byte is the index of a system file
// table entry. An index out of range or an entry without references gives -1, as a closed handle
// does.
int Sft_Index(std::uint16_t psp, std::uint16_t h) {
  const std::uint32_t a = Slot(psp, h);
  if (!a) return -1;
  const std::uint8_t i = mem::Peek_Byte(a);
  if (i >= kSftEntries || St().sft[i].refs <= 0) return -1;
  return i;
}

// Works by pointer difference, so `h` must be an element of the table itself, never a copy.
int Sft_Index_Of(const Handle& h) { return int(&h - St().sft); }

Handle* Get(std::uint16_t h) {
  const int i = Sft_Index(St().psp, h);
  return i < 0 ? nullptr : &St().sft[i];
}

// Finds the lowest closed handle of the current process but reserves nothing: until Point_Handle
// fills the byte, a second call gives the same number.
int Free_Slot(std::uint16_t& h) {
  const std::uint16_t psp = St().psp;
  for (std::uint16_t i = 0, n = Jft_Size(psp); i < n; ++i)
    if (Slot(psp, i) && Sft_Index(psp, i) < 0) { h = i; return kOk; }
  return kTooManyOpenFiles;
}

// Writes the byte only. Counting the new reference, and releasing the entry the handle had before,
// is up to the caller.
void Point_Handle(std::uint16_t h, Handle& entry) {
  if (std::uint32_t a = Slot(St().psp, h)) mem::Poke_Byte(a, std::uint8_t(Sft_Index_Of(entry)));
}

int Handle_Available() {
  std::uint16_t h;
  if (Free_Slot(h)) return kTooManyOpenFiles;
  for (const Handle& e : St().sft)
    if (e.refs == 0) return kOk;
  return kTooManyOpenFiles;
}

// `h` may already be set when the call fails, because the handle is found before the search for a
// free entry.
int New_Handle(std::uint16_t& h, Handle*& entry) {
  if (int e = Free_Slot(h)) return e;
  for (Handle& e : St().sft)
    if (e.refs == 0) {
      e = Handle{};
      e.refs = 1;
      Point_Handle(h, e);
      entry = &e;
      return kOk;
    }
  return kTooManyOpenFiles;
}

// Drops one reference, and only the last one closes the host file. The handle's table byte stays,
// so callers must clear or overwrite it before the entry is used again.
void Release(Handle& h) {
  if (h.refs > 1) { --h.refs; return; }
  if (h.kind == Kind::File) host::files::Close(h.fd);
  auto& locks = St().locks;
  const int entry = Sft_Index_Of(h);
  // Locks name their owner by entry index; left behind, they would pass to the next file opened in
  // this entry.
  std::erase_if(locks, [&](const Region_Lock& l) { return l.entry == entry; });
  h = Handle{};
}

// ---- Record locks -----------------------------------------------------------------

int Lock_Region(std::uint16_t handle, std::uint32_t start, std::uint32_t length) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind != Kind::File || length == 0) return kOk;
  // In 64 bits the end cannot wrap: start FFFFFFF0h with length 20h ends at 100000010h.
  const std::uint64_t end = std::uint64_t(start) + length;
  // Ends are exclusive: with 100 to 109 locked, a lock at 110 passes and one at 105 fails. An
  // overlap with the entry's own lock fails too.
  for (const Region_Lock& l : St().locks)
    if (l.host == h->host && start < l.start + l.length && l.start < end) return kLockViolation;
  St().locks.push_back(Region_Lock{h->host, Sft_Index_Of(*h), start, length});
  return kOk;
}

// Only a lock with the same entry, start and length is removed; part of a region cannot be
// unlocked.
int Unlock_Region(std::uint16_t handle, std::uint32_t start, std::uint32_t length) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind != Kind::File || length == 0) return kOk;
  auto& locks = St().locks;
  const int entry = Sft_Index_Of(*h);
  for (auto it = locks.begin(); it != locks.end(); ++it)
    if (it->entry == entry && it->start == start && it->length == length) {
      locks.erase(it);
      return kOk;
    }
  return kLockViolation;
}

// ---- The size of a job file table ---------------------------------------------------

// A table of more than 20 handles lives in a memory block of the program's
// own; 20 or fewer go back into the PSP. Handles open beyond the new size
// make the call fail with error 4, as do blocks DOS cannot find.
int Set_Handle_Count(std::uint16_t count) {
  State& s = St();
  const std::uint16_t psp = s.psp, old_size = Jft_Size(psp);
  const std::uint32_t old_at = Jft_Address(psp);
  for (std::uint16_t h = count; h < old_size; ++h)
    if (Sft_Index(psp, h) >= 0) return kTooManyOpenFiles;
  std::vector<std::uint8_t> entries(std::max<std::size_t>(count, kJftDefault), kJftClosed);
  for (std::uint16_t h = 0; h < std::min(old_size, count); ++h)
    if (std::uint32_t a = Slot(psp, h)) entries[h] = mem::Peek_Byte(a);
  const bool own_block = old_at != mem::Linear(psp, layout::psp::kJft);
  mem::Far_Ptr at{layout::psp::kJft, psp};
  std::uint16_t size = kJftDefault;
  if (count > kJftDefault) {
    std::uint16_t seg = 0, largest = 0;
    if (int e = Allocate(std::uint16_t((count + 15) / 16), seg, largest)) return e;
    at = {0, seg};
    size = count;
  }
  std::memcpy(mem::Ptr(at.Linear()), entries.data(), size);
  if (own_block) Free(std::uint16_t(old_at >> 4));
  mem::Poke_Word(mem::Linear(psp, layout::psp::kJftSize), size);
  mem::Poke_Word(mem::Linear(psp, layout::psp::kJftPointer), at.ofs);
  mem::Poke_Word(mem::Linear(psp, layout::psp::kJftPointer + 2), at.seg);
  return kOk;
}

void Init_Jft(std::uint16_t psp) {
  namespace at = layout::psp;
  std::memset(mem::Ptr(psp, at::kJft), kJftClosed, kJftDefault);
  mem::Poke_Word(mem::Linear(psp, at::kJftSize), kJftDefault);
  mem::Poke_Word(mem::Linear(psp, at::kJftPointer), at::kJft);
  mem::Poke_Word(mem::Linear(psp, at::kJftPointer + 2), psp);
}

void Inherit_Handles(std::uint16_t parent_psp, std::uint16_t child_psp) {
  State& s = St();
  // Must come first, since Slot reads the child's table size and pointer from its PSP.
  Init_Jft(child_psp);
  const std::uint16_t n = std::min(Jft_Size(parent_psp), Jft_Size(child_psp));
  for (std::uint16_t h = 0; h < n; ++h) {
    const std::uint32_t to = Slot(child_psp, h);
    if (!to) continue;
    const int i = Sft_Index(parent_psp, h);
    if (i < 0 || s.sft[i].no_inherit) {
      mem::Poke_Byte(to, kJftClosed);
      continue;
    }
    // One reference per inherited handle: three handles on one entry add three.
    ++s.sft[i].refs;
    mem::Poke_Byte(to, std::uint8_t(i));
  }
}

void Close_Process_Handles(std::uint16_t psp, const std::vector<std::uint16_t>& keep) {
  int kept[kSftEntries] = {};
  std::vector<std::uint16_t> tables;
  for (std::uint16_t other : keep)
    if (other != psp && std::find(tables.begin(), tables.end(), other) == tables.end()) tables.push_back(other);
  for (std::uint16_t other : tables)
      for (std::uint16_t h = 0, n = Jft_Size(other); h < n; ++h)
        if (const int i = Sft_Index(other, h); i >= 0) ++kept[i];
  for (std::uint16_t h = 0, n = Jft_Size(psp); h < n; ++h) {
    const int i = Sft_Index(psp, h);
    // A reference the others' handles account for is none of this process's.
    if (i >= 0 && St().sft[i].refs > kept[i]) Release(St().sft[i]);
    if (std::uint32_t a = Slot(psp, h)) mem::Poke_Byte(a, kJftClosed);
  }
  // The files its FCBs left open go too.
  for (Handle& e : St().sft)
    if (e.refs > 0 && e.fcb_psp == psp) {
      e.fcb_psp = 0;
      Release(e);
    }
}

}  // namespace dos
