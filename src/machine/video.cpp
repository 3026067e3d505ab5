// Text video memory, the BIOS data area words of the video state, the cursor
// (INT 10h 01h, 02h, 03h), the video mode (INT 10h 00h) and the CGA status
// port 3DAh. Everything lives in the address space, so programs that write
// B800h directly and programs that call here see the same screen.
#include <algorithm>
#include <chrono>

#include "host/terminal.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/bios_int10_graphics.h"
#include "machine/boot_parts.h"
#include "machine/console.h"
#include "machine/memory.h"
#include "machine/vga.h"


namespace bios {

namespace {
std::uint32_t status_reads = 0;
machine::Presentation presentation = machine::Presentation::Headless;

int Columns_For(std::uint8_t mode) { return (mode == 0 || mode == 1) ? 40 : 80; }
}  // namespace

namespace hw {
bool Terminal() { return presentation == machine::Presentation::Terminal; }

std::uint8_t* Text_Memory() { return mem::Ptr(Video_Segment(), 0); }

bool Is_Text_Mode(std::uint8_t mode) {
  mode &= 0x7F;
  return mode <= 3 || mode == 7;
}

// 32 KiB of colour text memory hold 8 pages; the monochrome adapter has one.
int Pages() { return Video_Mode() == 7 ? 1 : 8; }
std::uint8_t Active_Page() { return mem::Peek_Byte(kActivePage); }

std::uint8_t* Page_Memory(int page) {
  // A page size a program wrote into the data area never leads outside the
  // 32 KiB of text memory.
  const std::size_t size = std::min<std::size_t>(mem::Peek_Word(kPageSize), 4096);
  return Text_Memory() + std::size_t(page < 0 || page >= Pages() ? 0 : page) * size;
}

std::uint8_t* Shown_Memory() {
  const std::uint8_t page = Active_Page();
  return Page_Memory(page < Pages() ? page : 0);
}

bool Bright_Backgrounds() { return !(mem::Peek_Byte(kModeControl) & kBlinkBit); }

void Set_Text_Mode(std::uint8_t mode, bool clear) {
  // What the mode register of the adapter holds for each text mode, blink on.
  constexpr std::uint8_t kControl[4] = {0x2C, 0x28, 0x2D, 0x29};
  const int cols = Columns_For(mode);
  vga::Text_Mode();
  mem::Poke_Byte(kVideoMode, mode);
  mem::Poke_Word(kColumns, std::uint16_t(cols));
  mem::Poke_Word(kPageSize, std::uint16_t(cols * kRows * 2 <= 2048 ? 2048 : 4096));
  mem::Poke_Word(kPageStart, 0);
  for (int i = 0; i < 16; ++i) mem::Poke_Byte(kCursorPos + i, 0);
  mem::Poke_Byte(kActivePage, 0);
  mem::Poke_Word(kCrtcPort, mode == 7 ? 0x3B4 : 0x3D4);
  mem::Poke_Byte(kModeControl, mode == 7 ? 0x29 : kControl[mode]);
  mem::Poke_Byte(kPaletteRegister, 0x30);
  mem::Poke_Byte(kRowsMinusOne, kRows - 1);
  mem::Poke_Word(kCharHeight, 16);
  // A VGA with 256 KiB, this mode kept or cleared as asked.
  mem::Poke_Byte(kEgaMisc, std::uint8_t(0x60 | (clear ? 0 : 0x80)));
  mem::Poke_Byte(kEgaSwitches, 0x09);
  mem::Poke_Byte(kVgaFlags, 0x11);
  mem::Poke_Byte(kDisplayCombination, 0x0B);
  if (clear) {
    std::uint8_t* v = mem::Ptr(Video_Segment(), 0);
    for (int i = 0; i < cols * kRows; ++i) { v[2 * i] = ' '; v[2 * i + 1] = 0x07; }
  }
  if (mode == 7) Set_Cursor_Shape(11, 12); else Set_Cursor_Shape(6, 7);
  Note_Drawing();
}

int Columns() {
  int n = mem::Peek_Byte(kColumns);
  return (n < 1 || n > 80) ? 80 : n;
}

void Put_Cursor(std::uint8_t row, std::uint8_t column) {
  mem::Poke_Byte(kCursorPos, column);
  mem::Poke_Byte(kCursorPos + 1, row);
}
}  // namespace hw

std::uint8_t Video_Mode() { return mem::Peek_Byte(hw::kVideoMode); }
std::uint16_t Screen_Columns() { return mem::Peek_Word(hw::kColumns); }
std::uint16_t Video_Segment() { return Video_Mode() == 7 ? 0xB000 : 0xB800; }
bool Colour_Adapter() { return Video_Segment() == 0xB800; }

void Set_Video_Mode(std::uint8_t mode) {
  mode &= 0x7F;
  // Text modes only; anything else falls back to colour text, as a program
  // built for text would want.
  if (!hw::Is_Text_Mode(mode)) mode = 3;
  hw::Set_Text_Mode(mode, true);
}

void Set_Cursor_Position(std::uint8_t row, std::uint8_t column) {
  hw::Put_Cursor(row, column);
  hw::Through_Cursor(row, column);
}

void Get_Cursor(std::uint8_t& row, std::uint8_t& column, std::uint8_t& start, std::uint8_t& end) {
  column = mem::Peek_Byte(hw::kCursorPos);
  row = mem::Peek_Byte(hw::kCursorPos + 1);
  end = mem::Peek_Byte(hw::kCursorShape);
  start = mem::Peek_Byte(hw::kCursorShape + 1);
}

void Set_Cursor_Shape(std::uint8_t start, std::uint8_t end) {
  mem::Poke_Byte(hw::kCursorShape, end & 0x1F);
  mem::Poke_Byte(hw::kCursorShape + 1, start & 0x3F);
}

std::uint16_t Read_Cell(int column, int row) {
  const int cols = hw::Columns();
  if (column < 1 || column > cols || row < 1 || row > hw::kRows) return 0;
  const std::uint8_t* p = hw::Text_Memory() + ((row - 1) * cols + (column - 1)) * 2;
  return std::uint16_t(p[0] | (p[1] << 8));
}

void Write_Cell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  const int cols = hw::Columns();
  if (column < 1 || column > cols || row < 1 || row > hw::kRows) return;
  std::uint8_t* p = hw::Text_Memory() + ((row - 1) * cols + (column - 1)) * 2;
  p[0] = ch;
  p[1] = attr;
  hw::Note_Drawing();
}

