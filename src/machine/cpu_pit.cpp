// The programmable interval timer's channel 0 (ports 40h and 43h): a count
// that runs down at 1,193,182 Hz from its reload value, read whole through a
// latch or byte by byte, and reloaded by a program that wants its ticks at
// another rate (a game's 70 Hz or 1 kHz): the ticker and the run loop take
// INT 08h at that rate from then on.
#include <atomic>
#include <chrono>

#include "machine/cpu_internal.h"

namespace cpu {

namespace {
constexpr std::uint64_t kPitHz = 1193182;
// The fastest tick the host is asked for; a faster rate is a speaker trick
// or a mistake, and ticks at this rate keep the machine going.
constexpr long kShortestTickMicros = 100;

std::atomic<std::uint32_t> reload{0x10000};
std::uint16_t latched = 0;
bool latch_held = false, low_next = true;
// A reload being written: its low byte, then its high byte.
bool reload_high_next = false;
std::uint8_t reload_low = 0;

std::uint16_t Count() {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  const auto clocks = std::uint64_t(ns) * kPitHz / 1000000000ull;
  const std::uint32_t r = reload.load();
  return std::uint16_t(r - clocks % r);
}
}  // namespace

long Tick_Micros() {
  const long micros = long(std::uint64_t(reload.load()) * 1000000ull / kPitHz);
  return micros < kShortestTickMicros ? kShortestTickMicros : micros;
}

std::uint8_t Pit_Read() {
  if (!latch_held) latched = Count();
  const bool low = low_next;
  low_next = !low_next;
  if (!low) latch_held = false;
  return low ? std::uint8_t(latched) : std::uint8_t(latched >> 8);
}

void Pit_Command(std::uint8_t value) {
  if ((value & 0xC0) != 0) return;   // channels 1 and 2: the refresh and the speaker
  if ((value & 0x30) == 0x00) {
    // Counter latch: the count holds until both bytes are read.
    latched = Count();
    latch_held = true;
    low_next = true;
    return;
  }
  reload_high_next = false;
  low_next = true;
}

void Pit_Reload(std::uint8_t value) {
  if (!reload_high_next) {
    reload_low = value;
    reload_high_next = true;
    return;
  }
  reload_high_next = false;
  const std::uint32_t r = std::uint32_t(value) << 8 | reload_low;
  reload.store(r == 0 ? 0x10000 : r);
  internal::Raise_Attention();   // the next tick comes at the new rate
}

void Reset_Pit() {
  reload.store(0x10000);
  latch_held = false;
  low_next = true;
  reload_high_next = false;
}

}  // namespace cpu
