// The run time's text console: a text window on the screen, a text attribute,
// the BIOS cursor kept inside the window, writes that wrap at the window's
// right edge and scroll inside it, the Ctrl-Break switch and the snow check.
#include "machine/console.h"

#include <cstring>
#include <string>

#include "host/stream_glyphs.h"
#include "host/terminal.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace con {

namespace {
// Window bounds are inclusive and count from 0, while the public calls count from 1.
struct State {
  int left = 0, top = 0, right = 79, bottom = 24;  // screen cells from 0
  std::uint8_t attr = 0x07;
  std::uint8_t normal_attr = 0x07;
  bool check_break = true;
  bool check_snow = false;
  // Second half of an extended key, owed to the next Read_Key; it means something only while
  // has_pending is set.
  std::uint8_t pending_scan = 0;
  bool has_pending = false;
};
State S;

int Rows() { return bios::hw::kRows; }

void Cursor(int& col, int& row) {
  std::uint8_t r, c, s, e;
  bios::Get_Cursor(r, c, s, e);
  col = c;
  row = r;
}

void Set_Cursor(int col, int row) { bios::Set_Cursor_Position(std::uint8_t(row), std::uint8_t(col)); }

// Waits for the horizontal retrace as a CGA needs it for a snow-free move.
void Snow_Wait() {
  if (!S.check_snow || !bios::Colour_Adapter()) return;
  // Let a retrace already under way run out, then catch the start of the next, so the write
  // doesn't begin in the tail of one.
  while (bios::Read_Status_Port() & 1) {}
  while (!(bios::Read_Status_Port() & 1)) {}
}

void Put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  Snow_Wait();
  // A cell is two bytes, character then attribute: at 80 columns, column 2 of row 1 lies at (80 +
  // 2) * 2 = 164. Nothing is clipped here, so callers must pass a cell on the screen.
  std::uint8_t* p = bios::hw::Text_Memory() + (row * bios::hw::Columns() + col) * 2;
  p[0] = ch;
  p[1] = attr;
}

void Fill_Row(int row, int from, int to, std::uint8_t attr) {
  for (int c = from; c <= to; ++c) Put(c, row, ' ', attr);
}

void Scroll_Up() {
  const int cols = bios::hw::Columns();
  std::uint8_t* v = bios::hw::Text_Memory();
  const int width = (S.right - S.left + 1) * 2;
  // Rows go from the top down, so each is copied up before it is overwritten. A window one row
  // high skips the loop and is only blanked.
  for (int r = S.top; r < S.bottom; ++r) {
    if (S.check_snow) {
      for (int c = S.left; c <= S.right; ++c) {
        // Going through Put makes every cell wait for the retrace, which a block move would not.
        const std::uint8_t* from = v + ((r + 1) * cols + c) * 2;
        Put(c, r, from[0], from[1]);
      }
    } else {
      std::memmove(v + (r * cols + S.left) * 2, v + ((r + 1) * cols + S.left) * 2, std::size_t(width));
    }
  }
  Fill_Row(S.bottom, S.left, S.right, S.attr);
}

// The cursor as the window sees it: a cursor left outside the window (by a
// program that moved it through the BIOS) is brought back in.
void Cursor_In_Window(int& col, int& row) {
  Cursor(col, row);
  // A column off either side goes to the left edge, but a row goes to the nearest edge.
  if (col < S.left || col > S.right) col = S.left;
  if (row < S.top) row = S.top;
  if (row > S.bottom) row = S.bottom;
}

// Leaves the column alone, so a bare LF moves straight down.
void Line_Feed(int& row) {
  if (row < S.bottom) ++row;
  else Scroll_Up();
}

// Puts one glyph at the cursor and moves past it, to the next line (which
// may scroll the window) after the window's last column.
void Put_And_Advance(int& col, int& row, unsigned char ch) {
  Put(col, row, ch, S.attr);
  // The wrap comes at once, not with the next glyph: one put in the window's bottom right cell
  // scrolls it and leaves the cursor at the left of the bottom row.
  if (++col > S.right) {
    col = S.left;
    Line_Feed(row);
  }
}

