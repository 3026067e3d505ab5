// The colour set-up screens: the category list, the colour chooser and the
// box style list, and MENUCOLS.DAT written after every completed choice.
#include <gtest/gtest.h>

#include "host/input.h"

#include <string>

#include "programs/colours/colour_setup.h"
#include "programs/colours/colours.h"
#include "support/headless.h"
#include "machine/console.h"
#include "support/machine_fixture.h"
#include "toolkit/screen.h"

namespace {

// A scheme record whose bytes are i + 1, box style 0x1918 aside.
std::string Record(std::initializer_list<std::pair<int, char>> set = {}) {
  // With 25 bytes to a record, the two box style bytes at offsets 23 and 24 come out as 0x18 and
  // 0x19. Each pair in `set` then replaces the byte at its offset, so {5, 1} puts 1 at offset 5.
  std::string r;
  for (int i = 0; i < kSchemeSize; ++i) r += char(i + 1);
  for (auto [at, value] : set) r[std::size_t(at)] = value;
  return r;
}

// The screen row showing the text, 0 when none does; `column` is where it starts.
int Row_Of(const std::string& text, int* column = nullptr) {
  // Rows are searched from the top and the first match wins, so a text that also appears higher up
  // would give the wrong row. The offset from find counts from 0 and screen columns from 1, hence
  // the + 1. `column` keeps its old value when nothing matches.
  for (int row = 1; row <= 25; ++row) {
    const std::size_t at = headless::Screen_Row(row).find(text);
    if (at == std::string::npos) continue;
    if (column) *column = int(at) + 1;
    return row;
  }
  return 0;
}

// The character expected one column left of the current entry in a list; other entries have a
// blank there.
constexpr Byte kMarker = 16;

TEST(ColourSetup, CategoryListInFixedColoursReopensOnTheLastChoice) {
  Test_Machine m;
  // An empty file gives Load_Colours no record to take, yet lets the save after the choice find a
  // file.
  m.Write_File("MENUCOLS.DAT", "");
  m.Run_Body([] {
    Reset_Colours();
    Load_Colours();
    Push_Codes({'E', kEsc});   // Main Screen Text, left at once
    // Once both keys are used up the next read throws, which leaves the reopened list on the
    // screen for the checks below.
    EXPECT_THROW(Set_Up_Colours(), headless::Out_Of_Keys);

    const char* items[] = {"A Main Screen Colours",
                           "B Highlighted Menu  Topic Colours",
                           "C Non Highlighted Menu Topic Colours",
                           "D Menu Box Colour",
                           "E Main Screen Text",
                           "F Program Information Screen Window Colours",
                           "G Program Information Screen Text Colours",
                           "H Program Information Screen Help Message Text",
                           "I Program Information Screen Highlighted Field",
                           "J Non Highlighted Program Information Screen Colo",
                           "K Help Window Colours",
                           "L Help Window Text Colours",
                           "M Menu Box Style"};
    int first_row = 0;
    for (int i = 0; i < 13; ++i) {
      SCOPED_TRACE(items[i]);
      int column = 0;
      const int row = Row_Of(items[i], &column);
      // An ASSERT inside the lambda leaves only the lambda, so the file check after Run_Body still
      // runs.
      ASSERT_NE(row, 0);
      if (i == 0) first_row = row;
      EXPECT_EQ(row, first_row + i);
      EXPECT_EQ(headless::Char_At(column - 1, row), i == 4 ? kMarker : ' ');
      // Only entry 4, the E just chosen, is light grey on black (0x07); the others are the reverse
      // (0x70).
      EXPECT_EQ(headless::Attribute_At(column, row), i == 4 ? 0x07 : 0x70);
    }
    EXPECT_EQ(Row_Of("Message Text Colours"), 0) << "items hold 50 characters";
    EXPECT_EQ(Row_Of("Field Colours"), 0);
  });
  EXPECT_EQ(m.Read_File("MENUCOLS.DAT").size(), 25u) << "Esc in the chooser completes the choice";
}

TEST(ColourSetup, MainScreenColoursChosenInTheGridAreSavedInTheirBytes) {
  Test_Machine m;
  // Twenty-three colour bytes of 3, then box style 2 with its low byte first. The explicit length
  // 2 is needed because the style's zero byte would otherwise end the literal.
  const std::string second = std::string(23, '\x03') + std::string("\x02\x00", 2);
  m.Write_File("MENUCOLS.DAT", Record({{0, 1}, {1, 7}}) + second);
  m.Run_Body([] {
    Reset_Colours();
    Load_Colours();
    // Load_Colours took the second record; the chooser starts from what the scheme holds.
    Scheme().main_bg = 1;
    Scheme().main_fg = 7;
    // Enter opens the first category. Two Downs take the foreground from 7 to 9 and three Rights
    // the background from 1 to 4; one Esc leaves the chooser and the other the list.
    Push_Codes({kEnter, kDown, kDown, kRight, kRight, kRight, kEsc, kEsc});
    Set_Up_Colours();
  });
  const std::string file = m.Read_File("MENUCOLS.DAT");
  ASSERT_EQ(file.size(), 50u);
  EXPECT_EQ(file[1], 9) << "foreground two rows down from 7";
  EXPECT_EQ(file[0], 4) << "background three columns right of 1";
  // The first record began with other bytes, so finding the second's here shows that the loaded
  // scheme was written over the first record.
  EXPECT_EQ(file.substr(2, 23), second.substr(2, 23)) << "the rest of the scheme as it was";
  EXPECT_EQ(file.substr(25), second) << "the second record is kept";
}

TEST(ColourSetup, ChooserMovesInsideTheGridAndGivesTheCellUnderTheCursor) {
  struct Case {
    const char* what;
    Byte fg, bg;
    std::initializer_list<int> keys;
    Byte chosen_fg, chosen_bg;
  };
  // Columns stand for backgrounds 0 to 7 and rows for foregrounds 0 to 15, so a click at 63, 8 is
  // column 3, row 5: background 2, foreground 4. Columns 69 and up and row 20 lie just outside. A
  // right click at column 90 is off the 80-column screen and ignored, while one at column 30 ends
  // the chooser without an Esc key.
  const Case cases[] = {
      {"Esc at once", 7, 1, {kEsc}, 7, 1},
      {"Up in the top row", 0, 3, {kUp, kEsc}, 0, 3},
      {"Down in row 16", 15, 3, {kDown, kEsc}, 15, 3},
      {"Left in column 1", 4, 0, {kLeft, kEsc}, 4, 0},
      {"Right in column 8", 4, 7, {kRight, kEsc}, 4, 7},
      {"Enter and other keys move nothing", 4, 4, {kEnter, 'x', kHome, kEsc}, 4, 4},
      {"a walk to the top", 2, 2, {kDown, kRight, kUp, kUp, kUp, kUp, kLeft, kEsc}, 0, 2},
      {"colours beyond the grid start on its edge", 20, 9, {kEsc}, 15, 7},
      // The grid's square of column c and row r is on the screen at 60 + c, 3 + r.
      {"a click on a square goes to it", 7, 1, {Pointer_At(host::kMouseLeft, 63, 8), kEsc}, 4, 2},
      {"a move onto a square goes to it", 7, 1,
       {Pointer_At(host::kMouseMoved, 1, 1), Pointer_At(host::kMouseMoved, 68, 19), kEsc}, 15, 7},
      {"the mouse beside the grid moves nothing", 7, 1,
       {Pointer_At(host::kMouseLeft, 69, 8), Pointer_At(host::kMouseLeft, 63, 20),
        Pointer_At(host::kMouseLeft, 100, 8), Pointer_At(host::kMouseRight, 90, 8), kEsc},
       7, 1},
      {"the right button on the screen is Esc", 7, 1, {kDown, Pointer_At(host::kMouseRight, 30, 8)}, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Push_Codes(c.keys);
      const Colour_Pair chosen = Choose_Colours(c.fg, c.bg);
      EXPECT_EQ(chosen.fg, c.chosen_fg);
      EXPECT_EQ(chosen.bg, c.chosen_bg);
      // The background goes in the high four bits: foreground 4 on background 2 is 0x24.
      EXPECT_EQ(headless::Attribute_At(40, 13), c.chosen_bg << 4 | c.chosen_fg) << "the last sample";
      int l, t, r, b;
      con::Get_Window(l, t, r, b);
      // The four edges are packed into one number so that one check covers them: 1018025 is left
      // 1, top 1, right 80, bottom 25.
      EXPECT_EQ(l * 1000000 + t * 10000 + r * 100 + b, 1010000 + 8025) << "the console window is whole again";
    });
  }
}