// Bit 0 (display enable off: a horizontal retrace) comes and goes with
// every read, so the snow-free write loops ("wait while set, then wait
// until set") finish at once while still doing every read a real card
// would need. Bit 3, the vertical retrace, follows the adapter's 70 Hz
// frame clock, so a program that waits for it draws 70 frames a second.
std::uint8_t Read_Status_Port() {
  ++status_reads;
  using namespace std::chrono;
  const bool vertical = vga::In_Vertical_Retrace(
      duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
  return std::uint8_t(((status_reads & 1) ? 0x00 : 0x01) | (vertical ? 0x09 : 0x00));
}

std::uint32_t Status_Port_Reads() { return status_reads; }

}  // namespace bios

namespace machine::parts {

void Init_Video(const machine::Settings& c, Presentation how) {
  bios::presentation = how;
  bios::status_reads = 0;
  std::uint8_t mode = 3;
  switch (c.video) {
    case machine::Video_Choice::Mono: mode = 7; break;
    case machine::Video_Choice::Mode: mode = c.video_mode; break;
    case machine::Video_Choice::Colour: mode = 3; break;
  }
  // A terminal that has no colours gets the monochrome adapter.
  if (how == Presentation::Terminal && mode != 7 && host::Terminal_Without_Colours()) mode = 7;
  bios::Set_Video_Mode(mode);
  if (c.caller_screen) bios::hw::Load_Caller_Screen(*c.caller_screen);
  bios::hw::Install_Video_Service();
  bios::hw::Allow_Graphics(c.graphics);
  con::Init();
}

}  // namespace machine::parts
