// INT 10h as a DOS program calls it: registers in, registers, video memory
// and the BIOS data area out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "support/machine_fixture.h"

namespace {

Regs Int10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax; r.bx = bx; r.cx = cx; r.dx = dx;
  r.flags = 0x0001;   // a handler that forgets the carry shows here
  ivt::Interrupt(0x10, r);
  return r;
}

std::uint16_t Cell(int row, int column) {   // from 0, page 0
  return mem::Peek_Word(mem::Linear(0xB800, std::uint16_t((row * 80 + column) * 2)));
}

void Fill_Rows_With_Their_Letter() {
  for (int row = 0; row < 25; ++row)
    for (int c = 0; c < 80; ++c) bios::Write_Cell(c + 1, row + 1, std::uint8_t('A' + row), 0x07);
}

TEST(Int10, QueriesAnswerAsAVgaBiosInColourText) {
  Test_Machine m;
  struct Row { const char* what; Regs in; std::uint16_t ax, bx, cx, dx; };
  const Row rows[] = {
      // 0Fh: columns and mode, page in BH
      {"get mode", Int10(0x0F00), 0x5003, 0x0000, 0, 0},
      // 12h/10h: colour, 256 KiB, the switches
      {"EGA information", Int10(0x1200, 0x0010), 0x1200, 0x0003, 0x0009, 0},
      // 1Ah: a VGA with its colour analog monitor
      {"display combination", Int10(0x1A00), 0x1A1A, 0x0008, 0, 0},
      // 11h/30h: 16 scan lines a character, 25 rows
      {"font information", Int10(0x1130, 0x0600), 0x1130, 0x0600, 16, 24},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.in.ax, r.ax);
    EXPECT_EQ(r.in.bx, r.bx);
    EXPECT_EQ(r.in.cx, r.cx);
    EXPECT_EQ(r.in.dx, r.dx);
    EXPECT_EQ(r.in.flags & 1, 0);
  }
  // The data area as programs read it.
  EXPECT_EQ(mem::Peek_Byte(0x449), 3);
  EXPECT_EQ(mem::Peek_Word(0x44A), 80);
  EXPECT_EQ(mem::Peek_Word(0x44C), 4096);
  EXPECT_EQ(mem::Peek_Word(0x463), 0x3D4);
  EXPECT_EQ(mem::Peek_Byte(0x465) & 0x20, 0x20) << "blink on";
  EXPECT_EQ(mem::Peek_Byte(0x484), 24);
  EXPECT_EQ(mem::Peek_Word(0x485), 16);
  EXPECT_EQ(mem::Peek_Byte(0x487) & 0x60, 0x60);
}

TEST(Int10, ModesCursorAndPages) {
  Test_Machine m;
  bios::Write_Cell(1, 1, 'K', 0x1E);
  Int10(0x0083);   // mode 3, bit 7: keep the screen
  EXPECT_EQ(Cell(0, 0), 0x1E00 | 'K');
  EXPECT_EQ(Int10(0x0F00).ax, 0x5083) << "0Fh tells the screen was kept";
  Int10(0x0003);
  EXPECT_EQ(Cell(0, 0), 0x0720);

  Int10(0x0200, 0x0000, 0, 0x0C28);   // row 12, column 40
  Int10(0x0100, 0, 0x0007);           // a block cursor
  Regs r = Int10(0x0300);
  EXPECT_EQ(r.dx, 0x0C28);
  EXPECT_EQ(r.cx, 0x0007);
  EXPECT_EQ(mem::Peek_Word(0x450), 0x0C28);

  // Page 1 has its own cursor and memory; showing it moves the page start.
  Int10(0x0200, 0x0100, 0, 0x0305);
  Int10(0x0900 | 'P', 0x0170, 3);
  EXPECT_EQ(mem::Peek_Word(mem::Linear(0xB800, 4096 + (3 * 80 + 5) * 2)), 0x7000 | 'P');
  EXPECT_EQ(Cell(3, 5), 0x0720) << "page 0 untouched";
  Int10(0x0501);
  EXPECT_EQ(mem::Peek_Byte(0x462), 1);
  EXPECT_EQ(mem::Peek_Word(0x44E), 4096);
  EXPECT_EQ(Int10(0x0F00).bx >> 8, 1);
  host::Screen_Image shown;
  bios::hw::Capture_Screen(shown);
  EXPECT_EQ(shown.cells[(3 * 80 + 7) * 2], 'P');
  EXPECT_EQ(shown.cursor_row, 3);
  EXPECT_EQ(shown.cursor_column, 5);

  // A page size a program wrote itself keeps the pages inside text memory.
  mem::Poke_Word(0x44C, 0xFFFF);
  Int10(0x0507);
  bios::hw::Capture_Screen(shown);
  Int10(0x0E00 | 'w');
  EXPECT_EQ(mem::Peek_Word(mem::Linear(0xB800, 7 * 4096)) & 0xFF, 'w');
  Int10(0x0007);   // the monochrome adapter's mode: memory at B000h
  EXPECT_EQ(bios::Video_Segment(), 0xB000);
  EXPECT_EQ(Int10(0x1200, 0x0010).bx, 0x0103);
  Int10(0x0001);   // 40 columns
  EXPECT_EQ(Int10(0x0F00).ax >> 8, 40);
  EXPECT_EQ(mem::Peek_Word(0x44C), 2048);
}

