/*
 * Switches drive and printer faults directly in the DOS state, and measures memory from the
 * machine's own tables or the host's page map. The page counts give 0 when their query fails,
 * which looks the same as nothing in use.
 */
#include "support/machine_probes.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "machine/dos_state.h"
#include "machine/ems.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace probes {

void Set_Write_Protect(std::uint8_t drive, bool on) {
  if (drive < 26) dos::St().drives[drive].cfg.read_only = on;
}

void Set_Not_Ready(std::uint8_t drive, bool on) {
  if (drive < 26) dos::St().drives[drive].cfg.not_ready = on;
}

void Set_Printer_Fault(std::uint8_t code) { dos::St().printer_fault = code; }

std::uint16_t Ems_Pages_Allocated() {
  std::uint16_t free = 0, total = 0;
  if (ems::Unallocated_Pages(free, total) != 0) return 0;
  return std::uint16_t(total - free);
}

std::uint32_t Mem_Avail() {
  const std::uint32_t low = rt::Free_List_Low();
  std::uint32_t sum = low > rt::Heap_Ptr() ? low - rt::Heap_Ptr() : 0;
  // The list runs up to Heap_End in entries of 8 bytes, so one that starts 16 bytes below it has
  // two blocks to add.
  for (std::uint32_t at = low; at + 8 <= rt::Heap_End(); at += 8) {
    std::uint32_t start, end;
    std::memcpy(&start, mem::Ptr(at), 4);
    std::memcpy(&end, mem::Ptr(at + 4), 4);
    sum += end - start;
  }
  return sum;
}

std::uint64_t Resident_Bytes(std::uint32_t from, std::uint32_t to) {
  if (to > mem::kAddressSpace) to = mem::kAddressSpace;
  // mincore wants a start on a page boundary, so the range grows to whole pages. With pages of
  // 4096 bytes, 5000 to 9000 starts at 4096 and covers (4904 + 4095) / 4096 = 2 pages.
  const std::uint32_t first_page = from / mem::kHostPage * mem::kHostPage;
  const std::uint32_t pages = (to - first_page + mem::kHostPage - 1) / mem::kHostPage;
  std::vector<unsigned char> v(pages);
  if (mincore(mem::Ptr(first_page), std::size_t(pages) * mem::kHostPage, v.data()) != 0) return 0;
  std::uint64_t n = 0;
  for (unsigned char b : v) n += (b & 1) ? mem::kHostPage : 0;
  return n;
}

}  // namespace probes
