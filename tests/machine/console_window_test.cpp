// The console: its window, the cursor inside it, wrapping and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "machine/bios.h"
#include "machine/console.h"
#include "support/machine_fixture.h"

namespace {

std::string Cells(int column, int row, int count) {
  return headless::Screen_Row(row).substr(std::size_t(column - 1), std::size_t(count));
}

TEST(Console, WritesWrapAndScrollInsideTheWindow) {
  Test_Machine m;
  con::Set_Text_Attr(0x07);
  con::Clr_Scr();
  bios::Write_Cell(9, 6, '#', 0x07);     // just outside, left
  bios::Write_Cell(16, 6, '#', 0x07);    // just outside, right
  con::Window(10, 6, 15, 8);             // 6 x 3
  con::Set_Text_Attr(0x1F);
  con::Clr_Scr();
  EXPECT_EQ(con::Where_X(), 1);
  EXPECT_EQ(con::Where_Y(), 1);
  con::Write("ABCDEFGHIJKLMNOPQRSTU");    // 21 characters: three and a half rows
  // The first row scrolled out; rows now hold GHIJKL, MNOPQR, STU.
  EXPECT_EQ(Cells(10, 6, 6), "GHIJKL");
  EXPECT_EQ(Cells(10, 7, 6), "MNOPQR");
  EXPECT_EQ(Cells(10, 8, 6), "STU   ");
  EXPECT_EQ(con::Where_X(), 4);
  EXPECT_EQ(con::Where_Y(), 3);
  EXPECT_EQ(headless::Attribute_At(12, 8), 0x1F);
  EXPECT_EQ(headless::Attribute_At(15, 8), 0x1F);   // the new row blanked in the text attribute
  EXPECT_EQ(Cells(9, 6, 1), "#");
  EXPECT_EQ(Cells(16, 6, 1), "#");
  EXPECT_EQ(Cells(10, 9, 6), "      ");
  EXPECT_EQ(headless::Attribute_At(10, 9), 0x07);
}

TEST(Console, ControlCharacters) {
  struct Case { const char* text; const char* row1; const char* row2; int x, y; };
  const Case cases[] = {
      {"AB\rC", "CB    ", "      ", 2, 1},       // CR: back to the window's left edge
      {"AB\nC", "AB    ", "  C   ", 4, 2},       // LF: down only
      {"AB\r\nC", "AB    ", "C     ", 2, 2},
      {"ABC\b\bX", "AXC   ", "      ", 3, 1},    // BS moves back without erasing
      {"\bA", "A     ", "      ", 2, 1},         // not past the left edge
      {"A\aB", "AB    ", "      ", 3, 1},        // BEL beeps, writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Test_Machine m;
    con::Window(3, 2, 8, 5);
    con::Clr_Scr();
    con::Write(c.text);
    EXPECT_EQ(Cells(3, 2, 6), c.row1);
    EXPECT_EQ(Cells(3, 3, 6), c.row2);
    EXPECT_EQ(con::Where_X(), c.x);
    EXPECT_EQ(con::Where_Y(), c.y);
  }
  Test_Machine m;
  con::Write("\a");
  ASSERT_EQ(headless::Beeps().size(), 1u);
}

TEST(Console, WindowAndCursorRules) {
  Test_Machine m;
  con::Window(20, 10, 30, 12);
  int l, t, r, b;
  con::Get_Window(l, t, r, b);
  EXPECT_EQ(l, 20); EXPECT_EQ(t, 10); EXPECT_EQ(r, 30); EXPECT_EQ(b, 12);
  // A window the console cannot take leaves the old one.
  con::Window(30, 10, 20, 12);
  con::Window(1, 1, 81, 25);
  con::Window(1, 0, 80, 25);
  con::Get_Window(l, t, r, b);
  EXPECT_EQ(l, 20); EXPECT_EQ(r, 30);
  con::Go_To_XY(11, 3);
  EXPECT_EQ(con::Where_X(), 11);
  EXPECT_EQ(con::Where_Y(), 3);
  std::uint8_t row, col, s, e;
  bios::Get_Cursor(row, col, s, e);
  EXPECT_EQ(col, 29);   // the BIOS cursor, screen cells from 0
  EXPECT_EQ(row, 11);
  con::Go_To_XY(12, 1);   // outside the window: ignored
  con::Go_To_XY(1, 4);
  con::Go_To_XY(0, 1);
  EXPECT_EQ(con::Where_X(), 11);
  EXPECT_EQ(con::Where_Y(), 3);
  // Clr_Eol clears to the window's edge only.
  bios::Write_Cell(31, 12, '#', 0x07);
  con::Go_To_XY(5, 3);
  con::Write("xxxxxxx");
  con::Go_To_XY(5, 3);
  con::Clr_Eol();
  EXPECT_EQ(Cells(20, 12, 12), "           #");
}

TEST(Console, TextColours) {
  Test_Machine m;
  con::Set_Text_Attr(0x00);
  con::Text_Color(14);
  EXPECT_EQ(con::Text_Attr(), 0x0E);
  con::Text_Background(1);
  EXPECT_EQ(con::Text_Attr(), 0x1E);
  con::Text_Background(9);            // backgrounds are 0-7
  EXPECT_EQ(con::Text_Attr(), 0x1E);
  con::Text_Color(16 + 4);            // 16 and above blink
  EXPECT_EQ(con::Text_Attr(), 0x94);
  con::Text_Color(15);
  EXPECT_EQ(con::Text_Attr(), 0x1F);
}

TEST(Console, SnowCheckReadsThePortOnlyWhenOn) {
  Test_Machine m;
  con::Set_Check_Snow(false);
  std::uint32_t before = bios::Status_Port_Reads();
  con::Clr_Scr();
  con::Write("no snow here");
  EXPECT_EQ(bios::Status_Port_Reads(), before);
  con::Set_Check_Snow(true);
  con::Write("with retrace");
  EXPECT_GE(bios::Status_Port_Reads() - before, 12u);
  EXPECT_EQ(headless::Screen_Row(1).substr(0, 24), "no snow herewith retrace");
}

}  // namespace