TEST(ColourSetup, ChooserShowsTheGridAndTheStartingColoursAtOnce) {
  Test_Machine m;
  m.Run_Body([] {
    // With no keys queued the chooser throws at its first read, so what is checked here was drawn
    // before any input.
    EXPECT_THROW(Choose_Colours(14, 1), headless::Out_Of_Keys);
    // The literal is split because the C of "Colours" is a hex digit and would be taken into the
    // \xC9 escape.
    EXPECT_EQ(headless::Screen_Row(3).substr(59, 10), "\xC9" "Colours\xCD\xBB");
    for (int r = 1; r <= 16; ++r)
      for (int c = 1; c <= 8; ++c) {
        ASSERT_EQ(headless::Char_At(60 + c, 3 + r), 'X') << c << "," << r;
        // Each square shows its own colours: column 2, row 15 is 0x1E, yellow on blue.
        ASSERT_EQ(headless::Attribute_At(60 + c, 3 + r), (c - 1) << 4 | (r - 1)) << c << "," << r;
      }
    EXPECT_EQ(headless::Screen_Row(20).substr(60, 8), std::string(8, ' '));
    for (int row = 10; row <= 13; ++row) {
      EXPECT_EQ(headless::Screen_Row(row).substr(39, 11), "SAMPLE TEXT");
      EXPECT_EQ(headless::Attribute_At(40, row), 0x1E);
    }
    const char* help[] = {"Use the arrow keys to select", "the foreground and background colours",
                          "Esc to exit and save changes"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(headless::Screen_Row(5 + i).substr(1, std::string(help[i]).size()), help[i]);
      EXPECT_EQ(headless::Attribute_At(2, 5 + i), 0x70);
    }
    // The cursor stands on the starting square: background 1 is column 2, at 60 + 2, and
    // foreground 14 is row 15, at 3 + 15.
    EXPECT_EQ(Cursor_Column(), 62);
    EXPECT_EQ(Cursor_Row(), 18);
  });
}

