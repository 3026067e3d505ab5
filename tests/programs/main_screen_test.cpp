// The main screen as TOLVANE draws it: background, banner, date, DOS
// version, the boxed menu's geometry per box style, the scheme's colours in
// the right cells, and the status line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"

namespace {

std::string Menu_With_Titles(const std::string& t1, const std::string& t2,
                             const std::string& first_name = "") {
  std::string r(kRecordSize, '\0');
  auto put = [&r](int offset, const std::string& s) {
    r[offset] = char(s.size());
    r.replace(offset + 1, s.size(), s);
  };
  put(0, first_name);
  put(2934, t1);
  put(2983, t2);
  return r;
}

// A readable scheme with every menu colour different, and a box style.
std::string Scheme(int box_style) {
  std::string s(25, '\0');
  s[0] = 1;  s[1] = 14;    // fill: yellow on blue
  s[2] = 15; s[3] = 4;     // highlight: white on red
  s[4] = 0;  s[5] = 7;     // normal: black on light grey
  s[6] = 2;                // frame: green
  s[7] = 11; s[8] = 5;     // banner and date: light cyan on magenta
  s[23] = char(box_style & 0xFF);
  s[24] = char(box_style >> 8);
  return s;
}

// Shows the main screen and stops while the menu waits for a key.
void Show(Test_Machine& m, const std::string& menu, const std::string& scheme,
          std::vector<std::string> args = {}) {
  m.Write_File("KERLOM.DAT", menu);
  m.Write_File("MENUCOLS.DAT", scheme);
  EXPECT_THROW(m.Run(Tolvane_Main, args), headless::Out_Of_Keys);
}

TEST(MainScreen, BackgroundBannerDateDosVersionAndStatusLine) {
  Test_Machine m({"DOSVER=3.30", "DOSLOCKS=caps"});
  Show(m, Menu_With_Titles("", ""), Scheme(1));
  EXPECT_EQ("Quenbys' TOLVANE  Version 2.4", m.Row(1).substr(25, 29));   // column 40 - 29 div 2
  EXPECT_EQ(0x5B, headless::Attribute_At(26, 1));
  EXPECT_EQ("Monday March 2, 1992", m.Row(2).substr(0, 20));
  EXPECT_EQ(0x5B, headless::Attribute_At(1, 2));
  EXPECT_EQ("DOS Version 3.30", m.Row(2).substr(64, 16));
  EXPECT_EQ(0x0F, headless::Attribute_At(65, 2));
  EXPECT_EQ(176, headless::Char_At(1, 3));
  EXPECT_EQ(0x1E, headless::Attribute_At(1, 3));
  EXPECT_EQ(176, headless::Char_At(80, 24));
  // Row 25: the clock at column 1, CAPS at 65, no NUM at 71, black on grey.
  EXPECT_EQ(" 1:05:", m.Row(25).substr(0, 6));
  EXPECT_EQ(" p.m.", m.Row(25).substr(8, 5));
  EXPECT_EQ("CAPS", m.Row(25).substr(64, 4));
  EXPECT_EQ("   ", m.Row(25).substr(70, 3));
  EXPECT_EQ(0x70, headless::Attribute_At(65, 25));
  EXPECT_EQ(0x70, headless::Attribute_At(1, 25));
  EXPECT_EQ(176, headless::Char_At(40, 25));   // the rest of the row keeps the fill
}

TEST(MainScreen, StatusLineFollowsTheLockKeysWithoutAKeyPress) {
  Test_Machine m;
  headless::Set_Script({{headless::Event::Locks, 2}});   // Num Lock goes on while the menu waits
  Show(m, Menu_With_Titles("", ""), Scheme(1));
  EXPECT_EQ("    ", m.Row(25).substr(64, 4));
  EXPECT_EQ("NUM", m.Row(25).substr(70, 3));
}

TEST(MainScreen, MenuGeometryPerTitlesAndBoxStyle) {
  struct Case {
    const char* what;
    std::string title1, title2;
    int style;
    int left, top, right, bottom;   // box edges
    int first_row, last_row;        // item rows 1 and 8
    int column1, column2;           // where item texts start
    int title1_row, title2_row;     // 0: none
    unsigned char corner;                  // character at the top left
    bool shadow;
  };
  const Case cases[] = {
      {"empty, single box", "", "", 1, 33, 8, 47, 18, 9, 16, 38, 41, 0, 0, 0xDA, false},
      {"empty, no box", "", "", 0, 34, 8, 46, 16, 8, 15, 38, 41, 0, 0, ' ', false},
      {"both titles, single box", "ONE", "TWO", 1, 33, 8, 47, 22, 12, 19, 38, 41, 9, 10, 0xDA, false},
      {"second title only", "", "TWO", 1, 33, 8, 47, 21, 11, 18, 38, 41, 0, 9, 0xDA, false},
      {"first title, double box with shadow", "ONE", "", 7, 32, 8, 47, 21, 11, 18, 37, 40, 9, 0, 0xC9, true},
      {"both titles, no box with shadow", "ONE", "TWO", 5, 33, 8, 46, 22, 13, 20, 38, 41, 9, 10, 223, true},
      {"style 256 drawn as no box", "", "", 256, 34, 8, 46, 16, 8, 15, 38, 41, 0, 0, ' ', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    Show(m, Menu_With_Titles(c.title1, c.title2), Scheme(c.style));
    EXPECT_EQ(c.corner, headless::Char_At(c.left, c.top));
    EXPECT_EQ(176, headless::Char_At(c.right + 1, c.top));     // just right of the box
    EXPECT_EQ(176, headless::Char_At(c.left, c.top - 1));      // just above it
    EXPECT_NE(176, headless::Char_At(c.right, c.bottom));
    if (c.shadow) {
      EXPECT_EQ(219, headless::Char_At(c.left - 1, c.top + 2));
      EXPECT_EQ(0x08, headless::Attribute_At(c.left - 1, c.top + 2));
      EXPECT_EQ(219, headless::Char_At(c.left + 2, c.bottom + 1));
    } else {
      EXPECT_EQ(176, headless::Char_At(c.left - 1, c.top + 2));
      EXPECT_EQ(176, headless::Char_At(c.left + 2, c.bottom + 1));
    }
    // Item 1 highlighted with the marker left of it; B beside it; P last.
    EXPECT_EQ('A', headless::Char_At(c.column1, c.first_row));
    EXPECT_EQ(16, headless::Char_At(c.column1 - 1, c.first_row));
    EXPECT_EQ('B', headless::Char_At(c.column2, c.first_row));
    EXPECT_EQ(' ', headless::Char_At(c.column2 - 1, c.first_row));
    EXPECT_EQ('O', headless::Char_At(c.column1, c.last_row));
    EXPECT_EQ('P', headless::Char_At(c.column2, c.last_row));
    if (c.title1_row) {
      EXPECT_NE(std::string::npos, m.Row(c.title1_row).find("ONE"));
    }
    if (c.title2_row) {
      EXPECT_NE(std::string::npos, m.Row(c.title2_row).find("TWO"));
    }
    if (c.style == 5) {
      EXPECT_EQ(223, headless::Char_At(c.right, c.top));
      EXPECT_EQ(196, headless::Char_At(c.left, c.top + 3));   // under the titles
    }
  }
}

TEST(MainScreen, SchemeColoursReachTheMenuCells) {
  Test_Machine m;
  Show(m, Menu_With_Titles("ONE", "", "Editor"), Scheme(1));
  // Single box, one title, longest item "A Editor" (w = 8): W = 6 + 18 + 2 = 26,
  // left 27; item texts at 32 and 41, first item row 11.
  EXPECT_EQ(0x4F, headless::Attribute_At(32, 11));   // highlight: white on red
  EXPECT_EQ(0x42, headless::Attribute_At(31, 11));   // marker: frame green on highlight red
  EXPECT_EQ(0x70, headless::Attribute_At(41, 11));   // normal: black on grey
  EXPECT_EQ(0x72, headless::Attribute_At(27, 8));    // frame: green on normal background
  const int title = int(m.Row(9).find("ONE")) + 1;
  EXPECT_EQ(0x7F, headless::Attribute_At(title, 9)); // title: highlight fg on normal bg
  EXPECT_EQ("A Editor", m.Row(11).substr(31, 8));
}

TEST(MainScreen, ControlAndHighBytesInNamesReachTheScreenAsThemselves) {
  Test_Machine m;
  Show(m, Menu_With_Titles("", "", std::string("\x07\x1b\x0a\xff", 4)), Scheme(1));
  // w = 6: W = 6 + 14 + 2 = 22, left 29, item 1 at 34 on row 9.
  EXPECT_EQ(0x07, headless::Char_At(36, 9));
  EXPECT_EQ(0x1b, headless::Char_At(37, 9));
  EXPECT_EQ(0x0a, headless::Char_At(38, 9));
  EXPECT_EQ(0xff, headless::Char_At(39, 9));
}

}  // namespace
