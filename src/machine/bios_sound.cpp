// The speaker: every beep is recorded with its frequency and length (tests
// read them), and rung on the terminal's bell.
#include <utility>
#include <vector>

#include "machine/bios.h"
#include "machine/bios_internal.h"

namespace bios {

namespace {
std::vector<std::pair<std::uint16_t, std::uint16_t>> beeps;
constexpr std::size_t kMaxRecorded = 4096;
}  // namespace

namespace hw {
void Record_Beep(std::uint16_t frequency, std::uint16_t milliseconds) {
  if (beeps.size() < kMaxRecorded) beeps.emplace_back(frequency, milliseconds);
}
void Clear_Beeps() { beeps.clear(); }
std::vector<std::pair<std::uint16_t, std::uint16_t>> Beeps() { return beeps; }
}  // namespace hw

void Beep(std::uint16_t frequency, std::uint16_t milliseconds) {
  hw::Record_Beep(frequency, milliseconds);
  hw::Ring_Bell();
}

}  // namespace bios
