// A small model of the terminal the presenter writes to (xterm's handling of
// what it sends): cells with the glyph and the pen they were written with,
// the cursor, and counts that tell frames apart in a byte log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Model_Pen {
  // Colours: -1 default, 0-15 the 16 basic ones (30-37, 90-97, 40-47),
  // 256 + n from the 256-colour table, 0x1000000 + RGB for true colour.
  int fg = -1, bg = -1;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Model_Pen&) const = default;
};

struct Model_Cell {
  std::string glyph = " ";
  Model_Pen pen;
  bool operator==(const Model_Cell&) const = default;
};

class Model_Terminal {
 public:
  explicit Model_Terminal(int rows = 25, int columns = 80);
  void Feed(std::string_view bytes);

  const Model_Cell& At(int row, int column) const { return cells_[std::size_t(row * columns_ + column)]; }
  int Cursor_Row() const { return row_; }
  int Cursor_Column() const { return column_; }
  bool Cursor_Visible() const { return cursor_visible_; }
  int Cursor_Style() const { return cursor_style_; }   // the last CSI n SP q, -1 none
  const Model_Pen& Pen() const { return pen_; }

  // What happened so far: cells written, whole-screen clears, and writes
  // that went to a cell at or before the previous write in reading order
  // (a frame draws its cells in reading order, so each of these starts
  // another frame); writes on the rows from `ignore_from_row` are not counted
  // there (a status line redrawn on its own). Faults: bytes it did not
  // understand, writes beyond the right margin where the
  // terminal does not wrap, or below the last row.
  // Writes from here on start a frame of their own (no restart counted).
  void New_Frame() { last_write_ = -1; }
  // What a terminal answers to the queries seen (the cursor position report).
  std::string replies;
  int writes = 0, clears = 0, restarts = 0, faults = 0;
  int frame_writes = 0;   // the writes above `ignore_from_row`
  int ignore_from_row = 1 << 30;
  bool autowrap = true;   // a glyph past the last column goes on at the next row (am, xenl)
  // The cursor goes on to the next row as soon as the last column is written
  // (am without xenl); on the last row that would scroll (a fault).
  bool early_wrap = false;
  // The repeat (CSI n b) as terminals in between have it: GNU screen ignores
  // it; tmux loses a repeat of a character beyond ASCII, stops one at the
  // row's end and is not relied on to wrap after it (the cursor is taken to
  // stay on the last column there).
  bool rep = true;
  bool rep_ascii_only = false, rep_within_row = false;

 private:
  void Put(std::string glyph);
  void Csi(char final, std::string_view params, char marker, char intermediate);
  void Sgr(std::string_view params);

  int rows_, columns_;
  std::vector<Model_Cell> cells_;
  int row_ = 0, column_ = 0;
  Model_Pen pen_;
  bool cursor_visible_ = true;
  int cursor_style_ = -1;
  std::string last_glyph_;
  int last_write_ = -1;
  std::string pending_;   // an incomplete sequence or character from the last Feed
};