TEST(Int10, CharactersAtTheCursor) {
  Test_Machine m;
  Int10(0x0200, 0, 0, 0x0200 | 78);        // row 2, column 78
  Int10(0x0900 | '*', 0x004E, 4);          // 09h: on into the next row
  EXPECT_EQ(Cell(2, 78), 0x4E00 | '*');
  EXPECT_EQ(Cell(2, 79), 0x4E00 | '*');
  EXPECT_EQ(Cell(3, 0), 0x4E00 | '*');
  EXPECT_EQ(Cell(3, 1), 0x4E00 | '*');
  EXPECT_EQ(Cell(3, 2), 0x0720);
  EXPECT_EQ(Int10(0x0300).dx, 0x0200 | 78) << "09h leaves the cursor";
  Int10(0x0A00 | '#', 0x0000, 1);          // 0Ah: the character alone
  EXPECT_EQ(Cell(2, 78), 0x4E00 | '#');
  EXPECT_EQ(Int10(0x0800).ax, 0x4E00 | '#');

  // 13h: a string of character and attribute pairs, cursor moved after it.
  const std::uint8_t text[] = {'H', 0x1F, 'i', 0x2F, '\r', 0x00, '!', 0x3F};
  std::memcpy(mem::Ptr(0x2000, 0), text, sizeof text);
  Regs r;
  r.ax = 0x1303; r.bx = 0; r.cx = 4; r.dx = 0x0A05; r.es = 0x2000; r.bp = 0;
  ivt::Interrupt(0x10, r);
  EXPECT_EQ(Cell(10, 5), 0x1F00 | 'H');
  EXPECT_EQ(Cell(10, 6), 0x2F00 | 'i');
  EXPECT_EQ(Cell(10, 0), 0x3F00 | '!') << "CR moved back to the row's start";
  EXPECT_EQ(Int10(0x0300).dx, 0x0A01);
  // Mode 0: one attribute in BL for all, the cursor stays where it was.
  std::memcpy(mem::Ptr(0x2000, 0), "ok", 2);
  r.ax = 0x1300; r.bx = 0x0047; r.cx = 2; r.dx = 0x1400;
  ivt::Interrupt(0x10, r);
  EXPECT_EQ(Cell(20, 1), 0x4700 | 'k');
  EXPECT_EQ(Int10(0x0300).dx, 0x0A01);
}

