// The benchmarks' reference encoder: whatever it sends, replayed on the
// model terminal, shows the screen it was asked for, for each kind of
// terminal, whole frames and changes alike.
#include <gtest/gtest.h>

#include <random>

#include "support/least_encoding.h"

namespace {

Model_Cell Random_Cell(std::mt19937& rng) {
  static const char* glyphs[] = {" ", "░", "═", "A", "b", "►"};
  Model_Cell c;
  c.glyph = glyphs[rng() % 6];
  c.pen.fg = int(rng() % 3) == 0 ? -1 : int(rng() % 16);
  c.pen.bg = int(rng() % 3) == 0 ? -1 : 256 + int(rng() % 20);
  c.pen.bold = rng() % 5 == 0;
  c.pen.reverse = rng() % 7 == 0;
  return c;
}

// Runs of one cell, some across rows, and scattered changes.
Screen_Cells Random_Screen(std::mt19937& rng) {
  Screen_Cells s;
  Model_Cell c = Random_Cell(rng);
  for (int i = 0; i < 25 * 80; ++i) {
    if (rng() % 9 == 0) c = Random_Cell(rng);
    s.cells.push_back(c);
  }
  s.cursor_visible = rng() % 2 == 0;
  s.cursor_row = int(rng() % 25);
  s.cursor_column = int(rng() % 80);
  return s;
}

TEST(LeastEncoding, ReplaysRightOnEveryKindOfTerminal) {
  const Least_Terminal kinds[] = {{false, false}, {true, false}, {false, true}, {true, true}, {true, true, true, true}};
  std::mt19937 rng(7);
  for (const Least_Terminal& kind : kinds) {
    SCOPED_TRACE(testing::Message() << "rep " << kind.rep << " autowrap " << kind.autowrap << " tmux "
                                    << kind.rep_within_row);
    Screen_Cells screen = Random_Screen(rng);
    std::string bytes = Least_Encoding(nullptr, screen, kind);
    ASSERT_EQ(Wrong_Cells_After(nullptr, bytes, screen, kind), 0);
    Model_Terminal term;
    Behave_As(term, kind);
    term.Feed(bytes);
    EXPECT_EQ(term.Cursor_Visible(), screen.cursor_visible);
    for (int step = 0; step < 20; ++step) {
      const Screen_Cells before = Cells_Of(term);
      Screen_Cells next = before;
      const int changes = 1 + int(rng() % 60);
      for (int k = 0; k < changes; ++k) {
        const int at = int(rng() % 2000), len = 1 + int(rng() % 30);
        const Model_Cell c = Random_Cell(rng);
        for (int j = at; j < std::min(2000, at + len); ++j) next.cells[std::size_t(j)] = c;
      }
      bytes = Least_Encoding(&before, next, kind);
      ASSERT_EQ(Wrong_Cells_After(&term, bytes, next, kind), 0) << "step " << step;
      term.Feed(bytes);
    }
  }
}

// Runs that cross a row's end, one from the row's last column, over a
// screen that already shows part of them: every kind of terminal.
TEST(LeastEncoding, RunsAcrossRowEnds) {
  Screen_Cells before;
  before.cells.assign(2000, Model_Cell{});
  Screen_Cells after = before;
  Model_Cell x;
  x.glyph = "x";
  x.pen.fg = 3;
  for (int i = 79; i < 80 + 30; ++i) after.cells[std::size_t(i)] = x;      // from row 1's last column
  for (int i = 400; i < 500; ++i) after.cells[std::size_t(i)] = x;         // rows 6 to 7
  for (int i = 420; i < 430; ++i) before.cells[std::size_t(i)] = x;        // shown already
  for (const Least_Terminal& kind : {Least_Terminal{false, false}, Least_Terminal{true, false},
                                     Least_Terminal{true, true}, Least_Terminal{true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "rep " << kind.rep << " autowrap " << kind.autowrap << " tmux "
                                    << kind.rep_within_row);
    Model_Terminal term;
    Behave_As(term, kind);
    term.Feed(Least_Encoding(nullptr, before, kind));
    const Screen_Cells start = Cells_Of(term);
    EXPECT_EQ(Wrong_Cells_After(nullptr, Least_Encoding(nullptr, after, kind), after, kind), 0);
    EXPECT_EQ(Wrong_Cells_After(&term, Least_Encoding(&start, after, kind), after, kind), 0);
  }
}

TEST(LeastEncoding, UsesWhatTheTerminalOffers) {
  Screen_Cells shade;
  Model_Cell c;
  c.glyph = "░";
  c.pen.fg = 7;
  c.pen.bg = 1;
  shade.cells.assign(2000, c);
  const std::size_t plain = Least_Encoding(nullptr, shade, {false, false}).size();
  const std::size_t wrapped = Least_Encoding(nullptr, shade, {false, true}).size();
  const std::size_t repeated = Least_Encoding(nullptr, shade, {true, false}).size();
  const std::size_t both = Least_Encoding(nullptr, shade, {true, true}).size();
  EXPECT_LT(wrapped, plain);            // no moves between rows
  EXPECT_LT(repeated * 10, plain);      // a repeat for each row
  EXPECT_LT(both, 30u);                 // one repeat for the screen
  // tmux: no repeat of the shade at all; of an ASCII glyph one a row.
  const Least_Terminal tmux{true, true, true, true};
  EXPECT_EQ(Least_Encoding(nullptr, shade, tmux).size(), wrapped);
  for (Model_Cell& cell : shade.cells) cell.glyph = "x";
  const std::string rows = Least_Encoding(nullptr, shade, tmux);
  EXPECT_EQ(Wrong_Cells_After(nullptr, rows, shade, tmux), 0);
  EXPECT_LT(rows.size(), 25u * 12);
  EXPECT_GT(rows.size(), 25u * 5);
}

}  // namespace
