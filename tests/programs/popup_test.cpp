// The stacked pop-up windows: frame and title, the console narrowed to the
// inside, the single frame of the windows below the top, and everything put
// back on close; direct video memory in either adapter's segment, with and
// without the snow check.
#include <gtest/gtest.h>

#include <string>

#include "programs/colours/popup.h"
#include "support/headless.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/memory.h"
#include "machine/runtime.h"
#include "support/machine_fixture.h"
#include "support/machine_probes.h"
#include "toolkit/screen.h"

namespace {

// Opens and closes pop-up windows on a headless machine and compares screen cells, attributes and
// console state with what was recorded beforehand. A typical body sets up a screen and console,
// takes a Snapshot and a Console_State, opens one or two pop-ups, checks the frame through
// Frame_At and Cells, then closes them and expects the recorded state back. Pop-ups form a stack,
// so closes undo opens in reverse order and a snapshot must be taken just before the open it
// belongs to. Screen coordinates count from 1, while console and window-write coordinates count
// from the inside of the current window.
struct Console_State {
  int left, top, right, bottom, x, y;
  Byte attr;
  bool operator==(const Console_State&) const = default;
};

// The window is read together with the cursor because a cursor position means little without the
// window it is counted from. Comparing two results therefore shows whether a close restored
// window, cursor and attribute together.
Console_State Console_Now() {
  Console_State s{};
  con::Get_Window(s.left, s.top, s.right, s.bottom);
  s.x = con::Where_X();
  s.y = con::Where_Y();
  s.attr = con::Text_Attr();
  return s;
}

// Both end columns are included, so 60 to 69 gives ten characters. The cast keeps the byte value,
// which lets results be compared with literals holding codes above 0x7F.
std::string Cells(int from, int to, int row) {
  std::string s;
  for (int c = from; c <= to; ++c) s += char(headless::Char_At(c, row));
  return s;
}

// The frame of the rectangle, as characters: corners and one cell of each edge.
std::string Frame_At(int left, int top, int right, int bottom) {
  // The edge samples are the cells next to the top left and bottom left corners, not the true
  // middles. The top edge is left out of the result because a title may cover it: "Colours" starts
  // right beside the corner in the first test.
  const int mid_col = left + 1, mid_row = top + 1;
  return {char(headless::Char_At(left, top)),    char(headless::Char_At(right, top)),
          char(headless::Char_At(left, mid_row)), char(headless::Char_At(right, mid_row)),
          char(headless::Char_At(left, bottom)),  char(headless::Char_At(mid_col, bottom)),
          char(headless::Char_At(right, bottom))};
}
// Both constants follow the order in which Frame_At collects its cells, so a change of order there
// has to be made here as well.
const std::string kSingle = "\xDA\xBF\xB3\xB3\xC0\xC4\xD9";
const std::string kDouble = "\xC9\xBB\xBA\xBA\xC8\xCD\xBC";

TEST(Popup, TitledWindowCoversItsRectangleAndNarrowsTheConsole) {
  Test_Machine m;
  m.Run_Body([] {
    Fill_Pattern();
    // Window, cursor and attribute get values that differ from what the pop-up sets itself, so a
    // close that skips one of them shows up in the final comparison.
    con::Window(5, 2, 70, 24);
    con::Go_To_XY(3, 4);
    con::Set_Text_Attr(0x1E);
    const Snapshot before = Take_Snapshot();
    const Console_State console = Console_Now();
    const std::uint32_t heap = probes::Mem_Avail();

    // This call takes a width and a height, unlike Open_Popup, which takes the right and bottom
    // edges. Width 10 from column 60 ends at 69 and height 19 from row 3 ends at 21, leaving 61-68
    // by 4-20 as the inside.
    Open_Titled_Popup(60, 3, 10, 19, "Colours");
    EXPECT_EQ(Frame_At(60, 3, 69, 21), kDouble);
    // The literal is split after the corner because C is a hexadecimal digit: written in one
    // piece, the escape would swallow the first letter of the title.
    EXPECT_EQ(Cells(60, 69, 3), "\xC9" "Colours\xCD\xBB");
    for (int c = 60; c <= 69; ++c) EXPECT_EQ(headless::Attribute_At(c, 3), 0x70) << c;
    EXPECT_EQ(headless::Attribute_At(60, 21), 0x70);
    int l, t, r, b;
    con::Get_Window(l, t, r, b);
    EXPECT_EQ((std::vector{l, t, r, b}), (std::vector{61, 4, 68, 20}));
    EXPECT_EQ(con::Text_Attr(), 0x07);
    for (int row = 4; row <= 20; ++row) {
      EXPECT_EQ(Cells(61, 68, row), std::string(8, ' ')) << row;
      EXPECT_EQ(headless::Attribute_At(61, row), 0x07);
    }
    // Outside the rectangle nothing changed.
    const Snapshot open = Take_Snapshot();
    // Cells are stored row by row from index 0, so column 60 of row 3 is 2 * 80 + 59 = 219. ASSERT
    // leaves the body at the first difference instead of reporting up to 1810 cells.
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        if (col < 60 || col > 69 || row < 3 || row > 21) {
          ASSERT_EQ(open.cells[(row - 1) * 80 + col - 1], before.cells[(row - 1) * 80 + col - 1]);
        }

    // Console output stays inside the frame.
    con::Go_To_XY(8, 1);
    // Position (8, 1) is screen column 68, the last one inside. The first letter fits there and
    // the second must wrap to column 61 of the next row, leaving the frame at column 69 intact.
    con::Write("ab");
    EXPECT_EQ(headless::Char_At(68, 4), 'a');
    EXPECT_EQ(headless::Char_At(69, 4), 0xBA);
    EXPECT_EQ(headless::Char_At(61, 5), 'b');

    Close_Popup();
    EXPECT_EQ(Take_Snapshot(), before);
    EXPECT_EQ(Console_Now(), console);
    // The memory available must match the figure taken before the open, so anything a pop-up keeps
    // allocated after its close fails here.
    EXPECT_EQ(probes::Mem_Avail(), heap);
  });
}

TEST(Popup, OpenLeavesTheAttributeAndTheCursorOnTheCorner) {
  Test_Machine m;
  m.Run_Body([] {
    con::Set_Text_Attr(0x4F);
    Open_Popup(10, 5, 30, 12, "T", 0x1E, 0x1B);
    EXPECT_EQ(con::Text_Attr(), 0x4F);
    EXPECT_EQ(Cursor_Column(), 10);
    EXPECT_EQ(Cursor_Row(), 5);
    // The inside is 19 columns wide, so a one-letter title has nine frame cells on either side and
    // stands at 10 + 1 + 9 = 20. Column 19 is then still frame.
    EXPECT_EQ(headless::Attribute_At(20, 5), 0x1E) << "the title";
    EXPECT_EQ(headless::Attribute_At(19, 5), 0x1B) << "the frame";
    // Clearing with the current attribute would have left 0x4F in this cell.
    EXPECT_EQ(headless::Attribute_At(11, 6), 0x07) << "the inside is not cleared";
    Close_Popup();
  });
}

TEST(Popup, TitleIsCentredOnTheTopEdgeAndCutBetweenTheCorners) {
  struct Case {
    int width;
    std::string title, top_row;
  };
  // The title is cut to width - 2 characters, and half the cells left over, rounded down, go
  // before it. For width 10, "Abcd" leaves 4 and gets 2 on each side; "Colours" leaves 1, so 0 go
  // before it and 1 after.
  const Case cases[] = {
      {10, "Colours", "\xC9" "Colours\xCD\xBB"},          // odd remainder: one cell nearer the left
      {10, "Abcd", "\xC9\xCD\xCD" "Abcd\xCD\xCD\xBB"},    // even: as far from both corners
      {8, "Colours", "\xC9" "Colour\xBB"},
      {6, "a title far longer than sixty-three characters, which is cut there first", "\xC9" "a ti\xBB"},
      {4, "", "\xC9\xCD\xCD\xBB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Test_Machine m;
    m.Run_Body([&] {
      Open_Popup(20, 5, 20 + c.width - 1, 9, c.title, 0x70, 0x70);
      EXPECT_EQ(Cells(20, 20 + c.width - 1, 5), c.top_row);
      // The cell just past the rectangle must not hold a corner, which would mean an overlong
      // title had pushed the edge outwards.
      EXPECT_NE(headless::Char_At(20 + c.width, 5), 0xBB);
      Close_Popup();
    });
  }
}

TEST(Popup, WindowsBelowTheTopHaveASingleFrame) {
  Test_Machine m;
  m.Run_Body([] {
    Fill_Pattern();
    const Snapshot before = Take_Snapshot();
    const Console_State console = Console_Now();
    Open_Popup(5, 3, 40, 15, "Lower", 0x1F, 0x1E);
    con::Go_To_XY(4, 5);
    con::Set_Text_Attr(0x2A);
    // Taken after the cursor and attribute were changed, because closing the upper window must
    // return to this moment and not to the state just after the lower open.
    const Snapshot lower = Take_Snapshot();
    const Console_State lower_console = Console_Now();

    Open_Popup(20, 10, 60, 20, "Upper", 0x70, 0x70);
    // The lower window's bottom right corner, (40, 15), lies inside the upper rectangle. It can
    // still be read because Open_Popup does not clear the inside.
    EXPECT_EQ(Frame_At(5, 3, 40, 15), kSingle);
    // The inside is 34 wide and the title 5, so (34 - 5) / 2 = 14 cells precede it and it starts
    // at 6 + 14 = 20.
    EXPECT_EQ(Cells(20, 24, 3), "Lower") << "the title stays on the single frame";
    EXPECT_EQ(headless::Attribute_At(5, 3), 0x1E);
    EXPECT_EQ(Frame_At(20, 10, 60, 20), kDouble);

    Close_Popup();
    EXPECT_EQ(Take_Snapshot(), lower) << "double frame again, the screen under the upper one back";
    EXPECT_EQ(Console_Now(), lower_console);
    Close_Popup();
    EXPECT_EQ(Take_Snapshot(), before);
    EXPECT_EQ(Console_Now(), console);
    Close_Popup();   // nothing open: nothing happens
    EXPECT_EQ(Take_Snapshot(), before);
    EXPECT_EQ(Console_Now(), console);
  });
}

TEST(Popup, WritesAreCutAtTheRightEdgeAndDroppedOutside) {
  struct Case {
    const char* what;
    int column, row, count;
    int screen_row;
    std::string cells;   // screen columns 10 to 21 of that row afterwards
  };
  // Column 2, row 2 of the window is screen column 13, row 6, so three stars fill string positions
  // 3 to 5. Starting at column 8 with count 5, one star fits at screen column 19 and four are
  // dropped. Column 9 and row 5 would already hit the frame, which must stay whole.
  const Case cases[] = {
      {"inside", 2, 2, 3, 6, ".\xBA.***....\xBA."},
      {"cut at the right edge", 8, 2, 5, 6, ".\xBA.......*\xBA."},
      {"right of the window", 9, 2, 3, 6, ".\xBA........\xBA."},
      {"below the window", 2, 5, 3, 9, ".\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC."},
      {"count 0", 2, 2, 0, 6, ".\xBA........\xBA."},
  };
  for (const Case& c : cases) {
    for (bool write : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (write ? ", Window_Write" : ", Window_Repeat"));
      Test_Machine m;
      m.Run_Body([&] {
        // The dots show through the uncleared inside, so a cell that a write did not reach can be
        // told from one that was overwritten.
        Fill_Area(1, 1, 80, 25, 7, 0, '.');
        Open_Popup(11, 4, 20, 9, "", 0x70, 0x70);   // inside: columns 12-19, rows 5-8
        if (write) Window_Write(c.column, c.row, std::string(std::size_t(c.count), '*'), 0x4E);
        else Window_Repeat(c.column, c.row, c.count, '*', 0x4E);
        EXPECT_EQ(Cells(10, 21, c.screen_row), c.cells);
        // Position 0 of the string is screen column 10, hence the offset when the attribute is
        // looked up. Cases that draw no star have no attribute to check.
        const std::size_t star = c.cells.find('*');
        if (star != std::string::npos) {
          EXPECT_EQ(headless::Attribute_At(10 + int(star), c.screen_row), 0x4E);
        }
        EXPECT_EQ(Cells(10, 21, 7), ".\xBA........\xBA.") << "nothing wraps to the next row";
        Close_Popup();
      });
    }
  }
}

TEST(Popup, MonochromeCellsGoToSegmentB000) {
  Test_Machine m;
  m.Run_Body([] {
    con::Text_Mode(7);
    // Row 3, column 2 is cell 2 * 80 + 1 = 161, and with a character and an attribute byte per
    // cell its offset is 322. The colour byte is read after the mode change so that only the
    // pop-up can alter it.
    const std::uint8_t colour_before = mem::Peek_Byte(mem::Linear(0xB800, (2 * 80 + 1) * 2));
    Open_Popup(2, 3, 12, 8, "Mono", 0x70, 0x70);
    EXPECT_EQ(mem::Peek_Byte(mem::Linear(0xB000, (2 * 80 + 1) * 2)), 0xC9);
    EXPECT_EQ(mem::Peek_Byte(mem::Linear(0xB800, (2 * 80 + 1) * 2)), colour_before);
    Close_Popup();
    EXPECT_EQ(mem::Peek_Byte(mem::Linear(0xB000, (2 * 80 + 1) * 2)), ' ');
  });
}

TEST(Popup, SnowCheckReadsTheStatusPortForEveryWordOnlyWhenOn) {
  struct Case {
    const char* what;
    bool snow;
    std::uint8_t mode;
    bool reads;
  };
  const Case cases[] = {
      {"off", false, 3, false},
      {"on, colour adapter", true, 3, true},
      {"on, monochrome adapter: no colour status port", true, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      con::Text_Mode(c.mode);
      Fill_Pattern();
      const Snapshot before = Take_Snapshot();
      con::Set_Check_Snow(c.snow);
      // Counting starts after the snapshot and the switch, and ends before the final snapshot, so
      // reads made by the test's own helpers stay out of the figures.
      const std::uint32_t start = bios::Status_Port_Reads();
      Open_Popup(10, 5, 19, 9, "Snow", 0x70, 0x70);   // 50 cells saved, 26 frame cells drawn
      const std::uint32_t opened = bios::Status_Port_Reads();
      Close_Popup();
      const std::uint32_t closed = bios::Status_Port_Reads();
      if (c.reads) {
        // The rectangle has 10 * 5 = 50 cells and its frame 2 * 10 + 2 * 3 = 26, so with two reads
        // a word opening needs at least 152. These are lower bounds because a wait may poll the
        // port more often.
        EXPECT_GE(opened - start, 2u * (50 + 26));
        EXPECT_GE(closed - opened, 2u * 50);
      } else {
        EXPECT_EQ(closed, start);
      }
      EXPECT_EQ(Take_Snapshot(), before);
    });
  }
}

TEST(Popup, RectanglesTheConsoleRefusesStillCloseCleanly) {
  struct Case {
    const char* what;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"right left of left: built on the console window", 30, 5, 20, 10},
      {"off the screen: built on the console window", 70, 20, 90, 30},
      {"two columns wide: the inside cannot be narrowed", 30, 5, 31, 10},
      {"one row high", 30, 5, 40, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Fill_Pattern();
      con::Window(3, 3, 50, 20);
      const Snapshot before = Take_Snapshot();
      const Console_State console = Console_Now();
      // An ordinary pop-up goes underneath first, so closing the odd one also has to leave a
      // proper lower window behind, with its own saved cells still usable for the second close.
      Open_Popup(20, 2, 60, 22, "Under", 0x70, 0x70);
      const Snapshot under = Take_Snapshot();
      Open_Popup(c.left, c.top, c.right, c.bottom, "Odd", 0x70, 0x70);
      Close_Popup();
      EXPECT_EQ(Take_Snapshot().cells, under.cells);
      Close_Popup();
      EXPECT_EQ(Take_Snapshot(), before);
      EXPECT_EQ(Console_Now(), console);
    });
  }
}

}  // namespace
