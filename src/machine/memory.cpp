#include "machine/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace mem {

namespace {
int memory_fd = -1;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

// The megabyte is one block of host memory mapped twice, at 0 and again at
// 1 MiB, so the host sees the wrap as the processor does: FFFF:0010 is the
// byte at 0000:0000, and any 64 KiB from any seg:ofs lie inside the mapping.
std::uint8_t* Map_Once() {
  memory_fd = memfd_create("tolvane-megabyte", MFD_CLOEXEC);
  if (memory_fd < 0 || ftruncate(memory_fd, kWrap) != 0) Fail("address space");
  void* area = mmap(nullptr, kMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) Fail("address space");
  auto* base = static_cast<std::uint8_t*>(area);
  for (std::uint32_t at = 0; at < kMapped; at += kWrap)
    if (mmap(base + at, kWrap, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, memory_fd, 0) == MAP_FAILED)
      Fail("address space");
  return base;
}
}  // namespace

std::uint8_t* Base() {
  static std::uint8_t* base = Map_Once();
  return base;
}

std::uint8_t* Guest(std::uint16_t seg, std::uint16_t ofs) {
  static_assert(kWrap + kGuestSpan <= kMapped, "a span from the top of the megabyte stays mapped");
  return Ptr(Guest_Linear(seg, ofs));
}

void Clear_All() { Release_Range(0, kWrap); }

void Release_Range(std::uint32_t from, std::uint32_t to) {
  if (from >= kWrap) from -= kWrap, to -= kWrap;
  if (to > kWrap) to = kWrap;
  if (from >= to) return;
  Base();
  std::uint32_t first_page = (from + kHostPage - 1) / kHostPage * kHostPage;
  std::uint32_t last_page = to / kHostPage * kHostPage;
  if (first_page >= last_page) {
    std::memset(Ptr(from), 0, to - from);
    return;
  }
  std::memset(Ptr(from), 0, first_page - from);
  std::memset(Ptr(last_page), 0, to - last_page);
  // A hole punched in the memory file drops the pages: the host gets the
  // memory back and the next touch (through either mapping) sees zeros.
  if (fallocate(memory_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, first_page, last_page - first_page) != 0)
    std::memset(Ptr(first_page), 0, last_page - first_page);
}

}  // namespace mem
