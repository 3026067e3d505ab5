// INT 16h at register level for DOS programs: the standard keyboard service
// (00h-02h) and the enhanced one of a 101-key BIOS (10h-12h), over the BIOS
// buffer. Only the enhanced calls hand out the keys the 101-key keyboard
// added (F11, F12, Ctrl-Up ...) and the grey keys' E0h characters.
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

namespace bios::hw {

namespace {
constexpr std::uint16_t kZero = 0x0040;
constexpr std::uint32_t kExtendedShift = 0x418, kKeyboardStatus = 0x496;

void Set_Zero(Regs& r, bool on) { r.flags = std::uint16_t(on ? (r.flags | kZero) : (r.flags & ~kZero)); }

// 12h's AH: left Ctrl and Alt and the lock keys held (40h:18h), right Ctrl
// and Alt (40h:96h), SysRq held.
std::uint8_t Extended_Shift() {
  const std::uint8_t held = mem::Peek_Byte(kExtendedShift), status = mem::Peek_Byte(kKeyboardStatus);
  return std::uint8_t((held & 0x73) | ((held & 0x04) << 5) | (status & 0x0C));
}

void Keyboard_Service(Regs& r) {
  switch (r.ah()) {
    case 0x00: r.ax = Read_Key(); break;
    case 0x10: r.ax = Read_Enhanced_Key(); break;
    case 0x01: case 0x11: {
      std::uint16_t word = 0;
      const bool waiting = Peek_Key(r.ah() == 0x11, word);
      if (waiting) r.ax = word;
      Set_Zero(r, !waiting);
      break;
    }
    case 0x02: r.set_al(Shift_Flags()); break;
    case 0x12:
      r.set_al(Shift_Flags());
      r.set_ah(Extended_Shift());
      break;
    case 0x03: break;   // typematic rate: the terminal's own
    case 0x05: r.set_al(Store_Key(r.cx) ? 0 : 1); break;
    default: break;
  }
}
}  // namespace

void Install_Input_Services() {
  ivt::Set_Vector(0x16, ivt::Entry_Point(Keyboard_Service));
  Install_Mouse_Service();
}

}  // namespace bios::hw