TEST(Int10, ScrollsAWindowUpAndDown) {
  Test_Machine m;
  Fill_Rows_With_Their_Letter();
  // 06h: rows 2-5, columns 10-19 up by 2; what comes in is blank in BH.
  Int10(0x0602, 0x1E00, 0x020A, 0x0513);
  EXPECT_EQ(Cell(2, 10) & 0xFF, 'E');
  EXPECT_EQ(Cell(3, 19) & 0xFF, 'F');
  EXPECT_EQ(Cell(4, 10), 0x1E20);
  EXPECT_EQ(Cell(5, 19), 0x1E20);
  EXPECT_EQ(Cell(2, 9) & 0xFF, 'C') << "outside the window: untouched";
  EXPECT_EQ(Cell(2, 20) & 0xFF, 'C');
  EXPECT_EQ(Cell(6, 10) & 0xFF, 'G');
  // 07h down by 1 over the whole screen: the top row is new.
  Int10(0x0701, 0x0700, 0x0000, 0x184F);
  EXPECT_EQ(Cell(0, 0), 0x0720);
  EXPECT_EQ(Cell(1, 0) & 0xFF, 'A');
  EXPECT_EQ(Cell(24, 79) & 0xFF, 'X');
  // 0 lines, or a corner past the screen: the window is cleared, nothing written outside.
  Int10(0x0600, 0x3000, 0x1400, 0x30FF);
  for (int row = 20; row < 25; ++row) EXPECT_EQ(Cell(row, 79), 0x3020);
  EXPECT_EQ(Cell(19, 0) & 0xFF, 'S');
}

TEST(Int10, TeletypeWritesOnAndScrollsPastTheLastRow) {
  Test_Machine m;
  Fill_Rows_With_Their_Letter();
  bios::Write_Cell(80, 25, 'Y', 0x5E);
  Int10(0x0200, 0, 0, 0x1800 | 78);   // row 24, column 78
  Int10(0x0E00 | '1');
  Int10(0x0E00 | '2');                 // the last cell: the screen scrolls up
  EXPECT_EQ(Int10(0x0300).dx, 0x1800);
  EXPECT_EQ(Cell(23, 78) & 0xFF, '1');
  EXPECT_EQ(Cell(23, 79), 0x5E00 | '2') << "the cell's own colours kept";
  EXPECT_EQ(Cell(0, 0) & 0xFF, 'B');
  EXPECT_EQ(Cell(24, 0) & 0xFF, ' ');
  EXPECT_EQ(Cell(24, 0) >> 8, 0x07) << "the new row in the colours under the cursor";
  Int10(0x0E00 | 'x');
  Int10(0x0E08);   // BS
  Int10(0x0E00 | 'y');
  Int10(0x0E0D);   // CR
  Int10(0x0E0A);   // LF on the last row scrolls too
  EXPECT_EQ(Cell(23, 0) & 0xFF, 'y');
  EXPECT_EQ(Cell(0, 0) & 0xFF, 'C');
  EXPECT_EQ(Int10(0x0300).dx, 0x1800);
  Int10(0x0E07);   // BEL rings, writes nothing
  EXPECT_EQ(bios::hw::Beeps().size(), 1u);
  EXPECT_EQ(Cell(24, 0) & 0xFF, ' ');
}

TEST(Int10, IntensityBitGivesBrightBackgrounds) {
  Test_Machine m;
  host::Screen_Image shown;
  bios::hw::Capture_Screen(shown);
  EXPECT_FALSE(shown.bright_backgrounds);
  Int10(0x1003, 0x0000);   // BL=0: intensity
  EXPECT_EQ(mem::Peek_Byte(0x465) & 0x20, 0);
  bios::hw::Capture_Screen(shown);
  EXPECT_TRUE(shown.bright_backgrounds);
  Int10(0x1003, 0x0001);   // BL=1: blink again
  bios::hw::Capture_Screen(shown);
  EXPECT_FALSE(shown.bright_backgrounds);
  // Other palette calls are taken and read back as a VGA's defaults.
  EXPECT_EQ(Int10(0x1007, 0x0006).bx >> 8, 0x14);
  EXPECT_EQ(Int10(0x1015, 0x003E).dx >> 8, 0x3F) << "yellow";
  EXPECT_EQ(Int10(0x1015, 0x003E).cx, 0x3F15);
}

