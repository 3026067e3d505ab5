// What the BIOS parts share with each other and with the host side (the
// terminal's input decoder, the presenter and the headless machine). Not for
// the programs: they see bios.h and console.h only.
#pragma once
#include <cstdint>

#include "host/config.h"
#include "machine/machine.h"

namespace bios::hw {

// BIOS data area, linear addresses.
constexpr std::uint32_t kShiftFlags = 0x417;
constexpr std::uint32_t kBufferHead = 0x41A, kBufferTail = 0x41C;
constexpr std::uint32_t kBufferStart = 0x41E, kBufferEnd = 0x43E;   // 16 words
constexpr std::uint32_t kVideoMode = 0x449, kColumns = 0x44A, kPageSize = 0x44C;
constexpr std::uint32_t kCursorPos = 0x450;     // page 0: column, row
constexpr std::uint32_t kCursorShape = 0x460;   // end line, start line
constexpr std::uint32_t kRowsMinusOne = 0x484;
constexpr std::uint32_t kTimerCount = 0x46C;

constexpr int kRows = 25;

bool Terminal();   // presenting in a real terminal (not headless)

// ---- video ----
std::uint8_t* Text_Memory();   // host pointer of cell (0, 0) in the current mode
int Columns();
// Every write that changes video memory through the machine calls this, so
// long work that never waits for a key still reaches the terminal.
void Note_Drawing();

// ---- keyboard ----
void Reset_Keyboard();
// Puts a key word into the BIOS buffer (or behind it, when the buffer is full,
// so fast typing or a paste is not lost).
void Put_Key(std::uint16_t word);
void Put_Mouse(std::uint8_t code);
void Reset_Mouse(bool present);
// Lock state reported by the terminal (or the script).
void Set_Locks(bool caps, bool num);
// Moves a key from behind the buffer into it; true when the buffer is not empty.
bool Fill_Buffer();
// A signal that ends the program (SIGTERM, SIGQUIT, SIGUSR1 ...) ends it here, once:
// through rt::Halt(128 + signal), so the exit chain runs. Waits for keys after
// that (an exit procedure's) get Esc at once instead of blocking.
void Act_On_Signal();
bool Ending();

// ---- clock ----
// Milliseconds since midnight and the day, in local time as the machine sees it.
struct Now { std::int64_t seconds; int milliseconds; };  // seconds since the epoch, local
Now Clock_Now();
void Advance_Clock(std::int64_t milliseconds);   // headless: the script or a delay moves it
void Update_Timer_Count();                       // 40h:6Ch from the clock

// ---- sound ----
void Record_Beep(std::uint16_t frequency, std::uint16_t milliseconds);
void Clear_Beeps();

}  // namespace bios::hw
