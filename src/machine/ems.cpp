// The expanded memory manager: handles of 16 KiB logical pages kept on the
// host, and a page frame of four physical pages at E000h inside the address
// space. Mapping a page copies the page that leaves the frame back to its
// store and the new one in, so what a program sees in the frame is real.
#include "machine/ems.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "machine/ems_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

namespace ems {

namespace {

constexpr std::uint16_t kFrameSeg = 0xE000;
constexpr int kPhysical = 4;
constexpr std::uint16_t kMaxHandles = 255;
// Marks a frame slot with nothing mapped. Allocate stops at handle 255, so no real handle has this
// value.
constexpr std::uint16_t kNone = 0xFFFF;

struct Mapping {
  std::uint16_t handle = kNone, logical = 0;
};

// The pages live in host memory and are freed when the handle leaves the map. The saved map keeps
// handle and page numbers only, never the bytes of the pages.
struct Handle_Pages {
  std::vector<std::unique_ptr<std::uint8_t[]>> pages;
  bool saved = false;
  std::array<Mapping, kPhysical> saved_map;
};

struct State {
  bool installed = false, noframe = false;
  std::uint16_t total = 0;
  std::map<std::uint16_t, Handle_Pages> handles;
  std::array<Mapping, kPhysical> frame;
};

State& St() {
  static State s;
  return s;
}

// Physical page 2, for example, starts at E0000h + 2 * 4000h = E8000h.
std::uint8_t* Frame_Page(int physical) {
  return mem::Ptr(mem::Linear(kFrameSeg, 0) + std::uint32_t(physical) * kPageSize);
}

// Counted afresh from the handles, so Allocate and Release have no separate total to keep in step.
std::uint16_t Used() {
  std::uint32_t n = 0;
  for (auto& [h, p] : St().handles) n += std::uint32_t(p.pages.size());
  return std::uint16_t(n);
}

// Puts the frame's contents back into the logical page that is mapped there.
void Write_Back(int physical) {
  Mapping m = St().frame[physical];
  if (m.handle == kNone) return;
  auto it = St().handles.find(m.handle);
  if (it != St().handles.end() && m.logical < it->second.pages.size())
    std::memcpy(it->second.pages[m.logical].get(), Frame_Page(physical), kPageSize);
}

// The write-back must come first: it reads the old frame entry to learn where the frame's bytes
// belong. A mapped page must exist, since [] on the map would add an unknown handle with no pages.
// Unmapping leaves the frame's bytes as they are.
void Map_In(int physical, Mapping m) {
  Write_Back(physical);
  St().frame[physical] = m;
  if (m.handle == kNone) return;
  std::memcpy(Frame_Page(physical), St().handles[m.handle].pages[m.logical].get(), kPageSize);
}

// INT 67h, for programs that call the manager by its interrupt.
void Int67(Regs& r) {
  std::uint8_t status = 0x84;
  // The calls zero these before they can fail, so a failed 41h, 42h or 43h still overwrites the
  // result registers, with 0.
  std::uint16_t a = 0, b = 0;
  switch (r.ah()) {
    case 0x40: status = Installed() ? 0 : 0x80; break;
    case 0x41: status = Page_Frame(a); r.bx = a; break;
    case 0x42: status = Unallocated_Pages(a, b); r.bx = a; r.dx = b; break;
    case 0x43: status = Allocate(r.bx, a); r.dx = a; break;
    case 0x44: status = Map(r.al(), r.bx, r.dx); break;
    case 0x45: status = Release(r.dx); break;
    case 0x46: status = 0; r.set_al(0x40); break;
    case 0x47: status = Save_Page_Map(r.dx); break;
    case 0x48: status = Restore_Page_Map(r.dx); break;
    default: break;
  }
  r.set_ah(status);
}

}  // namespace

namespace internal {
void Boot(const machine::Settings& c) {
  State& s = St();
  // Drops the handles and mappings of an earlier boot along with their pages.
  s = State{};
  s.installed = c.ems_on;
  s.noframe = c.ems_noframe;
  // A remainder below 16 KiB is lost: 1000 KiB gives 62 pages.
  s.total = std::uint16_t(c.ems_kib / 16);
  if (s.installed) ivt::Set_Vector(0x67, ivt::Entry_Point(Int67));
}
}  // namespace internal

bool Installed() { return St().installed; }

std::uint8_t Page_Frame(std::uint16_t& segment) {
  segment = 0;
  if (!St().installed) return 0x80;
  // Without a frame the call still succeeds, with segment 0; Map is what refuses then.
  segment = St().noframe ? 0 : kFrameSeg;
  return 0;
}

std::uint8_t Unallocated_Pages(std::uint16_t& free, std::uint16_t& total) {
  free = total = 0;
  if (!St().installed) return 0x80;
  total = St().total;
  free = std::uint16_t(total - Used());
  return 0;
}

std::uint8_t Allocate(std::uint16_t pages, std::uint16_t& handle) {
  handle = 0;
  State& s = St();
  if (!s.installed) return 0x80;
  if (pages == 0) return 0x89;
  if (pages > s.total) return 0x87;
  // With 64 pages in total and 60 used, asking for 65 gives 87h, 5 gives 88h, and 4 succeeds.
  if (pages > s.total - Used()) return 0x88;
  // The lowest free number is taken, so a released handle's number comes back into use.
  std::uint16_t h = 1;
  while (h <= kMaxHandles && s.handles.count(h)) ++h;
  if (h > kMaxHandles) return 0x85;
  Handle_Pages& hp = s.handles[h];
  // The trailing () zeroes each new page.
  for (std::uint16_t i = 0; i < pages; ++i) hp.pages.emplace_back(new std::uint8_t[kPageSize]());
  handle = h;
  return 0;
}

std::uint8_t Map(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle) {
  State& s = St();
  if (!s.installed || s.noframe) return 0x80;
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) return 0x83;
  if (physical >= kPhysical) return 0x8B;
  if (logical == 0xFFFF) {  // unmap
    Map_In(physical, Mapping{});
    return 0;
  }
  if (logical >= it->second.pages.size()) return 0x8A;
  Map_In(physical, Mapping{handle, logical});
  return 0;
}

