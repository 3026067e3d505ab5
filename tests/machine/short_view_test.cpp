// A terminal one row short: which 24 of the 25 rows it shows, and the
// image moved up for it.
#include <gtest/gtest.h>

#include <cstring>

#include "host/view.h"

namespace {

using host::Screen_Image;

// A screen whose every row holds text, so that no row is plain.
Screen_Image Text_Screen() {
  Screen_Image s;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      // Each row has its own letter, 'a' to 'y', so a shifted row can be told from its neighbours.
      // Every seventh column is blank, which keeps a row from being uniform.
      s.cells[(r * 80 + c) * 2] = std::uint8_t(c % 7 ? 'a' + r : ' ');
      s.cells[(r * 80 + c) * 2 + 1] = 0x07;
    }
  s.cursor_start = 0x20;   // hidden
  return s;
}

// Fills the row with one character in one colour, which makes it a row that can be given up.
void Plain_Row(Screen_Image& s, int row) {
  for (int c = 0; c < 80; ++c) {
    s.cells[(row * 80 + c) * 2] = 176;
    s.cells[(row * 80 + c) * 2 + 1] = 0x0E;
  }
}

TEST(ShortView, WhichRowIsGivenUp) {
  struct Case {
    const char* what;
    int cursor_row;            // -1: hidden; in column 6, or in column 1 when below -1:
                               // -2 - row (the first cell: -2)
    int window_top, window_bottom, clock_row;
    int plain_row;             // -1: none
    int top;                   // first row shown
  };
  const Case cases[] = {
      {"main menu: the clock's row goes", -1, 7, 20, 24, -1, 0},
      {"entry form over rows 1-24, clock on 25", 5, 0, 23, 24, -1, 0},
      {"help window in the middle", -1, 4, 18, 24, -1, 0},
      {"a line input on row 25 beats the clock", 24, -1, -1, 24, -1, 1},
      {"a cursor on row 1 keeps it", 0, -1, -1, -1, -1, 0},
      {"a cursor left at the first cell keeps nothing: a program's keys on row 25 stay", -2, -1, -1, -1, -1, 1},
      {"a cursor at the first cell and a plain last row: that row goes", -2, -1, -1, -1, 24, 0},
      {"a cursor at the start of row 25 keeps it", -2 - 24, -1, -1, 24, -1, 1},
      {"a window reaching row 25 beats the clock", 10, 12, 24, 24, -1, 1},
      {"a window over all rows leaves the choice to the clock", 10, 0, 24, 24, -1, 0},
      {"no hints: a plain last row goes", -1, -1, -1, -1, 24, 0},
      {"no hints: a plain first row goes", -1, -1, -1, -1, 0, 1},
      {"no hints: a prompt at the foot stays", -1, -1, -1, -1, -1, 1},
  };
  for (const Case& c : cases) {
    Screen_Image s = Text_Screen();
    if (c.cursor_row != -1) {
      s.cursor_row = c.cursor_row >= 0 ? c.cursor_row : -2 - c.cursor_row;
      s.cursor_column = c.cursor_row >= 0 ? 5 : 0;
      s.cursor_start = 6;
      s.cursor_end = 7;
    }
    s.window_top = c.window_top;
    s.window_bottom = c.window_bottom;
    s.clock_row = c.clock_row;
    if (c.plain_row >= 0) Plain_Row(s, c.plain_row);
    EXPECT_EQ(host::Short_View_Top(s), c.top) << c.what;
  }
}

TEST(ShortView, RowsAndCursorMoveUp) {
  Screen_Image s = Text_Screen();
  s.cursor_row = 24;
  s.cursor_column = 3;
  s.cursor_start = 6;
  const Screen_Image v = host::Short_View(s, 1);
  EXPECT_EQ(v.rows, 24);
  // A row is 80 cells of 2 bytes, 160 in all, so the view must begin with the second row of the
  // screen.
  EXPECT_EQ(std::memcmp(v.cells, s.cells + 160, 24 * 160), 0);
  // The cursor moves up with its row, from 24 to 23, and stays visible.
  EXPECT_EQ(v.cursor_row, 23);
  EXPECT_FALSE(v.cursor_start & 0x20);
  const Screen_Image top = host::Short_View(s, 0);   // its row not shown: the cursor hides
  EXPECT_TRUE(top.cursor_start & 0x20);
}

// The notice of a terminal too small breaks between words, never inside one.
TEST(ShortView, TooSmallNoticeBreaksBetweenWords) {
  const struct {
    int columns, rows;
    const char* want;
  } cases[] = {
      {79, 30,
       "This screen needs a terminal of at least 80 x 24;\r\nthis one is 79 x 30. Make it larger to go on,\r\n"
       "or press Esc to leave."},
      {40, 20,
       "This screen needs a terminal of at least\r\n80 x 24;\r\nthis one is 40 x 20. Make it larger to\r\n"
       "go on,\r\nor press Esc to leave."},
      {20, 10,   // a size is never broken
       "This screen needs a\r\nterminal of at least\r\n80 x 24;\r\nthis one is 20 x 10.\r\nMake it larger to go\r\n"
       "on,\r\nor press Esc to\r\nleave."},
  };
  for (const auto& c : cases) EXPECT_EQ(host::Too_Small_Notice(c.columns, c.rows), c.want) << c.columns;
}

}  // namespace
