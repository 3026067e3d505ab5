#include "machine/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace mem {

namespace {
std::uint8_t* Map_Once() {
  void* p = mmap(nullptr, kAddressSpace, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("address space");
    std::abort();
  }
  return static_cast<std::uint8_t*>(p);
}
}  // namespace

std::uint8_t* Base() {
  static std::uint8_t* base = Map_Once();
  return base;
}

void Clear_All() { Release_Range(0, kAddressSpace); }

void Release_Range(std::uint32_t from, std::uint32_t to) {
  if (to > kAddressSpace) to = kAddressSpace;
  if (from >= to) return;
  std::uint32_t first_page = (from + kHostPage - 1) / kHostPage * kHostPage;
  std::uint32_t last_page = to / kHostPage * kHostPage;
  if (first_page >= last_page) {
    std::memset(Ptr(from), 0, to - from);
    return;
  }
  std::memset(Ptr(from), 0, first_page - from);
  std::memset(Ptr(last_page), 0, to - last_page);
  // MADV_DONTNEED on a private anonymous mapping drops the pages: the host
  // gets the memory back and the next touch sees zeros.
  madvise(Ptr(first_page), last_page - first_page, MADV_DONTNEED);
}

}  // namespace mem
