// INT 16h at register level for DOS programs: the standard keyboard service
// (00h-02h) and the enhanced one of a 101-key BIOS (10h-12h), over the BIOS
// buffer. Only the enhanced calls hand out the keys the 101-key keyboard
// added (F11, F12, Ctrl-Up ...) and the grey keys' E0h characters.
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/cpu.h"
#include "machine/cpu_internal.h"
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

// On a PC a key goes through INT 09h before it reaches the buffer, so a
// resident program that hooks INT 09h sees the keys typed while another
// waits in INT 16h. The timer's tick takes what came into the buffer
// through the program's INT 09h; until it has, the wait goes on in the
// program's own time (the call is made again), not inside the machine.
bool Keys_Go_Through_Program() {
  return cpu::In_Guest() && ivt::internal::Handler_At(ivt::Get_Vector(0x09).Linear()) == nullptr;
}

std::uint32_t Tick_Count() { return std::uint32_t(mem::Peek_Word(kTimerCount)) | std::uint32_t(mem::Peek_Word(kTimerCount + 2)) << 16; }

// Keys that came from the terminal at this tick, not yet through INT 09h;
// then, for one more tick, keys on their way through it (the program's
// handler takes them one interrupt at a time).
bool fresh_keys = false, settling = false;
std::uint32_t fresh_at = 0;

void Wait_Through_Int09(const Regs& r) {
  constexpr std::uint16_t kInterruptFlag = 0x0200;
  // Without ticks nothing would take the keys through: the buffer gives them.
  if (!Keys_Go_Through_Program() || !(r.flags & kInterruptFlag) || !cpu::Irq_Enabled(0)) return;
  const std::uint32_t now = Tick_Count();
  if (fresh_keys && now != fresh_at) {
    fresh_keys = false;
    settling = true;
    fresh_at = now;
  }
  if (settling && now - fresh_at > 1) settling = false;
  // What is in the buffer now went through INT 09h (or a program stored it).
  if (!fresh_keys && Fill_Buffer()) {
    settling = false;
    return;
  }
  if (!fresh_keys && !settling) {
    Present_Frame();
    if (Take_Input(cpu::Ms_To_Next_Tick())) {
      fresh_keys = true;
      fresh_at = Tick_Count();
    }
    Act_On_Signal();
  }
  if (Ending() || !Has_Host()) return;
  Regs again = r;
  again.ip = std::uint16_t(again.ip - 2);  // the INT 16h (or the entry's trap) once more
  throw cpu::Resume{again};
}

void Keyboard_Service(Regs& r) {
  switch (r.ah()) {
    case 0x00: Wait_Through_Int09(r); r.ax = Read_Key(); break;
    case 0x10: Wait_Through_Int09(r); r.ax = Read_Enhanced_Key(); break;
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
