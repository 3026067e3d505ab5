// INT 10h in the graphics modes: setting one (the adapter and the data
// area), pixels (0Ch, 0Dh), text in the ROM font (09h, 0Ah, 0Eh, 13h) with
// the cursor of the data area, scrolling the text rows in pixels, the CGA
// palette (0Bh), and the palette service (10h) in every mode.
#include "machine/bios_int10_graphics.h"

#include <algorithm>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/memory.h"
#include "machine/vga.h"

namespace bios::hw {

namespace {
bool allowed = true;

int Text_Columns() { return vga::Width() / 8; }

// The EGA modes have as many pages as 64 KiB of a plane holds (0Dh 8, 0Eh
// 4, 10h 2); the VGA's, 13h and the CGA's have one.
bool Paged() { return vga::Mode() == 0x0D || vga::Mode() == 0x0E || vga::Mode() == 0x10; }
int Graphics_Pages() { return Paged() ? int(0x10000 / mem::Peek_Word(kPageSize)) : 1; }
std::uint8_t Page_Of(std::uint8_t bh) { return bh < Graphics_Pages() ? bh : 0; }
std::uint8_t Active() { return Page_Of(mem::Peek_Byte(kActivePage)); }
std::uint32_t Base(std::uint8_t page) { return Paged() ? std::uint32_t(page) * mem::Peek_Word(kPageSize) : 0; }

// Each page has its cursor, as in text.
void Cursor(std::uint8_t page, int& row, int& column) {
  column = mem::Peek_Byte(kCursorPos + 2 * page);
  row = mem::Peek_Byte(kCursorPos + 2 * page + 1);
}
void Set_Cursor(std::uint8_t page, int row, int column) {
  mem::Poke_Byte(kCursorPos + 2 * page, std::uint8_t(column));
  mem::Poke_Byte(kCursorPos + 2 * page + 1, std::uint8_t(row));
}

// 06h and 07h: the text window in pixels, `lines` text rows up or down,
// the rows it leaves in `fill`; 0 lines blanks it.
void Scroll(std::uint8_t page, bool up, int lines, std::uint8_t fill, int top, int left, int bottom, int right) {
  const std::uint32_t base = Base(page);
  const int h = vga::Char_Height();
  right = std::min(right, Text_Columns() - 1);
  bottom = std::min(bottom, vga::Text_Rows() - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  const int x0 = left * 8, x1 = (right + 1) * 8, y0 = top * h, y1 = (bottom + 1) * h, shift = lines * h;
  for (int i = 0; i < y1 - y0; ++i) {
    const int y = up ? y0 + i : y1 - 1 - i;
    const int from = up ? y + shift : y - shift;
    const bool inside = up ? from < y1 : from >= y0;
    for (int x = x0; x < x1; ++x) vga::Put_Pixel(x, y, inside ? vga::Get_Pixel(x, from, base) : fill, base);
  }
  Note_Drawing();
}

void Teletype(std::uint8_t page, std::uint8_t ch, std::uint8_t colour) {
  int row, column;
  Cursor(page, row, column);
  const int rows = vga::Text_Rows(), cols = Text_Columns();
  row = std::min(row, rows - 1);
  column = std::min(column, cols - 1);
  switch (ch) {
    case 7: Beep(800, 200); return;
    case 8: if (column > 0) --column; break;
    case 13: column = 0; break;
    case 10: ++row; break;
    default:
      vga::Draw_Char(column, row, ch, colour, Base(page));
      if (++column >= cols) { column = 0; ++row; }
  }
  if (row >= rows) {
    row = rows - 1;
    Scroll(page, true, 1, 0, 0, 0, rows - 1, cols - 1);
  }
  Set_Cursor(page, row, column);
  Note_Drawing();
}

void Write_Repeated(std::uint8_t page, std::uint8_t ch, std::uint8_t colour, int count) {
  int row, column;
  Cursor(page, row, column);
  const int cols = Text_Columns();
  for (int at = row * cols + column; count > 0 && at < cols * vga::Text_Rows(); --count, ++at)
    vga::Draw_Char(at % cols, at / cols, ch, colour, Base(page));
  Note_Drawing();
}

void Write_String(Regs& r) {
  const std::uint8_t page = Page_Of(std::uint8_t(r.bx >> 8));
  int row, column;
  Cursor(page, row, column);
  Set_Cursor(page, r.dx >> 8, r.dx & 0xFF);
  std::uint32_t at = mem::Linear(r.es, r.bp);
  for (std::uint16_t i = 0; i < r.cx; ++i) {
    const std::uint8_t ch = mem::Peek_Byte(at++ & 0xFFFFF);
    std::uint8_t colour = std::uint8_t(r.bx);
    if (r.al() & 2) colour = mem::Peek_Byte(at++ & 0xFFFFF);
    Teletype(page, ch, colour);
  }
  if (!(r.al() & 1)) Set_Cursor(page, row, column);
}

std::uint16_t Page_Size(std::uint8_t mode) {
  switch (mode) {
    case 0x0D: return 0x2000;
    case 0x0E: return 0x4000;
    case 0x10: return 0x8000;
    case 0x12: return 0xA000;
    case 0x13: return 0xFA00;
    default: return 0x4000;
  }
}
}  // namespace

void Allow_Graphics(bool on) { allowed = on; }
bool Graphics_Allowed() { return allowed; }

void Set_Graphics_Mode(std::uint8_t mode, bool clear) {
  mode &= 0x7F;
  vga::Set_Mode(mode, clear);
  mem::Poke_Byte(kVideoMode, mode);
  mem::Poke_Word(kColumns, std::uint16_t(Text_Columns()));
  mem::Poke_Word(kPageSize, Page_Size(mode));
  mem::Poke_Word(kPageStart, 0);
  for (int i = 0; i < 16; ++i) mem::Poke_Byte(kCursorPos + i, 0);
  mem::Poke_Byte(kActivePage, 0);
  mem::Poke_Word(kCrtcPort, 0x3D4);
  // The CGA's mode register for its modes (graphics, colour or not, 640 dots).
  mem::Poke_Byte(kModeControl, mode == 0x04 ? 0x2A : mode == 0x05 ? 0x2E : mode == 0x06 ? 0x1E : 0x29);
  mem::Poke_Byte(kPaletteRegister, mode == 0x06 ? 0x3F : 0x30);
  mem::Poke_Byte(kRowsMinusOne, std::uint8_t(vga::Text_Rows() - 1));
  mem::Poke_Word(kCharHeight, std::uint16_t(vga::Char_Height()));
  mem::Poke_Byte(kEgaMisc, std::uint8_t(0x60 | (clear ? 0 : 0x80)));
  Note_Drawing();
}

void Palette_Service(Regs& r) {
  const auto bl = std::uint8_t(r.bx), bh = std::uint8_t(r.bx >> 8);
  std::uint8_t red, green, blue;
  switch (r.al()) {
    case 0x00: vga::Set_Attribute(bl & 0x0F, bh); break;
    case 0x01: vga::Set_Attribute(0x11, bh); break;
    case 0x02: {   // 16 registers and the overscan from ES:DX
      const std::uint32_t at = mem::Linear(r.es, r.dx);
      for (int i = 0; i < 17; ++i) vga::Set_Attribute(i < 16 ? i : 0x11, mem::Peek_Byte((at + i) & 0xFFFFF));
      break;
    }
    case 0x07: r.bx = std::uint16_t(bl | vga::Attribute(bl & 0x1F) << 8); break;
    case 0x08: r.bx = std::uint16_t(bl | vga::Attribute(0x11) << 8); break;
    case 0x09: {
      const std::uint32_t at = mem::Linear(r.es, r.dx);
      for (int i = 0; i < 17; ++i) mem::Poke_Byte((at + i) & 0xFFFFF, vga::Attribute(i < 16 ? i : 0x11));
      break;
    }
    case 0x10: vga::Set_Dac(r.bx, std::uint8_t(r.dx >> 8), std::uint8_t(r.cx >> 8), std::uint8_t(r.cx)); break;
    case 0x12: case 0x17: {   // a block of DAC registers from or to ES:DX
      const std::uint32_t at = mem::Linear(r.es, r.dx);
      for (int i = 0; i < r.cx && r.bx + i < 256; ++i) {
        const std::uint32_t p = at + 3u * std::uint32_t(i);
        if (r.al() == 0x12) {
          vga::Set_Dac(r.bx + i, mem::Peek_Byte(p & 0xFFFFF), mem::Peek_Byte((p + 1) & 0xFFFFF),
                       mem::Peek_Byte((p + 2) & 0xFFFFF));
        } else {
          vga::Dac(r.bx + i, red, green, blue);
          mem::Poke_Byte(p & 0xFFFFF, red);
          mem::Poke_Byte((p + 1) & 0xFFFFF, green);
          mem::Poke_Byte((p + 2) & 0xFFFFF, blue);
        }
      }
      break;
    }
    case 0x15:
      vga::Dac(bl, red, green, blue);
      r.dx = std::uint16_t((r.dx & 0x00FF) | red << 8);
      r.cx = std::uint16_t(green << 8 | blue);
      break;
    case 0x1A: r.bx = 0; break;   // colour page state
    default: break;
  }
  Note_Drawing();
}

bool Graphics_Service(Regs& r) {
  if (!vga::Graphics()) return false;
  const std::uint8_t page = Page_Of(std::uint8_t(r.bx >> 8));
  switch (r.ah()) {
    case 0x05:   // the page shown: the CRT controller starts there
      if (r.al() < Graphics_Pages()) {
        mem::Poke_Byte(kActivePage, r.al());
        mem::Poke_Word(kPageStart, std::uint16_t(Base(r.al())));
        vga::Set_Start_Address(std::uint16_t(Base(r.al())));
        Note_Drawing();
      }
      return true;
    case 0x06: case 0x07:
      Scroll(Active(), r.ah() == 0x06, r.al(), std::uint8_t(r.bx >> 8), r.cx >> 8, r.cx & 0xFF, r.dx >> 8, r.dx & 0xFF);
      return true;
    case 0x08: r.ax = 0; return true;   // no character is read back from pixels
    case 0x09: case 0x0A: Write_Repeated(page, r.al(), std::uint8_t(r.bx), r.cx); return true;
    case 0x0B:
      if ((r.bx >> 8) == 0) vga::Cga_Background(std::uint8_t(r.bx));
      else vga::Cga_Palette(std::uint8_t(r.bx));
      Note_Drawing();
      return true;
    case 0x0C:
      vga::Put_Pixel(r.cx, r.dx, r.al(), Base(page));
      Note_Drawing();
      return true;
    case 0x0D: r.set_al(vga::Get_Pixel(r.cx, r.dx, Base(page))); return true;
    case 0x0E: Teletype(Active(), r.al(), std::uint8_t(r.bx)); return true;
    case 0x13: Write_String(r); return true;
    default: return false;
  }
}

}  // namespace bios::hw