// The column after `text` from `col`, nothing written.
int Column_After(std::string_view text, int col) {
  for (unsigned char ch : text) {
    switch (ch) {
      case '\r': col = S.left; break;
      case '\n': case 7: break;
      case 8: if (col > S.left) --col; break;
      default: if (++col > S.right) col = S.left;
    }
  }
  return col;
}

// Where a long text holds as many line feeds as the window has rows, what
// comes before them is scrolled out of the window by the time the text is
// written (from the last row, those line feeds scroll every row out): the
// text goes on from there, at the last row, in the column it had reached.
// A program's output to a pipe then costs no more than the screen's last
// rows (its bells still ring).
std::string_view Surviving_Tail(std::string_view text, int& col, int& row) {
  const int rows = S.bottom - S.top + 1;
  if (text.size() < 4096) return text;
  std::size_t at = text.size();
  int feeds = 0;
  while (at > 0 && feeds < rows)
    if (text[--at] == '\n') ++feeds;
  if (feeds < rows || at == 0) return text;
  const std::string_view gone = text.substr(0, at);
  for (char ch : gone)
    if (ch == 7) bios::Beep(800, 200);
  const std::size_t cr = gone.rfind('\r');
  col = cr == std::string_view::npos ? Column_After(gone, col) : Column_After(gone.substr(cr), col);
  row = S.bottom;
  return text.substr(at);
}

void Write_Text(std::string_view text) {
  int col, row;
  Cursor_In_Window(col, row);
  text = Surviving_Tail(text, col, row);
  for (unsigned char ch : text) {
    switch (ch) {
      case '\r': col = S.left; break;
      case '\n': Line_Feed(row); break;
      case 8: if (col > S.left) --col; break;
      case 7: bios::Beep(800, 200); break;
      default: Put_And_Advance(col, row, ch);
    }
  }
  bios::hw::Put_Cursor(std::uint8_t(row), std::uint8_t(col));
  bios::hw::Note_Drawing();
}

// Falls back to the full screen when the window no longer fits the video mode: a right edge of 79
// with 40 columns becomes 39. A window that still fits is kept.
void Validate() {
  const int cols = bios::hw::Columns();
  if (S.right >= cols || S.left > S.right || S.bottom >= Rows() || S.top > S.bottom) {
    S.left = 0; S.top = 0; S.right = cols - 1; S.bottom = Rows() - 1;
  }
}
}  // namespace

void Init() {
  const int cols = bios::hw::Columns();
  S = State{};
  S.right = cols - 1;
  S.bottom = Rows() - 1;
  int col, row;
  Cursor(col, row);
  // The attribute is the cell's second byte. With the cursor off the screen, the default 0x07
  // stays.
  if (col < cols && row < Rows()) S.normal_attr = bios::hw::Text_Memory()[(row * cols + col) * 2 + 1];
  S.attr = S.normal_attr;
}

void Clr_Scr() {
  Validate();
  // A clear of the whole screen reaches a child's screen as a clear.
  const bool whole = S.left == 0 && S.top == 0 && S.right == bios::hw::Columns() - 1 && S.bottom == Rows() - 1;
  const bool through = whole && bios::hw::Through_Begin();
  for (int r = S.top; r <= S.bottom; ++r) Fill_Row(r, S.left, S.right, S.attr);
  if (through) {
    bios::hw::Put_Cursor(0, 0);
    bios::hw::Through_Clear();
  } else {
    Set_Cursor(S.left, S.top);
  }
  bios::hw::Note_Drawing();
}

void Clr_Eol() {
  int col, row;
  Cursor_In_Window(col, row);
  Fill_Row(row, col, S.right, S.attr);
  bios::hw::Note_Drawing();
}

void Text_Color(std::uint8_t fg) {
  // Keeps the background; any high bit of fg turns blink on. With attribute 0x17, colour 0x1E
  // gives 0x10 | 0x0E | 0x80 = 0x9E.
  S.attr = std::uint8_t((S.attr & 0x70) | (fg & 0x0F) | ((fg & 0xF0) ? 0x80 : 0));
}

void Text_Background(std::uint8_t bg) { S.attr = std::uint8_t((S.attr & 0x8F) | ((bg & 0x07) << 4)); }
std::uint8_t Text_Attr() { return S.attr; }
void Set_Text_Attr(std::uint8_t attr) { S.attr = attr; }