TEST(ColourSetup, MenuBoxColourStoresTheForegroundOnly) {
  Test_Machine m;
  m.Write_File("MENUCOLS.DAT", Record({{5, 1}, {6, 14}}));
  m.Run_Body([] {
    Reset_Colours();
    Load_Colours();
    // Right moves the background from 1 to 2 and Up the foreground from 14 to 13. Only the 13 may
    // reach the file, at offset 6; offset 5 must still hold 1.
    Push_Codes({'d', kRight, kUp, kEsc, kEsc});
    Set_Up_Colours();
  });
  EXPECT_EQ(m.Read_File("MENUCOLS.DAT"), Record({{5, 1}, {6, 13}}));
}

TEST(ColourSetup, BoxListStartsOnTheCurrentStyleAndRedrawsInTheChosenOne) {
  struct Case {
    std::uint16_t style;
    std::initializer_list<int> keys;
    const char* highlighted;
    Byte corner;            // top-left of the list's box
  };
  // Styles count from 0 in list order, so 2 is entry C and 7 is entry H. Style 256 has a low byte
  // of 0 but is not 0 itself, and must still start on entry A. The last two cases pick another
  // entry by letter, in either case, and expect the redrawn box to have the new corner.
  const Case cases[] = {
      {2, {'M'}, "C Double Box", 0xC9},
      {256, {'M'}, "A No Box", 0},      // drawn as no box: nothing above the title
      {5, {'M', 'h'}, "H Double Box with Drop Shadow", 0xC9},
      {7, {'M', 'B'}, "B Single Box", 0xDA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highlighted);
    Test_Machine m;
    m.Write_File("MENUCOLS.DAT", "");
    m.Run_Body([&] {
      Reset_Colours();
      Set_Box_Style(c.style);
      Push_Codes(c.keys);
      EXPECT_THROW(Set_Up_Colours(), headless::Out_Of_Keys);
      int column = 0;
      const int row = Row_Of(c.highlighted, &column);
      ASSERT_NE(row, 0);
      EXPECT_EQ(headless::Char_At(column - 1, row), kMarker);
      const int title = Row_Of("Define Menu Box Type");
      ASSERT_NE(title, 0);
      if (c.corner == 0) {
        EXPECT_EQ(headless::Screen_Row(title - 1), std::string(80, '\xB0'));
      } else {
        const std::string above = headless::Screen_Row(title - 1);
        // Skips the fill characters 0xB0 and 0xDB from the left; the first other character on the
        // row is the box's top-left corner.
        EXPECT_EQ(Byte(above[above.find_first_not_of("\xB0\xDB")]), c.corner);
      }
      EXPECT_EQ(headless::Char_At(1, 25), 176) << "rows 3 to 25 filled";
      EXPECT_EQ(headless::Attribute_At(1, 25), 0x70);
    });
  }
  // Esc on the list saves the style chosen last.
  Test_Machine m;
  m.Write_File("MENUCOLS.DAT", "");
  m.Run_Body([] {
    Reset_Colours();
    // M opens the box list, H picks its entry, and the two Escs leave the box list and then the
    // category list.
    Push_Codes({'M', 'H', kEsc, kEsc});
    Set_Up_Colours();
  });
  // The style is the record's last two bytes, low byte first, so entry H is stored as 7, 0.
  EXPECT_EQ(m.Read_File("MENUCOLS.DAT").substr(23), std::string("\x07\x00", 2));
}

TEST(ColourSetup, SavedAfterEveryCompletedChoiceOnly) {
  struct Case {
    const char* what;
    std::initializer_list<int> keys;
    // 0 means the file was never written; 25 is one whole record.
    std::size_t size_after;
  };
  const Case cases[] = {
      {"Esc on the list", {kEsc}, 0},
      {"a colour, Esc in the chooser", {kEnter, kEsc, kEsc}, 25},
      {"the box list, Esc", {'M', kEsc, kEsc}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Write_File("MENUCOLS.DAT", "");
    EXPECT_EQ(0, m.Run_Body([&] {
      Reset_Colours();
      Push_Codes(c.keys);
      Set_Up_Colours();
    }));
    EXPECT_EQ(m.Read_File("MENUCOLS.DAT").size(), c.size_after);
  }
  Test_Machine m;   // no file to save into: the run-time I/O error
  // Enter and Esc complete a colour choice, which triggers the save that has no file to open.
  m.Keys("\r\x1b");
  m.Run_Body_Ending(2, [] { Set_Up_Colours(); });
  // Comparing the position with 0 requires the report to start with this text, not just contain
  // it.
  EXPECT_EQ(0u, rt::Error_Report().find("Runtime error 2 at "));
}

}  // namespace
