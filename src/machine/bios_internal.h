// What the BIOS parts share with each other and with the rest of the machine
// (DOS's EXEC, the boot). Not for the programs: they see bios.h and console.h
// only.
#pragma once
#include <cstdint>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/settings.h"
#include "host/screen_host.h"
#include "machine/boot.h"

namespace bios::hw {

// BIOS data area, linear addresses.
constexpr std::uint32_t kShiftFlags = 0x417;
constexpr std::uint32_t kBufferHead = 0x41A, kBufferTail = 0x41C;
constexpr std::uint32_t kBufferStart = 0x41E, kBufferEnd = 0x43E;   // 16 words
constexpr std::uint32_t kVideoMode = 0x449, kColumns = 0x44A, kPageSize = 0x44C;
constexpr std::uint32_t kPageStart = 0x44E;     // offset of the shown page in video memory
constexpr std::uint32_t kCursorPos = 0x450;     // 8 pages of column, row
constexpr std::uint32_t kCursorShape = 0x460;   // end line, start line
constexpr std::uint32_t kActivePage = 0x462;
constexpr std::uint32_t kCrtcPort = 0x463;      // 3D4h colour, 3B4h mono
constexpr std::uint32_t kModeControl = 0x465;   // the CRT mode register: bit 5 blink
constexpr std::uint32_t kPaletteRegister = 0x466;
constexpr std::uint32_t kRowsMinusOne = 0x484;
constexpr std::uint32_t kCharHeight = 0x485;    // scan lines of a character cell
constexpr std::uint32_t kEgaMisc = 0x487;       // bit 7: the last mode set kept the screen
constexpr std::uint32_t kEgaSwitches = 0x488, kVgaFlags = 0x489, kDisplayCombination = 0x48A;
constexpr std::uint8_t kBlinkBit = 0x20;
constexpr std::uint32_t kTimerCount = 0x46C;

constexpr int kRows = 25;

bool Terminal();   // presenting in a real terminal (the clock follows real time)

// ---- the screen host (bios_screen.cpp) ----
// What shows the screen and gives input: the real terminal, a test's
// stand-in, or none (nothing shown; a wait for a key gets Esc).
void Attach_Host(host::Screen_Host* screen);
bool Has_Host();
// Video memory and the BIOS cursor as one image.
void Capture_Screen(host::Screen_Image& image);
// Frames go out whole: when a program waits for a key or for time
// (Present_Frame), and during long work once the oldest change not yet
// shown is 40 ms old (Present_If_Stale, called by every drawing and every
// DOS call). Quick redraws therefore never show half done.
void Present_Frame();
void Present_If_Stale();
// Waits up to `ms` (0 only looks, -1 until something comes) for input and
// hands it to the keyboard, the mouse, the lock flags and the clock. True
// when a key or a mouse event came.
bool Take_Input(int ms);
// Around a child: the screen as it stands goes to the child; afterwards the
// console's own writes reach the child's screen at once and in place until
// the next frame takes it back.
void Hand_Over_Screen();
void Take_Back_Screen();
// The console asks before it writes (true: the child's screen is shown and
// the write goes through), and tells what it wrote.
bool Through_Begin();
void Through_Text(std::string_view text, int row, int column, bool glyphs = false);
void Through_Clear();
// A program moved the cursor (the launcher puts it back after its messages).
void Through_Cursor(std::uint8_t row, std::uint8_t column);
void Ring_Bell();
// A DOS program draws (INT 10h, or video memory found changed): in a
// machine that shares the terminal as a stream the terminal is taken to
// show its screen from here on. When the program ends, what it left stays
// on the terminal's normal screen until the caller draws.
void Program_Uses_Screen();
void Program_Screen_End();
// A DOS program that a machine program ran has ended: what it drew stays on
// the terminal until its caller draws, and the mouse driver forgets it (its
// handler, its pointer in video memory).
void Dos_Program_Ended();
void Reset_Mouse_Driver();
// The screen handed to a program of this machine that EXEC starts (its
// DOSSCREEN), "" when this machine does not know what the terminal shows;
// and the child's side: video memory and cursor from it. A malformed one,
// or one of another mode, is left alone (false).
std::string Screen_For_Child();
bool Load_Caller_Screen(const std::string& text);

// ---- video ----
std::uint8_t* Text_Memory();   // host pointer of cell (0, 0) of page 0 in the current mode
int Columns();
// The text modes the terminal shows (0-3, 7; the no-clear bit 7 aside).
bool Is_Text_Mode(std::uint8_t mode);
// Sets a text mode and its data area; `clear` fills the screen with blanks.
void Set_Text_Mode(std::uint8_t mode, bool clear);
int Pages();                                 // display pages of the mode
std::uint8_t Active_Page();                  // 40h:62h
std::uint8_t* Page_Memory(int page);         // host pointer of cell (0, 0) of a page
std::uint8_t* Shown_Memory();                // of the page the display shows
// A 40-column screen (40 x 25 cells) as 80 columns, each cell twice as wide.
void Widen_Cells(const std::uint8_t* narrow, std::uint8_t* wide);
// INT 10h: the video service of a VGA BIOS in text modes.
void Install_Video_Service();
// Background colours 8-15 instead of blinking (INT 10h 1003h, 40h:65h bit 5 clear).
bool Bright_Backgrounds();
// Every write that changes video memory through the machine calls this, so
// long work that never waits for a key still reaches the screen.
void Note_Drawing();
// Moves the cursor without telling a child's screen (the console's own
// writes say where they end).
void Put_Cursor(std::uint8_t row, std::uint8_t column);

// ---- keyboard ----
void Reset_Keyboard();
// A head or tail a program left odd or outside the buffer: both reset, empty.
void Repair_Keyboard_Buffer();
// Puts a key word into the BIOS buffer (or behind it, when the buffer is full,
// so fast typing or a paste is not lost).
void Put_Key(std::uint16_t word);
// A mouse code with the pointer's cell (0, 0: none).
void Put_Mouse(std::uint8_t code, int x, int y);
// INT 16h's views of the buffer. The enhanced service (10h-12h) sees every
// word as it is; the standard one what keyboard.cpp lets through.
// Peek_Key looks at the input without waiting.
bool Peek_Key(bool enhanced, std::uint16_t& word);
std::uint16_t Read_Enhanced_Key();          // waits, as Read_Key does
bool Store_Key(std::uint16_t word);         // 05h: false when the buffer is full
// INT 16h and INT 33h for DOS programs (bios_int16.cpp, bios_int33.cpp).
void Install_Input_Services();
// The mouse driver of INT 33h hears every report the terminal's mouse makes.
void Mouse_Driver_Report(std::uint16_t what, int x, int y);
void Install_Mouse_Service();   // also resets the driver
// A mouse report: buttons, wheel and pointer moves become the codes.
void Mouse_Report(std::uint16_t what, int x, int y);
void Reset_Mouse(bool present);
// Lock state reported by the terminal (or the script).
void Set_Locks(bool caps, bool num);
// The user pressed the key that leaves a too-small terminal's notice: the
// next key wait ends the program as its leave procedure answers.
void Request_Leave();
// Moves a key from behind the buffer into it; true when the buffer is not empty.
bool Fill_Buffer();
// A signal that ends the program (SIGTERM, SIGQUIT, SIGUSR1 ...) ends it here, once:
// through rt::Halt(128 + signal), so the exit chain runs. Waits for keys after
// that (an exit procedure's) get Esc at once instead of blocking.
void Act_On_Signal();
// Milliseconds of the host's steady clock, for the screen's and the
// keyboard's own timing.
std::int64_t Now_Ms();
// A key typed at the terminal, counted for Ctrl-Break three times in a row,
// which ends the running DOS program at the next Act_On_Signal.
void Note_Typed(std::uint16_t word);
// The keys in the buffer (and behind it), taken out of it, as four hex
// digits each in the order typed: for a program of the machine that EXEC
// starts (DOSKEYS), which puts them into its buffer first.
std::string Keys_For_Child();
// The program is ending (a signal, or a request to leave): waits for keys
// get Esc at once instead of blocking.
bool Ending();

// ---- clock ----
void Advance_Clock(std::int64_t milliseconds);   // headless: the input events move it
void Update_Timer_Count();                       // 40h:6Ch from the clock

// ---- sound ----
void Record_Beep(std::uint16_t frequency, std::uint16_t milliseconds);
void Clear_Beeps();
// Beeps rung so far, as (frequency, milliseconds).
std::vector<std::pair<std::uint16_t, std::uint16_t>> Beeps();

}  // namespace bios::hw