void Window(int left, int top, int right, int bottom) {
  const int cols = bios::hw::Columns();
  // A window that doesn't fit is ignored whole: the old one and the cursor stay.
  if (left < 1 || top < 1 || left > right || top > bottom || right > cols || bottom > Rows()) return;
  S.left = left - 1; S.top = top - 1; S.right = right - 1; S.bottom = bottom - 1;
  Set_Cursor(S.left, S.top);
}

void Get_Window(int& left, int& top, int& right, int& bottom) {
  Validate();
  left = S.left + 1; top = S.top + 1; right = S.right + 1; bottom = S.bottom + 1;
}

void Go_To_XY(int column, int row) {
  Validate();
  if (column < 1 || row < 1) return;
  // With a window starting at screen column 11, S.left is 10 and column 5 becomes cell 14. A
  // target outside the window leaves the cursor where it is.
  const int c = S.left + column - 1, r = S.top + row - 1;
  if (c > S.right || r > S.bottom) return;
  Set_Cursor(c, r);
}

int Where_X() {
  Validate();
  int col, row;
  Cursor_In_Window(col, row);
  return col - S.left + 1;
}

int Where_Y() {
  Validate();
  int col, row;
  Cursor_In_Window(col, row);
  return row - S.top + 1;
}

void Write(std::string_view text) {
  Validate();
  if (machine::How() == machine::Presentation::Stream) {
    Write_Text(text);
    host::Stream_Write(text);
  } else if (bios::hw::Through_Begin()) {
    int col, row;
    // Take the starting position first, because Write_Text moves the cursor and Through_Text is
    // given where the text began.
    Cursor_In_Window(col, row);
    Write_Text(text);
    bios::hw::Through_Text(text, row, col);
  } else {
    Write_Text(text);
  }
}

void Write_Glyphs(std::string_view text) {
  Validate();
  const bool stream = machine::How() == machine::Presentation::Stream;
  const bool through = !stream && bios::hw::Through_Begin();
  int col, row;
  Cursor_In_Window(col, row);
  const int start_col = col, start_row = row;
  // Skips the control code handling of Write_Text, so codes 7, 8, 10 and 13 each fill a cell.
  for (unsigned char ch : text) Put_And_Advance(col, row, ch);
  bios::hw::Put_Cursor(std::uint8_t(row), std::uint8_t(col));
  bios::hw::Note_Drawing();
  if (stream) {
    host::Stream_Write_Glyphs(text);
  } else if (through) {
    bios::hw::Through_Text(text, start_row, start_col, true);
  }
}

void Write_Line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void Text_Mode(std::uint8_t mode) {
  bios::Set_Video_Mode(mode);
  S.left = 0; S.top = 0; S.right = bios::hw::Columns() - 1; S.bottom = Rows() - 1;
  S.attr = S.normal_attr;
}

bool Check_Break() { return S.check_break; }
void Set_Check_Break(bool on) { S.check_break = on; }
bool Check_Snow() { return S.check_snow; }
void Set_Check_Snow(bool on) { S.check_snow = on; }

// A scan code still owed counts as a key, so a caller that polls before each read gets both
// halves.
bool Key_Pressed() { return S.has_pending || bios::Key_Available(); }

char Read_Key() {
  if (S.has_pending) {
    S.has_pending = false;
    return char(S.pending_scan);
  }
  const std::uint16_t word = bios::Read_Key();
  if (word == 0) {   // Ctrl-Break
    // With the switch off, Ctrl-Break reads as character 3.
    if (S.check_break) rt::Halt(255);
    return char(3);
  }
  const std::uint8_t ch = std::uint8_t(word);
  // Up arrow, word 0x4800, returns 0 now and 0x48 on the next call; 0x48E0 does the same. 0xE0
  // with a zero scan code is an ordinary character.
  if (ch == 0 || (ch == 0xE0 && (word >> 8) != 0)) {
    S.pending_scan = std::uint8_t(word >> 8);
    S.has_pending = true;
    return char(0);
  }
  return char(ch);
}

}  // namespace con
