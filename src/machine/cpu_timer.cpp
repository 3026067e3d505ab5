// The hardware side of a running program: the timer's INT 08h at 18.2 Hz
// (which keeps 0040:006C and calls INT 1Ch), keys through INT 09h for a
// program that hooks it, HLT, and the machine's default handlers of the
// processor's own exceptions.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/boot_parts.h"
#include "machine/cpu.h"
#include "machine/cpu_internal.h"
#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/dos_load.h"
#include "machine/own_messages.h"

namespace cpu {

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point next_tick{};
std::int64_t clock_ms_left = 0;  // the tick's 54.925 ms, in whole milliseconds over time

constexpr std::uint32_t kTicksPerDay = 0x1800B0;
int polls_this_tick = 0;  // questions "is there a key?" answered no since the last tick

// Keys on their way through INT 09h: the word, then its release.
struct Key_Event { std::uint16_t word; bool release; };
std::deque<Key_Event> keys_in_flight;
bool key_in_service = false;

void Int08(Regs& r) {
  // A headless clock stands still by itself; under a running program it
  // moves with the program's ticks.
  clock_ms_left += kTickMicros;
  bios::hw::Advance_Clock(clock_ms_left / 1000);
  clock_ms_left %= 1000;
  // One more tick at 0040:006C, as the BIOS counts them; at midnight the
  // count starts again and 0040:0070 says a day has passed.
  std::uint32_t count = std::uint32_t(mem::Peek_Word(bios::hw::kTimerCount)) |
                        std::uint32_t(mem::Peek_Word(bios::hw::kTimerCount + 2)) << 16;
  if (++count >= kTicksPerDay) {
    count = 0;
    mem::Poke_Byte(0x470, 1);
  }
  mem::Poke_Word(bios::hw::kTimerCount, std::uint16_t(count));
  mem::Poke_Word(bios::hw::kTimerCount + 2, std::uint16_t(count >> 16));
  bios::hw::Present_If_Stale();
  ivt::Interrupt(0x1C, r);
}

void Int09(Regs&) {
  if (!key_in_service || keys_in_flight.empty()) return;
  key_in_service = false;
  const Key_Event k = keys_in_flight.front();
  keys_in_flight.pop_front();
  if (!k.release) bios::hw::Put_Key(k.word);
}

// DOS's INT 1Bh: a Ctrl-Break becomes a Ctrl-C that the next console call
// of the program finds, and so its INT 23h.
void Int1B(Regs&) { bios::hw::Put_Key(0x2E03); }

// Ctrl-Break at the head of the BIOS buffer: the BIOS takes it out, notes
// it at 0040:0071 and calls INT 1Bh. True when it did.
bool Take_Ctrl_Break() {
  const std::uint16_t head = mem::Peek_Word(bios::hw::kBufferHead);
  if (head == mem::Peek_Word(bios::hw::kBufferTail) || mem::Peek_Word(0x400u + head) != 0x0000) return false;
  mem::Poke_Word(bios::hw::kBufferHead, std::uint16_t(head + 2 >= 0x3E ? 0x1E : head + 2));
  mem::Poke_Byte(0x471, mem::Peek_Byte(0x471) | 0x80);
  internal::Interrupt_Guest(0x1B);
  return true;
}

void Divide_Overflow(Regs&) {
  Report_Line("\r\nDivide overflow\r\n");
  dos::Terminate(0xFF);
}

void Invalid_Opcode(Regs& r) {
  // The processor's frame on the stack holds where the opcode is.
  const std::uint32_t frame = mem::Linear(r.ss, r.sp);
  char line[64];
  std::snprintf(line, sizeof line, "\r\nInvalid opcode at %04X:%04X\r\n", mem::Peek_Word((frame + 2) & 0xFFFFF),
                mem::Peek_Word(frame & 0xFFFFF));
  Report_Line(line);
  dos::Terminate(0xFF);
}

bool Vector_Is(std::uint8_t n, Handler_Fn fn) { return ivt::internal::Handler_At(ivt::Get_Vector(n).Linear()) == fn; }

// Keys that reached the BIOS buffer go back out of it and through INT 09h,
// for a program that has its own keyboard handler.
void Route_Keys_Through_Int09() {
  if (Vector_Is(0x09, Int09)) return;
  bios::hw::Take_Input(0);
  const std::uint16_t head = mem::Peek_Word(bios::hw::kBufferHead);
  std::uint16_t at = head;
  const std::uint16_t tail = mem::Peek_Word(bios::hw::kBufferTail);
  while (at != tail) {
    const std::uint16_t word = mem::Peek_Word(0x400u + at);
    keys_in_flight.push_back({word, false});
    keys_in_flight.push_back({word, true});
    at = std::uint16_t(at + 2 >= 0x3E ? 0x1E : at + 2);
  }
  mem::Poke_Word(bios::hw::kBufferTail, head);
}
}  // namespace

