// The few ports DOS programs read, answered as a PC's are: the timer (40h-43h,
// cpu_pit.cpp), the keyboard controller (60h data, 61h the
// speaker gate, 64h status), the interrupt controller (20h commands, 21h
// mask) and the video adapter's (3C0h-3DAh, vga.cpp).
#include "machine/bios.h"
#include "machine/cpu_internal.h"
#include "machine/vga.h"

namespace cpu {

namespace {
std::uint8_t pic_mask = 0;      // IRQ 0 (timer) and 1 (keyboard) enabled, as DOS leaves them
std::uint8_t scan_code = 0;
std::uint8_t port61 = 0;
}  // namespace

std::uint8_t Port_In(std::uint16_t port) {
  if (std::uint8_t v; vga::Port_In(port, v)) return v;
  switch (port) {
    case 0x40: return Pit_Read();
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
    default: return 0xFF;    // nothing on the bus
  }
}

void Port_Out(std::uint16_t port, std::uint8_t value) {
  if (vga::Port_Out(port, value)) return;
  switch (port) {
    case 0x40: Pit_Reload(value); break;
    case 0x43: Pit_Command(value); break;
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