TEST(Int10, FortyColumnsFillTheTerminalWidth) {
  Test_Machine m;
  Int10(0x0001);
  const std::uint8_t row[] = {0xC9, 0x1F, 0xCD, 0x1F, 0xBB, 0x1F, 'A', 0x4E};
  std::memcpy(mem::Ptr(0xB800, 0), row, sizeof row);
  Int10(0x0200, 0, 0, 0x0003);
  host::Screen_Image shown;
  bios::hw::Capture_Screen(shown);
  ASSERT_EQ(shown.columns, 80);
  const std::uint8_t wide[] = {0xC9, 0xCD, 0xCD, 0xCD, 0xBB, ' ', 'A', ' '};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(shown.cells[2 * i], wide[i]) << i;
  EXPECT_EQ(shown.cells[2 * 7 + 1], 0x4E);
  EXPECT_EQ(shown.cursor_column, 6);
  EXPECT_EQ(shown.cells[(24 * 80 + 79) * 2], ' ') << "the last row doubled too";
}

TEST(Int10, AModeTheMachineCannotDrawEndsTheProgramWithOneLine) {
  struct Case { std::uint16_t ax, bx; };
  // The EGA's monochrome graphics, the VGA's 2-colour 640 x 480, a VESA mode.
  for (const Case c : {Case{0x000F, 0}, Case{0x0011, 0}, Case{0x4F02, 0x0101}}) {
    SCOPED_TRACE(c.ax);
    Test_Machine m;
    m.Run_Body_Ending(1, [&] { Int10(c.ax, c.bx); });
    EXPECT_EQ(bios::Video_Mode(), 3) << "the screen stays text";
    std::string all;
    for (int row = 1; row <= 25; ++row) all += m.Row(row);
    EXPECT_NE(all.find("needs a graphics screen"), std::string::npos);
    EXPECT_NE(all.find("DOSRUNNER=dosbox"), std::string::npos);
  }
  {
    Test_Machine off({"DOSGRAPHICS=off"});
    off.Run_Body_Ending(1, [] { Int10(0x0013); });
    EXPECT_EQ(bios::Video_Mode(), 3) << "DOSGRAPHICS=off: no mode is drawn";
    EXPECT_NE(off.Row(1).find("DOSRUNNER=dosbox"), std::string::npos);
  }
  Test_Machine m;
  m.Run_Body([] {
    EXPECT_EQ(Int10(0x4F00).ax, 0x014F) << "no VESA extensions to probe";
    EXPECT_EQ(Int10(0x4F02, 0x0003).ax, 0x004F) << "a text mode through VESA is fine";
  });
}

}  // namespace

namespace {

TEST(Caller_Screen, AProgramStartedByThisMachineStartsOnItsScreen) {
  std::string passed;
  {
    Test_Machine caller;
    bios::Write_Cell(1, 1, 'S', 0x1E);
    bios::Write_Cell(80, 25, 'z', 0x4F);
    bios::Set_Cursor_Position(3, 14);
    bios::Set_Cursor_Shape(0x20, 0);   // hidden, as the caller left it
    passed = bios::hw::Screen_For_Child();
    ASSERT_FALSE(passed.empty());
  }
  Test_Machine child({"DOSSCREEN=" + passed});
  EXPECT_EQ(bios::Read_Cell(1, 1), 0x1E00 | 'S');
  EXPECT_EQ(bios::Read_Cell(80, 25), 0x4F00 | 'z');
  std::uint8_t row, column, start, end;
  bios::Get_Cursor(row, column, start, end);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 14);
  EXPECT_EQ(start, 0x20);
  EXPECT_EQ(bios::hw::Screen_For_Child(), passed) << "and hands it on as it is";

  // Cut short, not hex, or of another mode: the child's own blank screen.
  std::string bad_hex = passed;
  bad_hex[40] = 'g';
  for (const std::string& bad : {passed.substr(0, passed.size() - 2), bad_hex, "07" + passed.substr(2)}) {
    Test_Machine other({"DOSSCREEN=" + bad});
    EXPECT_EQ(bios::Read_Cell(1, 1), 0x0720);
    bios::Get_Cursor(row, column, start, end);
    EXPECT_EQ(row, 0);
  }
  Test_Machine mono({"DOSVIDEO=mono", "DOSSCREEN=" + passed});
  EXPECT_EQ(bios::Read_Cell(1, 1), 0x0720) << "a colour screen is not the mono adapter's";
}

}  // namespace