std::uint8_t Release(std::uint16_t handle) {
  State& s = St();
  if (!s.installed) return 0x80;
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) return 0x83;
  if (it->second.saved) return 0x86;  // a saved page map still holds this handle's context
  // The frame must forget the handle before its number is reused, or a later write-back would copy
  // old bytes into the new owner's page. Nothing is written back here, as the pages are about to
  // go.
  for (auto& m : s.frame)
    if (m.handle == handle) m = Mapping{};
  s.handles.erase(it);
  return 0;
}

std::uint8_t Save_Page_Map(std::uint16_t handle) {
  State& s = St();
  if (!s.installed) return 0x80;
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) return 0x83;
  // One save per handle; a second needs a restore first.
  if (it->second.saved) return 0x8D;
  it->second.saved = true;
  it->second.saved_map = s.frame;
  return 0;
}

std::uint8_t Restore_Page_Map(std::uint16_t handle) {
  State& s = St();
  if (!s.installed) return 0x80;
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) return 0x83;
  if (!it->second.saved) return 0x8E;
  // A restore uses up the save: another one returns 8Eh, and Release accepts the handle again.
  it->second.saved = false;
  auto saved = it->second.saved_map;
  for (int p = 0; p < kPhysical; ++p) {
    Mapping m = saved[p];
    // A handle released since the save leaves its slot unmapped.
    if (m.handle != kNone && !s.handles.count(m.handle)) m = Mapping{};
    // A slot that already holds the right page is skipped, which spares copying 16 KiB out and
    // back.
    if (m.handle != s.frame[p].handle || m.logical != s.frame[p].logical) Map_In(p, m);
  }
  return 0;
}

}  // namespace ems
