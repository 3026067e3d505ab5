// The machine's clock: the host's local time, or a start time given by
// DOSCLOCK from which it runs on. Headless, it stands still unless the key
// script (or a delay) moves it, so screens with a clock can be compared.
#include <chrono>
#include <ctime>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot_parts.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

namespace bios {

namespace {
bool fixed = true;                       // headless: moves only when told
std::int64_t start_ms = 0;               // local time at boot, ms since the epoch
std::int64_t advanced_ms = 0;            // headless: moved by the script and delays
bool follow_host = false;                // no DOSCLOCK, real terminal: the host clock itself
std::chrono::steady_clock::time_point booted;
std::int64_t set_ms = 0;                 // what DOS's set date and set time moved the clock by

std::int64_t Host_Local_Ms() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const std::int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  return ms + std::int64_t(tm.tm_gmtoff) * 1000;
}

std::int64_t Clock_Ms() {
  if (fixed) return start_ms + advanced_ms;
  if (follow_host) return Host_Local_Ms();
  using namespace std::chrono;
  return start_ms + duration_cast<milliseconds>(steady_clock::now() - booted).count();
}

std::int64_t Now_Ms() { return Clock_Ms() + set_ms; }

std::tm Broken_Down(std::int64_t ms) {
  std::time_t t = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);   // the value already is local time
  return tm;
}

int Ms_Part(std::int64_t ms) { return int(((ms % 1000) + 1000) % 1000); }
}  // namespace

namespace hw {
void Advance_Clock(std::int64_t milliseconds) {
  if (fixed) advanced_ms += milliseconds;
}

void Update_Timer_Count() {
  const std::uint32_t t = Ticks();
  mem::Poke_Word(kTimerCount, std::uint16_t(t));
  mem::Poke_Word(kTimerCount + 2, std::uint16_t(t >> 16));
}
}  // namespace hw

std::uint32_t Ticks() {
  const std::int64_t ms = Now_Ms();
  const std::int64_t day_ms = ((ms % 86400000) + 86400000) % 86400000;
  // 1,193,180 Hz / 65,536 = 18.2065 ticks a second; 1,573,040 ticks a day.
  return std::uint32_t(day_ms * 1193180 / 65536 / 1000);
}

int Ms_To_Next_Second() { return 1000 - Ms_Part(Now_Ms()); }

}  // namespace bios

namespace dos {

Date Get_Date() {
  const std::tm tm = bios::Broken_Down(bios::Now_Ms());
  return {std::uint16_t(tm.tm_year + 1900), std::uint8_t(tm.tm_mon + 1), std::uint8_t(tm.tm_mday),
          std::uint8_t(tm.tm_wday)};
}

Time Get_Time() {
  const std::int64_t ms = bios::Now_Ms();
  const std::tm tm = bios::Broken_Down(ms);
  return {std::uint8_t(tm.tm_hour), std::uint8_t(tm.tm_min), std::uint8_t(tm.tm_sec),
          std::uint8_t(bios::Ms_Part(ms) / 10)};
}

namespace {

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t Days_From_Civil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468;
}

// Moves the machine's clock (never the host's) so that it reads `ms` now.
void Move_Clock_To(std::int64_t ms) { bios::set_ms = ms - bios::Clock_Ms(); }

}  // namespace

bool Set_Date(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  static constexpr std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1] + (month == 2 && Leap(year))) return false;
  const std::int64_t now = bios::Now_Ms();
  const std::int64_t in_day = ((now % 86400000) + 86400000) % 86400000;
  Move_Clock_To(Days_From_Civil(year, month, day) * 86400000 + in_day);
  bios::hw::Update_Timer_Count();
  return true;
}

bool Set_Time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return false;
  const std::int64_t now = bios::Now_Ms();
  const std::int64_t day_start = now - ((now % 86400000) + 86400000) % 86400000;
  Move_Clock_To(day_start + ((hour * 60 + minute) * 60 + second) * 1000 + hundredths * 10);
  bios::hw::Update_Timer_Count();
  return true;
}

}  // namespace dos

