// Video memory, the BIOS data area and the cursor, as programs see them.
#include <gtest/gtest.h>

#include "machine/bios.h"
#include "machine/memory.h"
#include "support/machine_fixture.h"

namespace {

TEST(Video, BootsInColourTextWithItsDataArea) {
  Test_Machine m;
  EXPECT_EQ(bios::Video_Mode(), 3);
  EXPECT_EQ(mem::Peek_Byte(0x449), 3);
  EXPECT_EQ(bios::Screen_Columns(), 80);
  EXPECT_EQ(mem::Peek_Word(0x44A), 80);
  EXPECT_EQ(bios::Video_Segment(), 0xB800);
  EXPECT_TRUE(bios::Colour_Adapter());
  // A cell written through the BIOS is the word in B800h, and the reverse.
  bios::Write_Cell(80, 25, 'Z', 0x1E);
  EXPECT_EQ(mem::Peek_Word(mem::Linear(0xB800, (24 * 80 + 79) * 2)), 0x1E00 | 'Z');
  mem::Poke_Word(mem::Linear(0xB800, (2 * 80 + 4) * 2), 0x4F41);
  EXPECT_EQ(bios::Read_Cell(5, 3), 0x4F41);
  EXPECT_EQ(headless::Char_At(5, 3), 'A');
  EXPECT_EQ(headless::Attribute_At(5, 3), 0x4F);
  // Off the screen: nothing written, nothing read.
  bios::Write_Cell(81, 1, 'X', 0x07);
  bios::Write_Cell(1, 26, 'X', 0x07);
  bios::Write_Cell(0, 1, 'X', 0x07);
  EXPECT_EQ(bios::Read_Cell(81, 1), 0);
  EXPECT_EQ(headless::Screen_Row(2)[0], ' ');
}

TEST(Video, MonochromeUsesB000) {
  Test_Machine m({"DOSVIDEO=mono"});
  EXPECT_EQ(bios::Video_Mode(), 7);
  EXPECT_EQ(bios::Video_Segment(), 0xB000);
  EXPECT_FALSE(bios::Colour_Adapter());
  bios::Write_Cell(1, 1, 'M', 0x70);
  EXPECT_EQ(mem::Peek_Word(mem::Linear(0xB000, 0)), 0x7000 | 'M');
  EXPECT_EQ(headless::Screen_Row(1).substr(0, 2), "M ");
}

TEST(Video, ModeSetClearsAndResetsCursor) {
  Test_Machine m;
  bios::Write_Cell(10, 10, 'Q', 0x5A);
  bios::Set_Cursor_Position(12, 40);
  bios::Set_Video_Mode(3);
  EXPECT_EQ(bios::Read_Cell(10, 10), 0x0720);
  std::uint8_t row, col, start, end;
  bios::Get_Cursor(row, col, start, end);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
  // 40-column modes keep their width in the data area.
  bios::Set_Video_Mode(1);
  EXPECT_EQ(bios::Screen_Columns(), 40);
  EXPECT_EQ(headless::Screen_Row(1).size(), 40u);
  bios::Set_Video_Mode(7);
  EXPECT_EQ(bios::Video_Segment(), 0xB000);
}

TEST(Video, CursorLivesInTheDataArea) {
  Test_Machine m;
  bios::Set_Cursor_Position(24, 79);
  EXPECT_EQ(mem::Peek_Byte(0x450), 79);   // column, then row, page 0
  EXPECT_EQ(mem::Peek_Byte(0x451), 24);
  bios::Set_Cursor_Shape(0x20 | 6, 7);    // bit 5 of the start line hides it
  std::uint8_t row, col, start, end;
  bios::Get_Cursor(row, col, start, end);
  EXPECT_EQ(start, 0x26);
  EXPECT_EQ(end, 7);
  EXPECT_EQ(mem::Peek_Byte(0x461), 0x26);
  EXPECT_EQ(mem::Peek_Byte(0x460), 7);
}

TEST(Video, StatusPortCountsReadsAndLetsRetraceLoopsEnd) {
  Test_Machine m;
  const std::uint32_t before = bios::Status_Port_Reads();
  // The snow-free move: wait while bit 0 is set, then until it is set.
  int guard = 0;
  while ((bios::Read_Status_Port() & 1) && ++guard < 10) {}
  while (!(bios::Read_Status_Port() & 1) && ++guard < 10) {}
  EXPECT_LT(guard, 10);
  EXPECT_GE(bios::Status_Port_Reads() - before, 2u);
}

}  // namespace