std::atomic<bool>& Ticker_Woke() {
  static std::atomic<bool> woke{false};
  return woke;
}

void Deliver_Hardware_Interrupts() {
  // The clock is looked at when the ticker woke, and every 256 stops besides
  // (a program that calls DOS a million times a second would pay for it at
  // every call otherwise).
  static unsigned stops = 0;
  if (!Ticker_Woke().exchange(false) && (++stops & 0xFF) && keys_in_flight.empty()) return;
  // A signal that ends the machine's program ends it here too, however the
  // DOS program loops.
  bios::hw::Act_On_Signal();
  const auto now = Clock::now();
  if (next_tick == Clock::time_point{}) next_tick = now + std::chrono::microseconds(kTickMicros);
  if (!internal::Interrupts_Enabled()) return;
  if (now >= next_tick && Irq_Enabled(0)) {
    next_tick += std::chrono::microseconds(kTickMicros);
    if (next_tick < now) next_tick = now + std::chrono::microseconds(kTickMicros);  // a long handler: no burst
    polls_this_tick = 0;
    bios::hw::Present_If_Stale();
    if (Take_Ctrl_Break()) return;
    Route_Keys_Through_Int09();
    internal::Interrupt_Guest(0x08);
    return;
  }
  if (!keys_in_flight.empty() && !key_in_service && Irq_Enabled(1)) {
    const Key_Event& k = keys_in_flight.front();
    Set_Scan_Code(std::uint8_t((k.word >> 8) | (k.release ? 0x80 : 0)));
    key_in_service = true;
    internal::Interrupt_Guest(0x09);
  }
}

int Ms_To_Next_Tick() {
  if (!In_Guest()) return -1;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - Clock::now()).count();
  return wait < 1 ? 1 : int(wait);
}

void Tick_While_Waiting() {
  if (!In_Guest() || Clock::now() < next_tick || !Irq_Enabled(0)) return;
  next_tick = Clock::now() + std::chrono::microseconds(kTickMicros);
  polls_this_tick = 0;
  Regs r = Guest_Registers();
  ivt::Interrupt(0x08, r);
}

void Wait_For_Interrupt(bool interrupts_enabled) {
  const auto now = Clock::now();
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now).count();
  if (!interrupts_enabled || wait < 1) wait = 1;
  // With no keyboard to wait on there is only the time to wait for; a
  // headless machine's scripted keys are steps of a test, which a wait for
  // time does not take (keys reach the program at its ticks).
  if (!bios::hw::Has_Host() || machine::How() == machine::Presentation::Headless)
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  else
    bios::hw::Take_Input(int(wait));
}

void Note_Handler_Writes(int intno, const Regs& before) {
  if (intno == 0x21 && before.ah() == 0x3F) Host_Wrote(mem::Linear(before.ds, before.dx), before.cx);
  // FCB reads land in the DTA: as much as a record count can cover.
  if (intno == 0x21 && (before.ah() == 0x14 || before.ah() == 0x21 || before.ah() == 0x27))
    Host_Wrote(dos::int21::Dta().Linear(), 0x10000);
  if (intno == 0x67) Host_Wrote(0xC0000, 0x40000);  // EMS maps and moves: the page frame and what lies near it
}

void Note_Poll(int intno, const Regs& before, const Regs& after) {
  constexpr std::uint16_t kZero = 0x0040;
  const std::uint8_t ah = before.ah();
  const bool no_key = (intno == 0x16 && (ah == 0x01 || ah == 0x11) && (after.flags & kZero)) ||
                      (intno == 0x21 && ah == 0x0B && after.al() == 0) ||
                      (intno == 0x21 && ah == 0x06 && (before.dx & 0xFF) == 0xFF && (after.flags & kZero));
  if (!no_key) return;
  // Far more questions in one tick than any program needs to be quick to a
  // key: the program is only waiting, so it waits for the key (or the next
  // tick) asleep.
  if (++polls_this_tick < kPollsBeforeSleep) return;
  Wait_For_Interrupt(true);
}

void Report_Line(const char* text) {
  std::uint16_t done = 0;
  dos::Write(2, text, std::uint16_t(std::strlen(text)), done);
  machine::Note_Own_Message();
}

}  // namespace cpu

namespace machine::parts {

void Init_Cpu() {
  ivt::internal::Write_Rom();
  ivt::Set_Vector(0x00, ivt::Entry_Point(cpu::Divide_Overflow));
  ivt::Set_Vector(0x06, ivt::Entry_Point(cpu::Invalid_Opcode));
  ivt::Set_Vector(0x08, ivt::Entry_Point(cpu::Int08));
  ivt::Set_Vector(0x09, ivt::Entry_Point(cpu::Int09));
  ivt::Set_Vector(0x1B, ivt::Entry_Point(cpu::Int1B));
  cpu::keys_in_flight.clear();
  cpu::key_in_service = false;
  dos::load::Install();
}

}  // namespace machine::parts
