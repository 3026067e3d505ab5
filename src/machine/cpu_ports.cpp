// The few ports DOS programs read, answered as a PC's are: the timer (40h-43h)
// counting down at 1.19 MHz, the keyboard controller (60h data, 61h the
// speaker gate, 64h status), the interrupt controller (20h commands, 21h
// mask) and the CGA status port 3DAh (retrace bits that come and go).
#include <chrono>

#include "machine/bios.h"
#include "machine/cpu_internal.h"

namespace cpu {

namespace {
std::uint8_t pic_mask = 0;      // IRQ 0 (timer) and 1 (keyboard) enabled, as DOS leaves them
std::uint8_t scan_code = 0;
std::uint8_t port61 = 0;
std::uint16_t latched = 0;
bool latch_held = false, low_next = true;

// Timer 0's count: it runs down from 65,536 once a tick, at 1,193,182 Hz.
std::uint16_t Timer_Count() {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  const auto clocks = std::uint64_t(ns) * 1193182ull / 1000000000ull;
  return std::uint16_t(0x10000 - (clocks & 0xFFFF));
}
}  // namespace

std::uint8_t Port_In(std::uint16_t port) {
  switch (port) {
    case 0x40: {
      if (!latch_held) latched = Timer_Count();
      const bool low = low_next;
      low_next = !low_next;
      if (!low) latch_held = false;
      return low ? std::uint8_t(latched) : std::uint8_t(latched >> 8);
    }
    case 0x41: case 0x42: return 0;
    case 0x60: return scan_code;
    case 0x61: {
      // Bit 4 toggles with memory refresh, which timing loops watch.
      static bool refresh = false;
      refresh = !refresh;
      return std::uint8_t((port61 & 0x0F) | (refresh ? 0x10 : 0));
    }
    case 0x64: return 0x14;  // self-test passed, keyboard enabled, nothing waiting
    case 0x20: return 0;     // no interrupt requested or in service
    case 0x21: return pic_mask;
    case 0x3DA: return bios::Read_Status_Port();
    default: return 0xFF;    // nothing on the bus
  }
}

void Port_Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x43:
      // Counter latch command for timer 0: the count holds until both bytes are read.
      if ((value & 0xF0) == 0x00) {
        latched = Timer_Count();
        latch_held = true;
        low_next = true;
      }
      break;
    case 0x61: port61 = value; break;
    case 0x21:
      pic_mask = value;
      internal::Raise_Attention();  // an interrupt it unmasks may be due
      break;
    default: break;           // end of interrupt, timer reload, speaker tone: nothing to keep
  }
}

bool Irq_Enabled(int n) { return !(pic_mask & (1u << n)); }
void Set_Scan_Code(std::uint8_t scan) { scan_code = scan; }

}  // namespace cpu
