// The hardware side of a running program: the timer's INT 08h at 18.2 Hz
// (which keeps 0040:006C and calls INT 1Ch), keys through INT 09h for a
// program that hooks it, HLT, and how a program that waits or polls sleeps.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

#include "host/stream_out.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/boot_parts.h"
#include "machine/cpu.h"
#include "machine/cpu_internal.h"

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

// `n` more ticks at 0040:006C, as the BIOS counts them; at midnight the
// count starts again and 0040:0070 says a day has passed.
void Count_Ticks(std::uint32_t n) {
  // A headless clock stands still by itself; under a running program it
  // moves with the program's ticks.
  clock_ms_left += std::int64_t(n) * kTickMicros;
  bios::hw::Advance_Clock(clock_ms_left / 1000);
  clock_ms_left %= 1000;
  std::uint32_t count = std::uint32_t(mem::Peek_Word(bios::hw::kTimerCount)) |
                        std::uint32_t(mem::Peek_Word(bios::hw::kTimerCount + 2)) << 16;
  count += n;
  if (count >= kTicksPerDay) {
    count %= kTicksPerDay;
    mem::Poke_Byte(0x470, 1);
  }
  mem::Poke_Word(bios::hw::kTimerCount, std::uint16_t(count));
  mem::Poke_Word(bios::hw::kTimerCount + 2, std::uint16_t(count >> 16));
}

void Int08(Regs& r) {
  Count_Ticks(1);
  bios::hw::Present_If_Stale();
  ivt::Interrupt(0x1C, r);
}

void Int09(Regs&) {
  if (!key_in_service || keys_in_flight.empty()) return;
  key_in_service = false;
  const Key_Event k = keys_in_flight.front();
  keys_in_flight.pop_front();
  if (!k.release) bios::hw::Put_Key(k.word);
  if (!keys_in_flight.empty()) internal::Raise_Attention();  // the next one, once the handler is done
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

bool Vector_Is(std::uint8_t n, Handler_Fn fn) { return ivt::internal::Handler_At(ivt::Get_Vector(n).Linear()) == fn; }

// Whether the program has taken the timer (INT 08h, or INT 1Ch that it calls):
// only then does it need its ticks while it waits for a key.
bool Timer_Hooked() { return !Vector_Is(0x08, Int08) || ivt::Get_Vector(0x1C) != kBareIret; }

// The ticks that passed while nobody counted them (a program waiting for a
// key with the timer still the machine's), counted at once.
void Catch_Up_Ticks() {
  const auto now = Clock::now();
  if (next_tick == Clock::time_point{} || now < next_tick) return;
  const auto late = std::chrono::duration_cast<std::chrono::microseconds>(now - next_tick).count();
  const auto n = std::uint32_t(late / Tick_Micros() + 1);
  next_tick += std::chrono::microseconds(std::int64_t(n) * Tick_Micros());
  polls_this_tick = 0;
  Count_Ticks(n);
}

// Keys that reached the BIOS buffer go back out of it and through INT 09h,
// for a program that has its own keyboard handler.
void Route_Keys_Through_Int09() {
  if (Vector_Is(0x09, Int09)) return;
  bios::hw::Take_Input(0);
  // A head or tail that is no slot of the ring (a program wrote over the
  // BIOS's words) is an empty buffer: walked from one to the other, the
  // ring would never end.
  bios::hw::Repair_Keyboard_Buffer();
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
  // A signal that ends the machine's program ends it here too, however the
  // DOS program loops: looked at once a tick. Console text gathered for a
  // pipe shows by then as well, whatever the program's interrupt mask.
  if (Ticker_Woke().exchange(false)) {
    host::Stream_Flush();
    bios::hw::Act_On_Signal();
  }
  const auto now = Clock::now();
  if (next_tick == Clock::time_point{}) next_tick = now + std::chrono::microseconds(Tick_Micros());
  const bool tick_due = now >= next_tick && Irq_Enabled(0);
  const bool key_due = !keys_in_flight.empty() && !key_in_service && Irq_Enabled(1);
  if (!tick_due && !key_due) return;
  // An interrupt waits while the program keeps them out, as on a PC: the
  // processor goes on one instruction at a time until IF lets it in.
  if (!internal::Interrupts_Enabled()) {
    internal::Step_Once();
    return;
  }
  internal::Check_Before_Interrupt();
  if (tick_due) {
    next_tick += std::chrono::microseconds(Tick_Micros());
    if (next_tick < now) next_tick = now + std::chrono::microseconds(Tick_Micros());  // a long handler: no burst
    polls_this_tick = 0;
    bios::hw::Present_If_Stale();
    if (Take_Ctrl_Break()) return;
    Route_Keys_Through_Int09();
    internal::Interrupt_Guest(0x08);
    if (!keys_in_flight.empty()) internal::Raise_Attention();
    return;
  }
  const Key_Event& k = keys_in_flight.front();
  Set_Scan_Code(std::uint8_t((k.word >> 8) | (k.release ? 0x80 : 0)));
  key_in_service = true;
  internal::Interrupt_Guest(0x09);
}

int Ms_To_Next_Tick() {
  if (!In_Guest() || !Timer_Hooked()) return -1;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - Clock::now()).count();
  return wait < 1 ? 1 : int(wait);
}

void Tick_While_Waiting() {
  if (!In_Guest()) return;
  if (!Timer_Hooked()) {
    Catch_Up_Ticks();
    return;
  }
  if (Clock::now() < next_tick || !Irq_Enabled(0)) return;
  next_tick = Clock::now() + std::chrono::microseconds(Tick_Micros());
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

}  // namespace cpu

namespace machine::parts {

void Init_Cpu() {
  cpu::internal::Reset_Core();
  cpu::Reset_Pit();
  ivt::internal::Write_Rom();
  ivt::Set_Vector(0x08, ivt::Entry_Point(cpu::Int08));
  ivt::Set_Vector(0x09, ivt::Entry_Point(cpu::Int09));
  ivt::Set_Vector(0x1B, ivt::Entry_Point(cpu::Int1B));
  cpu::keys_in_flight.clear();
  cpu::key_in_service = false;
}

}  // namespace machine::parts
