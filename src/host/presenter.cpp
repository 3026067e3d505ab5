#include "host/presenter.h"

#include <algorithm>
#include <cstring>

#include "host/cp437.h"

namespace host {

namespace {
// The CGA palette.
constexpr std::uint8_t kRgb[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
// Nearest entries of the 256-colour cube and grey ramp.
constexpr int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// CGA's order is blue, green, red from bit 0; ANSI's is red, green, blue.
constexpr int Ansi(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

void Append_Int(std::string& s, int v) {
  char buf[12];
  int n = 0;
  do { buf[n++] = char('0' + v % 10); v /= 10; } while (v);
  while (n) s += buf[--n];
}

// Mono attributes of an MDA: what shows of an attribute byte.
struct Mono { bool bold, underline, reverse, blank, blink; };
Mono Mono_Of(std::uint8_t a) {
  const int fg = a & 7, bg = (a >> 4) & 7;
  Mono m{};
  m.blink = a & 0x80;
  if (fg == 0 && bg == 7) m.reverse = true;
  else if (fg == 0 && bg == 0) m.blank = true;
  else if (fg == 1 && bg == 0) m.underline = true;
  m.bold = (a & 8) && !m.reverse;
  return m;
}

// 0 hidden, 1 underline, 2 half, 3 full block.
int Shape_Of(const Screen_Image& s) {
  if (s.cursor_start & 0x20) return 0;
  if (s.cursor_row < 0 || s.cursor_row >= s.rows || s.cursor_column < 0 || s.cursor_column >= s.columns) return 0;
  const int start = s.cursor_start & 0x1F, end = s.cursor_end & 0x1F;
  if (start > end) return 0;
  const int height = s.mono ? 14 : 8;
  const int lines = end - start + 1;
  if (lines * 4 >= height * 3) return 3;
  if (lines * 8 >= height * 3) return 2;
  return 1;
}
}  // namespace

Terminal_Caps Caps_In_Between(Terminal_Caps c, bool tmux_set, bool sty_set, std::string_view term) {
  // Whatever TERM's entry says, the terminal in between decides: GNU screen
  // ignores a repeat; tmux loses a repeat of a character beyond ASCII and
  // stops one at the row's end. A TERM named for screen may be either
  // (tmux's own default), so it is taken as both.
  const bool tmux = tmux_set || term.starts_with("tmux") || term.starts_with("screen");
  const bool screen = sty_set || term.starts_with("screen");
  if (screen) c.rep = false;
  if (tmux) c.rep_ascii_only = c.rep_within_row = true;
  return c;
}

void Presenter::Configure(Colour_Depth depth, Cursor_Control cursor) {
  depth_ = depth;
  cursor_control_ = cursor;
  valid_ = false;
}

void Presenter::Move_To(int row, int column, std::string& out, bool glyph_follows) {
  if (row == row_ && column == column_) return;
  // Past the last column of a terminal that wraps late (am, xenl), the next
  // glyph lands at the start of the next row by itself.
  if (glyph_follows && wrap_ && late_wrap_ && column == 0 && row == row_ + 1 && column_ == columns_) {
    row_ = row;
    column_ = 0;
    return;
  }
  // Candidates: the absolute position; on the same row CR, forward, back,
  // or the column alone; to the next row CR LF or a bare LF (the column kept), then
  // forward or the column alone. (Output is raw: LF moves down only.)
  std::string best = "\x1b[";
  if (row > 0 || column > 0) {
    Append_Int(best, row + 1);
    if (column > 0) { best += ';'; Append_Int(best, column + 1); }
  }
  best += 'H';
  auto consider = [&best](std::string s) { if (s.size() < best.size()) best = std::move(s); };
  auto forward = [](int n) {
    std::string s;
    if (n <= 0) return s;
    s = "\x1b[";
    if (n > 1) Append_Int(s, n);
    return s + 'C';
  };
  std::string to_column = "\x1b[";
  if (column > 0) Append_Int(to_column, column + 1);
  to_column += 'G';
  if (row_ >= 0 && column_ >= 0) {
    if (row == row_) {
      if (column == 0) consider("\r");
      if (column > column_ && column_ < columns_) consider(forward(column - column_));
      if (column < column_ && column_ < columns_) {   // back: BS (the clock's next digit), or CUB
        const int n = column_ - column;
        std::string back = "\x1b[";
        if (n > 1) Append_Int(back, n);
        consider(back + 'D');
        if (n <= 3) consider(std::string(std::size_t(n), '\b'));
      }
      consider(to_column);
    } else if (row == row_ + 1) {
      consider("\r\n" + forward(column));
      if (column_ < columns_ && column >= column_) consider("\n" + forward(column - column_));
      consider("\n" + to_column);
    }
  }
  out += best;
  row_ = row;
  column_ = column;
}

void Presenter::Colour_Param(std::string& p, bool background, int c) {
  if (!p.empty()) p += ';';
  switch (depth_) {
    case Colour_Depth::True_Colour:
      p += background ? "48;2;" : "38;2;";
      Append_Int(p, kRgb[c][0]); p += ';';
      Append_Int(p, kRgb[c][1]); p += ';';
      Append_Int(p, kRgb[c][2]);
      break;
    case Colour_Depth::Colours_256:
      p += background ? "48;5;" : "38;5;";
      Append_Int(p, k256[c]);
      break;
    case Colour_Depth::Colours_16:
      Append_Int(p, (background ? 40 : 30) + ((c & 8) ? 60 : 0) + Ansi(c & 7));
      break;
    case Colour_Depth::Colours_8:
      Append_Int(p, (background ? 40 : 30) + Ansi(c & 7));
      break;
  }
}

void Presenter::Set_Attribute(std::uint8_t a, bool mono, bool bright, std::string& out) {
  bright = bright && !mono;
  if (attr_ == a && attr_mono_ == mono && attr_bright_ == bright) return;
  std::string p;
  auto add = [&p](const char* param) {
    if (!p.empty()) p += ';';
    p += param;
  };
  if (mono) {
    // Few codes: always from a reset (which the pen just had, after a clear).
    const Mono m = Mono_Of(a);
    if (attr_ != kDefaultPen) p = "0";
    if (m.bold) add("1");
    if (m.underline) add("4");
    if (m.blink) add("5");
    if (m.reverse) add("7");
  } else {
    // Bit 7 blinks, or with bright backgrounds it is the background's intensity.
    const int fg = a & 15, bg = (a >> 4) & (bright ? 15 : 7);
    const bool blink = !bright && (a & 0x80);
    const bool bold = depth_ == Colour_Depth::Colours_8 && (fg & 8);
    if (attr_ < 0 || attr_mono_) {
      if (attr_ != kDefaultPen) p = "0";
      if (bold) add("1");
      if (blink) add("5");
      Colour_Param(p, false, fg);
      Colour_Param(p, true, bg);
    } else {
      const int ofg = attr_ & 15, obg = (attr_ >> 4) & (attr_bright_ ? 15 : 7);
      const bool oblink = !attr_bright_ && (attr_ & 0x80);
      const bool obold = depth_ == Colour_Depth::Colours_8 && (ofg & 8);
      if (bold != obold) p += bold ? "1" : "22";
      if (blink != oblink) { if (!p.empty()) p += ';'; p += blink ? "5" : "25"; }
      // With 8 colours and bold, the colour number may stay while brightness changes.
      const bool fg_changed = depth_ == Colour_Depth::Colours_8 ? (fg & 7) != (ofg & 7) : fg != ofg;
      if (fg_changed) Colour_Param(p, false, fg);
      if (bg != obg) Colour_Param(p, true, bg);
      // Or from a reset (the empty first parameter) with what the attribute
      // has, where that is shorter (bold or blink going off with a colour).
      std::string reset;
      if (bold) reset += ";1";
      if (blink) reset += ";5";
      std::string colours;
      Colour_Param(colours, false, fg);
      Colour_Param(colours, true, bg);
      reset += ';' + colours;
      if (reset.size() < p.size()) p = std::move(reset);
    }
  }
  if (!p.empty()) {   // empty: the pen just reset is already this one
    out += "\x1b[";
    out += p;
    out += 'm';
  }
  attr_ = a;
  attr_mono_ = mono;
  attr_bright_ = bright;
}

void Presenter::Put_Cell(const Screen_Image& now, int row, int column, std::string& out) {
  const std::uint8_t* cell = now.cells + (row * now.columns + column) * 2;
  std::uint8_t ch = cell[0];
  const std::uint8_t a = cell[1];
  if (now.mono && Mono_Of(a).blank) ch = ' ';
  Move_To(row, column, out, true);
  Set_Attribute(a, now.mono, now.bright_backgrounds, out);
  const Glyph& g = glyphs_.glyph[ch];
  if (g.alternate != alternate_) {
    out += g.alternate ? glyphs_.acs_on : glyphs_.acs_off;
    alternate_ = g.alternate;
  }
  out += g.bytes;
  ++column_;   // past the last column: only CR, CR LF or an absolute move follow
  late_wrap_ = true;
  if (early_wrap_ && column_ == columns_) row_ = column_ = -1;
}

void Presenter::Cursor(const Screen_Image& now, std::string& out) {
  const int shape = Shape_Of(now);
  const int visible = shape != 0;
  if (visible) {
    Move_To(now.cursor_row, now.cursor_column, out);
    if (shape != cursor_shape_) {
      if (cursor_control_ == Cursor_Control::Decscusr) {
        // The BIOS's cursor blinks, whatever its shape: a blinking underline,
        // else a blinking block (the terminal has no half block).
        out += shape == 1 ? "\x1b[3 q" : "\x1b[1 q";
      } else if (cursor_control_ == Cursor_Control::Linux_Console) {
        out += shape == 1 ? "\x1b[?2c" : shape == 2 ? "\x1b[?4c" : "\x1b[?6c";
      }
      cursor_shape_ = shape;
    }
  }
  if (visible != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
}

namespace {
bool Same_Cell(const std::uint8_t* a, int i, int j) { return a[2 * i] == a[2 * j] && a[2 * i + 1] == a[2 * j + 1]; }
int Digits(int v) { return v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1; }
}  // namespace

int Presenter::Shorten_Run(const Screen_Image& now, int at, const std::vector<bool>& changed, std::string& out) {
  const int cols = now.columns, cells = now.rows * cols;
  const std::uint8_t* a = now.cells;
  const int row = at / cols, column = at % cols;
  const std::uint8_t ch = (now.mono && Mono_Of(a[2 * at + 1]).blank) ? ' ' : a[2 * at];
  const int glyph_size = int(glyphs_.glyph[ch].bytes.size());
  const bool repeatable = caps_.rep && (!caps_.rep_ascii_only || (glyph_size == 1 && !glyphs_.glyph[ch].alternate));
  const bool erasable = caps_.ech && caps_.bce && ch == ' ' && !now.mono;
  // Nothing shorter to send: no look ahead (which, cell after cell, would
  // cost the square of a long run).
  if (!repeatable && !erasable) return 0;
  // The cells after `at` that look the same; the run ends at the last of
  // them that needs writing. A repeat (CSI n b) goes on across rows where
  // the terminal wraps late, but not where it stops at the row's end (tmux);
  // an erase stays within the row.
  const bool across_rows = repeatable && wrap_ && !caps_.rep_within_row;
  const int limit = std::min(across_rows ? cells : (row + 1) * cols, early_wrap_ ? cells - 1 : cells);
  int run = 0;
  for (int k = at + 1; k < limit && Same_Cell(a, at, k); ++k)
    if (changed[std::size_t(k)]) run = k - at;
  if (run == 0) return 0;
  const int plain = run * glyph_size;
  // A repeat that tmux stops at the row's end costs the CR LF to the next
  // row too, where the writing goes on there.
  const int last = at + run;
  const bool move_after = caps_.rep_within_row && wrap_ && last % cols == cols - 1 && last + 1 < cells &&
                          changed[std::size_t(last + 1)];
  if (repeatable && 3 + Digits(run) + (move_after ? 2 : 0) < plain) {   // CSI n b
    out += "\x1b[";
    Append_Int(out, run);
    out += 'b';
    // Where the repeat is as good as its glyphs, the cursor is where they
    // would leave it. Where it stops at the row's end, the cursor at the
    // last column is not relied on to wrap: the next row starts with a move
    // (CR LF, correct either way).
    row_ = last / cols;
    column_ = last % cols + 1;
    if (column_ == cols && caps_.rep_within_row) late_wrap_ = false;
    if (column_ == cols && early_wrap_) row_ = column_ = -1;
    return run;
  }
  // Erasing in place (within the row) leaves the cursor after the first
  // blank: a move past the run follows, unless the run ends the row (the
  // next row is reached by a move anyway).
  if (column + run >= cols) return 0;
  const bool ends_row = column + run + 1 >= cols;
  const int erase = 3 + Digits(run) + (ends_row ? 0 : 3 + Digits(run));
  if (erasable && erase < plain) {
    out += "\x1b[";
    Append_Int(out, run);
    out += 'X';
    if (!ends_row) {
      out += "\x1b[";
      Append_Int(out, run);
      out += 'C';
      column_ += run;
    }
    return run;
  }
  return 0;
}

void Presenter::Render(const Screen_Image& now, std::string& out) {
  const bool full = damage_.Changes(now, changed_) || !valid_;
  columns_ = now.columns;
  const bool rows_fill_terminal = terminal_columns_ == 0 || terminal_columns_ == now.columns;
  wrap_ = caps_.autowrap && rows_fill_terminal;
  early_wrap_ = caps_.early_wrap && !caps_.autowrap && rows_fill_terminal;
  if (full) {
    // Unknown terminal: start from a clean state, cursor hidden while drawing.
    if (!glyphs_.utf8) out += glyphs_.acs_off;
    out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    alternate_ = false;
    row_ = 0;
    column_ = 0;
    late_wrap_ = true;
    attr_ = kDefaultPen;
    cursor_visible_ = 0;
    cursor_shape_ = -1;
    changed_.assign(changed_.size(), true);
  }
  const int cols = now.columns, cells = now.rows * cols;
  const std::uint8_t* a = now.cells;
  // Where the last cell would scroll the screen, it is left as it is.
  const int writable = early_wrap_ ? cells - 1 : cells;
  for (int i = 0; i < writable; ++i) {
    if (!changed_[std::size_t(i)]) continue;
    const int r = i / cols, c = i % cols;
    // A short run of unchanged cells in the colour now set costs less to
    // write again than to skip with a cursor move.
    if (!full && row_ == r && column_ >= 0 && column_ < c && c - column_ <= 3) {
      bool same = true;
      for (int k = column_; k < c; ++k) {
        const int at = r * cols + k;
        if (a[2 * at + 1] != attr_ || a[2 * at] >= 128 || a[2 * at] < 32 || a[2 * at] == 127) same = false;
      }
      if (same)
        for (int k = column_; k < c; ++k) Put_Cell(now, r, k, out);
    }
    Put_Cell(now, r, c, out);
    i += Shorten_Run(now, i, changed_, out);
  }
  if (alternate_) {   // whatever writes next finds the normal set
    out += glyphs_.acs_off;
    alternate_ = false;
  }
  Cursor(now, out);
  damage_.Shown(now);
  valid_ = true;
}

}  // namespace host
