// INT 10h at register level: the text services of a VGA BIOS over the
// machine's video memory and the BIOS data area, for DOS programs; the
// graphics modes' services are bios_int10_graphics.cpp's. A mode the
// machine cannot draw (VESA's, the mono and 2-colour ones) ends the program
// with one line that says so.
#include <cstring>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/bios_int10_graphics.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/own_messages.h"
#include "machine/vga.h"

namespace bios::hw {

namespace {
constexpr std::uint16_t kCarry = 0x0001;
constexpr char kGraphicsLine[] =
    "This program needs a graphics screen; DOSRUNNER=dosbox runs it in DOSBox.\r\n";
// Where 11h/30h points for the ROM's 8 x 16 font (nothing reads the glyphs).
constexpr mem::Far_Ptr kFontTable{0xFA6E, 0xF000};

int Cols() { return Columns(); }

std::uint8_t Shown_Page() { return Active_Page() < Pages() ? Active_Page() : 0; }
std::uint8_t Page_Of(std::uint8_t bh) { return bh < Pages() ? bh : Shown_Page(); }

std::uint8_t* Cell(std::uint8_t page, int row, int column) {
  return Page_Memory(page) + (row * Cols() + column) * 2;
}

void Page_Cursor(std::uint8_t page, int& row, int& column) {
  column = mem::Peek_Byte(kCursorPos + 2 * page);
  row = mem::Peek_Byte(kCursorPos + 2 * page + 1);
}

void Set_Page_Cursor(std::uint8_t page, int row, int column) {
  if (page == 0) Set_Cursor_Position(std::uint8_t(row), std::uint8_t(column));
  else {
    mem::Poke_Byte(kCursorPos + 2 * page, std::uint8_t(column));
    mem::Poke_Byte(kCursorPos + 2 * page + 1, std::uint8_t(row));
  }
}

[[noreturn]] void End_For_Graphics() {
  std::uint16_t done = 0;
  dos::Write(2, kGraphicsLine, sizeof kGraphicsLine - 1, done);
  machine::Note_Own_Message();
  dos::Terminate(1);
}

// 06h and 07h: the window (top, left)-(bottom, right) moves `lines` rows up
// or down; the rows it leaves are blanks in `attr`. 0 lines, or more than
// the window holds, blanks the whole window.
void Scroll(std::uint8_t page, bool up, int lines, std::uint8_t attr, int top, int left, int bottom, int right) {
  const int cols = Cols();
  if (right >= cols) right = cols - 1;
  if (bottom >= kRows) bottom = kRows - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  const std::size_t width = std::size_t(right - left + 1) * 2;
  for (int i = 0; i < height - lines; ++i) {
    const int to = up ? top + i : bottom - i;
    const int from = up ? to + lines : to - lines;
    std::memmove(Cell(page, to, left), Cell(page, from, left), width);
  }
  for (int i = 0; i < lines; ++i) {
    std::uint8_t* p = Cell(page, up ? bottom - i : top + i, left);
    for (int c = left; c <= right; ++c, p += 2) { p[0] = ' '; p[1] = attr; }
  }
  Note_Drawing();
}

// 09h and 0Ah: `count` copies from the cursor on, on through the rows
// (the BIOS writes on in memory), the cursor left where it was.
void Write_Repeated(std::uint8_t page, std::uint8_t ch, std::uint8_t attr, bool with_attr, int count) {
  int row, column;
  Page_Cursor(page, row, column);
  int at = row * Cols() + column;
  std::uint8_t* p = Page_Memory(page);
  for (; count > 0 && at < Cols() * kRows; --count, ++at) {
    p[2 * at] = ch;
    if (with_attr) p[2 * at + 1] = attr;
  }
  Note_Drawing();
}

// 0Eh and 13h: one character as a terminal writes it: BEL rings, BS and CR
// move, LF goes down, anything else is written and the cursor goes on,
// scrolling the screen up past the last row. `attr` < 0 keeps the cell's.
void Teletype(std::uint8_t page, std::uint8_t ch, int attr) {
  int row, column;
  Page_Cursor(page, row, column);
  if (row >= kRows) row = kRows - 1;
  if (column >= Cols()) column = Cols() - 1;
  switch (ch) {
    case 7: Beep(800, 200); return;
    case 8: if (column > 0) --column; break;
    case 13: column = 0; break;
    case 10: ++row; break;
    default: {
      std::uint8_t* p = Cell(page, row, column);
      p[0] = ch;
      if (attr >= 0) p[1] = std::uint8_t(attr);
      if (++column >= Cols()) { column = 0; ++row; }
    }
  }
  if (row >= kRows) {
    // The new row takes the colours of the cell the cursor is on.
    row = kRows - 1;
    const std::uint8_t fill = Cell(page, row, column)[1];
    Scroll(page, true, 1, fill, 0, 0, kRows - 1, Cols() - 1);
  }
  Set_Page_Cursor(page, row, column);
  Note_Drawing();
}

void Set_Mode(Regs& r) {
  const std::uint8_t mode = r.al() & 0x7F;
  if (vga::Is_Graphics_Mode(mode) && Graphics_Allowed()) {
    Set_Graphics_Mode(mode, !(r.al() & 0x80));
    r.set_al(mode == 0x06 ? 0x3F : 0x20);   // what a VGA BIOS answers for a graphics mode
    return;
  }
  if (!Is_Text_Mode(mode)) End_For_Graphics();
  Set_Text_Mode(mode, !(r.al() & 0x80));
  r.set_al(0x30);   // what a VGA BIOS answers for a text mode
}

// 10h: palette registers. Blink or intensity here, the attribute palette
// and the DAC in the graphics side.
void Palette(Regs& r) {
  switch (r.al()) {
    case 0x03: {
      std::uint8_t control = mem::Peek_Byte(kModeControl);
      control = (r.bx & 0xFF) ? (control | kBlinkBit) : std::uint8_t(control & ~kBlinkBit);
      mem::Poke_Byte(kModeControl, control);
      Note_Drawing();
      break;
    }
    default: Palette_Service(r); break;
  }
}

void Font(Regs& r) {
  if (r.al() != 0x30) return;   // loading a font changes nothing that shows
  r.es = kFontTable.seg;
  r.bp = kFontTable.ofs;
  r.cx = 16;
  r.dx = std::uint16_t((r.dx & 0xFF00) | (kRows - 1));
}

void Write_String(Regs& r) {
  const std::uint8_t page = Page_Of(r.bx >> 8);
  int row, column;
  Page_Cursor(page, row, column);
  const bool move_cursor = r.al() & 1, with_attrs = r.al() & 2;
  Set_Page_Cursor(page, r.dx >> 8, r.dx & 0xFF);
  std::uint32_t at = mem::Linear(r.es, r.bp);
  for (std::uint16_t i = 0; i < r.cx; ++i) {
    const std::uint8_t ch = mem::Peek_Byte(mem::Wrapped(at++));
    int attr = r.bx & 0xFF;
    if (with_attrs) attr = mem::Peek_Byte(mem::Wrapped(at++));
    Teletype(page, ch, (ch == 7 || ch == 8 || ch == 10 || ch == 13) ? -1 : attr);
  }
  if (!move_cursor) Set_Page_Cursor(page, row, column);
}

void Vesa(Regs& r) {
  switch (r.al()) {
    case 0x02: {   // set a mode: VESA's own modes (100h on) are graphics but for a few
      const std::uint16_t mode = r.bx & 0x1FF;
      if (mode < 0x100 && vga::Is_Graphics_Mode(std::uint8_t(mode)) && Graphics_Allowed()) Set_Graphics_Mode(std::uint8_t(mode), !(r.bx & 0x8000));
      else if (mode >= 0x100 || !Is_Text_Mode(std::uint8_t(mode))) End_For_Graphics();
      else Set_Text_Mode(std::uint8_t(mode), !(r.bx & 0x8000));
      r.ax = 0x004F;
      break;
    }
    case 0x03: r.bx = Video_Mode(); r.ax = 0x004F; break;
    default: r.ax = 0x014F; break;   // no VESA BIOS extensions beyond that
  }
}

// The calls that change what the screen shows: a program that makes one
// owns the screen.
bool Draws(const Regs& r) {
  switch (r.ah()) {
    case 0x00: return Is_Text_Mode(r.al()) || (vga::Is_Graphics_Mode(r.al()) && Graphics_Allowed());
    case 0x01: case 0x02: case 0x05: case 0x06: case 0x07:
    case 0x09: case 0x0A: case 0x0E: case 0x13:
      return true;
    case 0x0B: case 0x0C: return vga::Graphics();
    case 0x10: return r.al() == 0x03 || vga::Graphics();
    default: return false;
  }
}

void Video_Service(Regs& r) {
  if (Draws(r)) Program_Uses_Screen();
  if (Graphics_Service(r)) {
    r.flags = std::uint16_t(r.flags & ~kCarry);
    return;
  }
  const std::uint8_t page = Page_Of(r.bx >> 8);
  switch (r.ah()) {
    case 0x00: Set_Mode(r); break;
    case 0x01: Set_Cursor_Shape(r.cx >> 8, r.cx & 0xFF); Note_Drawing(); break;
    case 0x02: Set_Page_Cursor(page, r.dx >> 8, r.dx & 0xFF); Note_Drawing(); break;
    case 0x03: {
      int row, column;
      Page_Cursor(page, row, column);
      r.dx = std::uint16_t(row << 8 | column);
      r.cx = std::uint16_t(mem::Peek_Byte(kCursorShape + 1) << 8 | mem::Peek_Byte(kCursorShape));
      break;
    }
    case 0x04: r.set_ah(0); break;   // no light pen
    case 0x05:
      if (r.al() < Pages()) {
        mem::Poke_Byte(kActivePage, r.al());
        mem::Poke_Word(kPageStart, std::uint16_t(r.al() * mem::Peek_Word(kPageSize)));
        Note_Drawing();
      }
      break;
    case 0x06: case 0x07:
      Scroll(Shown_Page(), r.ah() == 0x06, r.al(), std::uint8_t(r.bx >> 8), r.cx >> 8, r.cx & 0xFF, r.dx >> 8, r.dx & 0xFF);
      break;
    case 0x08: {
      int row, column;
      Page_Cursor(page, row, column);
      const std::uint8_t* p = (row < kRows && column < Cols()) ? Cell(page, row, column) : nullptr;
      r.ax = p ? std::uint16_t(p[1] << 8 | p[0]) : 0x0720;
      break;
    }
    case 0x09: Write_Repeated(page, r.al(), std::uint8_t(r.bx), true, r.cx); break;
    case 0x0A: Write_Repeated(page, r.al(), 0, false, r.cx); break;
    case 0x0E: Teletype(Shown_Page(), r.al(), -1); break;
    case 0x0F:
      r.ax = std::uint16_t(Cols() << 8 | Video_Mode() | (mem::Peek_Byte(kEgaMisc) & 0x80));
      r.bx = std::uint16_t((r.bx & 0x00FF) | (Active_Page() << 8));
      break;
    case 0x10: Palette(r); break;
    case 0x11: Font(r); break;
    case 0x12:
      if ((r.bx & 0xFF) == 0x10) {   // EGA information: 256 KiB, colour or mono
        r.bx = std::uint16_t((Video_Mode() == 7 ? 0x0100 : 0x0000) | 0x03);
        r.cx = 0x0009;
      }
      break;
    case 0x13: Write_String(r); break;
    case 0x1A:
      if (r.al() == 0x00) {   // display combination: a VGA with its analog monitor
        r.set_al(0x1A);
        r.bx = Video_Mode() == 7 ? 0x0007 : 0x0008;
      }
      break;
    case 0x4F: Vesa(r); break;
    default:
      // Graphics-only services (pixels, the border) and the rest: nothing to do in text.
      if (r.ah() == 0x0D) r.set_al(0);
      break;
  }
  r.flags = std::uint16_t(r.flags & ~kCarry);
}
}  // namespace

void Install_Video_Service() { ivt::Set_Vector(0x10, ivt::Entry_Point(Video_Service)); }

}  // namespace bios::hw