// ---- INT 1Ah: the time of day ------------------------------------------------------------
namespace bios {

namespace {

constexpr std::uint32_t kMidnightFlag = 0x470;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
constexpr std::chrono::microseconds kTick{54925};

std::uint32_t Tick_Count() {
  return std::uint32_t(mem::Peek_Word(hw::kTimerCount)) | std::uint32_t(mem::Peek_Word(hw::kTimerCount + 2)) << 16;
}
void Set_Tick_Count(std::uint32_t t) {
  mem::Poke_Word(hw::kTimerCount, std::uint16_t(t));
  mem::Poke_Word(hw::kTimerCount + 2, std::uint16_t(t >> 16));
}

// A program that waits for the count to change must see it change, even
// one that keeps the timer's interrupt out (CLI, or IRQ 0 masked) while it
// asks: on a PC the BIOS lets the interrupt in during the call. The timer's
// ticks come first; when the count has not moved for three ticks' time, the
// call moves it by the ticks that went by.
struct Stalled_Count {
  std::uint32_t count = 0xFFFFFFFF;
  std::chrono::steady_clock::time_point since;
} seen;

void Let_The_Timer_In() {
  cpu::Tick_While_Waiting();
  const auto now = std::chrono::steady_clock::now();
  const std::uint32_t count = Tick_Count();
  if (count != seen.count) {
    seen = {count, now};
    return;
  }
  const auto ticks = (now - seen.since) / kTick;
  if (ticks < 3) return;
  std::uint32_t moved = count + std::uint32_t(ticks);
  if (moved >= kTicksPerDay) {
    moved -= kTicksPerDay;
    mem::Poke_Byte(kMidnightFlag, 1);
  }
  hw::Advance_Clock(std::int64_t(ticks) * 54925 / 1000);
  Set_Tick_Count(moved);
  seen = {moved, seen.since + ticks * kTick};
}

std::uint8_t Bcd(int v) { return std::uint8_t((v / 10) << 4 | (v % 10)); }
int From_Bcd(std::uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

void Time_Service(Regs& r) {
  constexpr std::uint16_t kCarry = 0x0001;
  switch (r.ah()) {
    case 0x00:  // the tick count, and whether midnight has passed since the last read
      Let_The_Timer_In();
      r.cx = std::uint16_t(Tick_Count() >> 16);
      r.dx = std::uint16_t(Tick_Count());
      r.set_al(mem::Peek_Byte(kMidnightFlag));
      mem::Poke_Byte(kMidnightFlag, 0);
      return;
    case 0x01:
      Set_Tick_Count(std::uint32_t(r.cx) << 16 | r.dx);
      mem::Poke_Byte(kMidnightFlag, 0);
      return;
    case 0x02: {  // the real-time clock: BCD hours, minutes, seconds; no daylight saving
      const dos::Time t = dos::Get_Time();
      r.cx = std::uint16_t(Bcd(t.hour) << 8 | Bcd(t.minute));
      r.dx = std::uint16_t(Bcd(t.second) << 8);
      r.flags = std::uint16_t(r.flags & ~kCarry);
      return;
    }
    case 0x04: {  // BCD century, year, month, day
      const dos::Date d = dos::Get_Date();
      r.cx = std::uint16_t(Bcd(d.year / 100) << 8 | Bcd(d.year % 100));
      r.dx = std::uint16_t(Bcd(d.month) << 8 | Bcd(d.day));
      r.flags = std::uint16_t(r.flags & ~kCarry);
      return;
    }
    case 0x03:  // setting the real-time clock sets the machine's, never the host's
      dos::Set_Time(std::uint8_t(From_Bcd(r.cx >> 8)), std::uint8_t(From_Bcd(std::uint8_t(r.cx))),
                    std::uint8_t(From_Bcd(r.dx >> 8)), 0);
      r.flags = std::uint16_t(r.flags & ~kCarry);
      return;
    case 0x05:
      dos::Set_Date(std::uint16_t(From_Bcd(r.cx >> 8) * 100 + From_Bcd(std::uint8_t(r.cx))),
                    std::uint8_t(From_Bcd(r.dx >> 8)), std::uint8_t(From_Bcd(std::uint8_t(r.dx))));
      r.flags = std::uint16_t(r.flags & ~kCarry);
      return;
    default: return;
  }
}

}  // namespace

}  // namespace bios

namespace machine::parts {

void Init_Clock(const machine::Settings& c) {
  const bool headless = !bios::hw::Terminal();
  bios::fixed = headless;
  bios::advanced_ms = 0;
  bios::set_ms = 0;
  bios::booted = std::chrono::steady_clock::now();
  bios::follow_host = !headless && !c.clock_start;
  bios::start_ms = c.clock_start ? *c.clock_start * 1000 : bios::Host_Local_Ms();
  bios::hw::Update_Timer_Count();
  mem::Poke_Byte(bios::kMidnightFlag, 0);
  bios::seen = {};
  bios::seen.count = 0xFFFFFFFF;
  ivt::Set_Vector(0x1A, ivt::Entry_Point(bios::Time_Service));
}

}  // namespace machine::parts