// A long text written at once leaves the window, its attributes and the
// cursor as the same text written a byte at a time does, however its last
// rows begin: after a wrap, a carriage return, a backspace, mid-line.
TEST(Console, ALongTextLeavesTheWindowAsItsBytesOneByOneDo) {
  std::string wrapping, returns, backspaces, drifting;
  for (int i = 0; i < 2000; ++i) {
    drifting += i % 100 ? "ab\n" : "ab\r\n";  // with no carriage return each line starts where the last ended
    wrapping += std::string(std::size_t(i % 13), char('a' + i % 26)) + "\r\n";
    returns += "abcdefgh\rXY" + std::string(i % 3 ? "\n" : "\r\n");
    backspaces += "abc\b\bZ" + std::string(std::size_t(i % 9), 'q') + "\n";
  }
  for (const std::string& text : {wrapping, returns, backspaces, drifting, drifting + "x", wrapping + "tail"}) {
    std::string at_once[25], by_byte[25];
    int x[2], y[2];
    for (int way = 0; way < 2; ++way) {
      Test_Machine m;
      con::Window(10, 6, 15, 8);  // 6 x 3
      con::Set_Text_Attr(0x1F);
      con::Clr_Scr();
      con::Write("start");
      if (way == 0) con::Write(text);
      else for (char ch : text) con::Write(std::string_view(&ch, 1));
      for (int row = 1; row <= 25; ++row) {
        std::string& line = way == 0 ? at_once[row - 1] : by_byte[row - 1];
        line = headless::Screen_Row(row);
        for (int col = 1; col <= 80; ++col) line += char(headless::Attribute_At(col, row));
      }
      x[way] = con::Where_X();
      y[way] = con::Where_Y();
    }
    for (int row = 0; row < 25; ++row) EXPECT_EQ(at_once[row], by_byte[row]) << "row " << row + 1;
    EXPECT_EQ(x[0], x[1]);
    EXPECT_EQ(y[0], y[1]);
  }
}
