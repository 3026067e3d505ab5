/*
 * Runs the toolkit on a headless text-mode machine and checks what it leaves behind: single cells
 * and their attributes, whole-screen snapshots, the cursor shape, and returned keys and names.
 * Screen, keyboard and DOS work goes in the body handed to a Test_Machine, while plain string
 * checks can run outside it. Input is queued before the call that reads it, because a picker that
 * runs out of keys throws instead of waiting. Coordinates are column first and count from 1, but
 * the strings from Row count from 0, so column 38 is index 37.
 */
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include "host/input.h"

#include <filesystem>

#include "support/machine_fixture.h"
#include "machine/bios.h"
#include "machine/dos.h"
#include "screen.h"

namespace {

// The attribute byte holds the background in the high four bits and the foreground in the low
// four, so foreground 14 on background 1 reads back as 0x1E.
std::uint8_t Attr(int c, int r) { return headless::Attribute_At(c, r); }
unsigned char Ch(int c, int r) { return headless::Char_At(c, r); }

TEST(Toolkit, PutTextPlacesCutsAndColours) {
  Test_Machine m;
  m.Run_Body([&] {
    Put_Text(1, 3, 0, 0, std::string(80, '.'));
    Put_Text(1, 4, 0, 0, std::string(80, '.'));
    // Only columns 78 to 80 are left for five characters, so D and E must be cut. Index 76 is
    // column 77, which keeps its dot and its old attribute.
    Put_Text(78, 3, 14, 1, "ABCDE");
    EXPECT_EQ(m.Row(3).substr(76), ".ABC");
    EXPECT_EQ(m.Row(4), std::string(80, '.'));   // nothing spills onto the next row
    EXPECT_EQ(Attr(78, 3), 0x1E);
    EXPECT_EQ(Attr(77, 3), 0x00);

    Set_Default_Colours(11, 5);
    Put_Default(5, 6, "xy");
    EXPECT_EQ(m.Row(6).substr(4, 2), "xy");
    EXPECT_EQ(Attr(5, 6), 0x5B);

    Put_Centred(7, 7, 0, "ABCD");            // 40 - 4 div 2
    EXPECT_EQ(m.Row(7).substr(37, 4), "ABCD");
    Put_Between(10, 30, 8, 7, 0, "ABC");     // (10 + 30) div 2 - 3 div 2
    // The halves are rounded down separately: 20 - 1 gives column 19, which is index 18.
    EXPECT_EQ(m.Row(8).substr(18, 3), "ABC");

    Fill_Area(2, 10, 4, 11, 4, 2, 176);
    for (int r = 10; r <= 11; ++r)
      for (int c = 2; c <= 4; ++c) {
        EXPECT_EQ(Ch(c, r), 176);
        EXPECT_EQ(Attr(c, r), 0x24);
      }
    // Both corners belong to the filled area, so column 5 is the first cell that must stay
    // untouched.
    EXPECT_NE(Ch(5, 10), 176);
  });
}

TEST(Toolkit, FrameStyles) {
  // Expected code page 437 characters for one style. There is no field for the bottom edge because
  // it must equal the top one. Styles 3 and 4 mix single and double lines, and a style such as '*'
  // that has no line set is drawn with the character itself.
  struct Case { Byte style; unsigned char tl, top, tr, side, bl, br; };
  const Case cases[] = {
      {1, 218, 196, 191, 179, 192, 217},
      {2, 201, 205, 187, 186, 200, 188},
      {3, 214, 196, 183, 186, 211, 189},
      {4, 213, 205, 184, 179, 212, 190},
      {'*', '*', '*', '*', '*', '*', '*'},
      {0, ' ', ' ', ' ', ' ', ' ', ' '},
  };
  Test_Machine m;
  m.Run_Body([&] {
    for (const Case& k : cases) {
      SCOPED_TRACE(int(k.style));
      // Refilling on each pass removes the previous style's frame and lets the checks just outside
      // the box show any spill.
      Fill_Area(1, 1, 80, 25, 7, 0, 'x');
      Frame_Clear(10, 5, 20, 8, 12, 1, k.style);
      EXPECT_EQ(Ch(10, 5), k.tl);
      EXPECT_EQ(Ch(15, 5), k.top);
      EXPECT_EQ(Ch(20, 5), k.tr);
      EXPECT_EQ(Ch(10, 6), k.side);
      EXPECT_EQ(Ch(20, 7), k.side);
      EXPECT_EQ(Ch(10, 8), k.bl);
      EXPECT_EQ(Ch(15, 8), k.top);
      EXPECT_EQ(Ch(20, 8), k.br);
      // The inside is blanked too, and it takes the same colours as the frame: 12 on 1 gives 0x1C.
      EXPECT_EQ(Ch(15, 6), ' ');
      EXPECT_EQ(Attr(15, 6), 0x1C);
      EXPECT_EQ(Attr(10, 5), 0x1C);
      EXPECT_EQ(Ch(21, 5), 'x');
      EXPECT_EQ(Ch(10, 9), 'x');
    }
  });
}

TEST(Toolkit, WindowShadowCells) {
  Test_Machine m;
  m.Run_Body([&] {
    Fill_Area(1, 1, 80, 25, 7, 0, 'x');
    Open_Window(10, 5, 30, 10, 7, 1, 6);
    EXPECT_EQ(Ch(10, 5), 218);                // style 6: the single frame
    EXPECT_EQ(Ch(30, 10), 217);
    EXPECT_EQ(Ch(9, 5), 'x');                 // the shadow starts one row down
    // The shadow falls to the left and below: column 9 beside the window, from one row under its
    // top to one row under its bottom.
    for (int r = 6; r <= 11; ++r) {
      EXPECT_EQ(Ch(9, r), 219) << r;
      EXPECT_EQ(Attr(9, r), 0x08) << r;
    }
    // The bottom shadow row stops at column 28, two short of the window's right edge at 30, so
    // column 29 still shows the fill.
    for (int c = 10; c <= 28; ++c) EXPECT_EQ(Ch(c, 11), 219) << c;
    EXPECT_EQ(Ch(29, 11), 'x');
    EXPECT_EQ(Ch(31, 6), 'x');
    Close_Window();

    Open_Window(1, 5, 30, 10, 7, 1, 5);       // at column 1: no shadow, style 5 has no frame
    EXPECT_EQ(Ch(1, 5), ' ');
    // Row 11 is where the bottom of a shadow would lie, so an x here shows that none was drawn.
    EXPECT_EQ(Ch(10, 11), 'x');
    Close_Window();
    EXPECT_EQ(m.Row(5), std::string(80, 'x'));
  });
}

TEST(Toolkit, StackedWindowsRestoreScreenAndCursor) {
  Test_Machine m;
  m.Run_Body([&] {
    Fill_Pattern();
    Place_Cursor(5, 7);
    Half_Cursor();
    // Packs the start and end scan lines into one number so that two shapes compare in one step;
    // the position is dropped.
    auto shape = [] {
      std::uint8_t r, c, s, e;
      bios::Get_Cursor(r, c, s, e);
      return s << 8 | e;
    };
    const Snapshot before = Take_Snapshot();
    const int before_shape = shape();

    Open_Window(20, 4, 60, 15, 15, 1, 7);
    Place_Cursor(30, 8);
    Hide_Cursor();
    // Taken after the first window has changed the screen and the cursor. Closing the second
    // window must lead back to this state, and only the next close to the one before it.
    const Snapshot middle = Take_Snapshot();
    const int middle_shape = shape();

    Open_Window(2, 10, 40, 25, 14, 4, 9);     // reaches the last row: its shadow row is off screen
    EXPECT_EQ(Windows_Open(), 2);
    Place_Cursor(1, 1);
    Close_Window();
    EXPECT_EQ(Take_Snapshot(), middle);
    EXPECT_EQ(shape(), middle_shape);
    Close_Window();
    EXPECT_EQ(Take_Snapshot(), before);
    EXPECT_EQ(shape(), before_shape);
    EXPECT_EQ(Windows_Open(), 0);
    Close_Window();                           // none open: nothing happens
    EXPECT_EQ(Take_Snapshot(), before);
  });
}

TEST(Toolkit, EleventhWindowIsFatal) {
  Test_Machine m;
  int opened = 0;
  m.Run_Body_Ending(1, [&] {
    for (int i = 0; i < 11; ++i) {
      Open_Window(1 + i, 1 + i, 20 + i, 5 + i, 7, 0, 1);
      // Set only after Open_Window returns, so a final value of 10 shows that the eleventh call
      // never came back.
      opened = Windows_Open();
    }
  });
  EXPECT_EQ(opened, 10);
  bool reported = false;
  // The message may stand on any row, so the whole screen is searched.
  for (int r = 1; r <= 25; ++r)
    reported = reported || m.Row(r).find("Fatal Error (Window -- ") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST(Toolkit, FlashLineRestoresAndGivesKey) {
  Test_Machine m;
  m.Run_Body([&] {
    Fill_Pattern();
    const Snapshot before = Take_Snapshot();
    Push_Codes({kF2});
    // The 13 characters would end at column 87 if started at 75, so this also covers a line too
    // long for its place; the snapshot would show any cell left changed.
    EXPECT_EQ(Flash_Line(75, 12, 15, 4, "Saved to disk"), kF2);
    EXPECT_EQ(Take_Snapshot(), before);
  });
}

TEST(Toolkit, RestoreVideoGivesBackTheStartUpModeAndCursor) {
  Test_Machine m;
  m.Run_Body([&] {
    // The shape has to be set before Toolkit_Init, since the values expected after Restore_Video
    // are the ones in force at that call.
    bios::Set_Cursor_Shape(3, 6);
    Toolkit_Init();
    const std::uint8_t mode = bios::Video_Mode();
    // Picks whichever of the two modes is not current, so there is a real change to undo.
    bios::Set_Video_Mode(mode == 7 ? 3 : 7);
    Hide_Cursor();
    Restore_Video();
    std::uint8_t r, c, s, e;
    bios::Get_Cursor(r, c, s, e);
    EXPECT_EQ(bios::Video_Mode(), mode);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 6);
  });
}

TEST(Toolkit, ClockTextAtTheEdges) {
  // The hour is padded with a space to two places, which keeps the text 13 characters wide.
  // Midnight shows as 0 and not 12, noon as 12 p.m., and 13 becomes 1.
  struct Case { int h, m, s; const char* text; };
  const Case cases[] = {
      {0, 0, 0, " 0:00:00 a.m."},  {11, 59, 59, "11:59:59 a.m."}, {12, 0, 5, "12:00:05 p.m."},
      {13, 5, 9, " 1:05:09 p.m."}, {23, 59, 0, "11:59:00 p.m."},
  };
  for (const Case& c : cases) EXPECT_EQ(Clock_Text(c.h, c.m, c.s), c.text);
}

TEST(Toolkit, ShowClockAndDateFromTheMachineClock) {
  Test_Machine m;   // the fixture's clock starts at 1992-03-02 13:05:09
  m.Run_Body([&] {
    EXPECT_EQ(Date_Text(), "Monday March 2, 1992");
    Show_Clock();
    EXPECT_EQ(m.Row(25).substr(0, 13), " 1:05:09 p.m.");
    EXPECT_EQ(Attr(1, 25), 0x70);
    // Column, row, foreground, background: the clock moves to column 60 of row 3 and its attribute
    // becomes 0x2E.
    Clock() = Clock_Settings{60, 3, 14, 2};
    Show_Clock();
    EXPECT_EQ(m.Row(3).substr(59, 13), " 1:05:09 p.m.");
    EXPECT_EQ(Attr(60, 3), 0x2E);
  });
}

TEST(Toolkit, NextKeyCodesAndIdleHook) {
  Test_Machine m;
  // Static so that the hook, a lambda without captures, can reach it. It keeps its value between
  // runs of the test, hence the reset below.
  static int idle_calls;
  idle_calls = 0;
  m.Run_Body([&] {
    Set_Idle_Hook([] { ++idle_calls; });
    // The lock event is not a key: Next_Key passes over it and returns F1, and the lock state is
    // then in force. A key code has the scan code in the high byte and the character in the low
    // one, so 0x3B00 has no character and 0x1E61 gives 'a'.
    headless::Set_Script({{headless::Event::Locks, 1},
                          {headless::Event::Key, 0x3B00},       // F1
                          {headless::Event::Mouse, 133},
                          {headless::Event::Key, 0x1E61}});     // a
    EXPECT_EQ(Next_Key(), kF1);
    EXPECT_GE(idle_calls, 1);
    EXPECT_TRUE(Caps_Lock_On());
    EXPECT_FALSE(Num_Lock_On());
    EXPECT_EQ(Next_Key(), kMouseLeftButton);
    EXPECT_EQ(Next_Key(), 'a');
  });
}

TEST(Toolkit, FileTestsAndStrings) {
  Test_Machine m;
  m.Write_File("A.TXT", "a");
  m.Write_File("SECRET.SYS", "s");
  std::filesystem::create_directory(m.Path("SUB"));
  m.Run_Body([&] {
    // Hidden and system files are left out of a plain DOS search, so this file tests that
    // File_Exists asks for them as well.
    ASSERT_EQ(dos::Set_Attributes("SECRET.SYS", dos::kHidden | dos::kSystem), 0);
    EXPECT_TRUE(File_Exists("A.TXT"));
    EXPECT_TRUE(File_Exists("a.txt"));
    EXPECT_TRUE(File_Exists("SECRET.SYS"));
    EXPECT_TRUE(File_Exists("SUB"));
    EXPECT_FALSE(File_Exists("B.TXT"));
    EXPECT_FALSE(File_Exists(""));
  });
  EXPECT_EQ(File_Extension("COMMAND.COM"), "COM");
  EXPECT_EQ(File_Extension("GO"), "");
  // The dot belongs to the directory part, so the file itself has no extension.
  EXPECT_EQ(File_Extension("DIR.X\\FILE"), "");
  EXPECT_EQ(File_Extension("A.B.C"), "C");

  // Mode L strips the left end, R the right, B both ends, and A every occurrence, inner ones
  // included.
  struct Case { const char* in; char mode; const char* out; };
  const Case cases[] = {{"  ab c  ", 'L', "ab c  "}, {"  ab c  ", 'R', "  ab c"},
                        {"  ab c  ", 'B', "ab c"},   {"  ab c  ", 'A', "abc"},
                        {"    ", 'B', ""},          {"0012", 'L', "12"}};
  // The character to strip follows from the input: '0' for the text that starts with a zero,
  // otherwise a space.
  for (const Case& c : cases) EXPECT_EQ(Strip_Char(c.in, c.mode, c.in[0] == '0' ? '0' : ' '), c.out);
}

TEST(Toolkit, PickFileBrowsesWithoutMovingTheCurrentDirectory) {
  Test_Machine m;
  m.Write_File("A.TXT", "a");
  m.Write_File("B.DAT", "b");
  std::filesystem::create_directory(m.Path("SUB"));
  m.Write_File("SUB/INNER.TXT", "i");
  m.Run_Body([&] {
    const std::uint8_t drive = dos::Current_Drive();
    std::string dir_before;
    // Drive 0 means the current drive in this DOS call.
    dos::Get_Current_Directory(0, dir_before);
    Fill_Pattern();
    const Snapshot before = Take_Snapshot();

    // The list starts with the directory; Enter goes into it, End picks its last file.
    Push_Codes({kEnter, kEnd, kEnter});
    // A file picked outside the current directory comes back with its full path, so the caller can
    // open it although the current directory has not moved.
    EXPECT_EQ(Pick_File("", "*.TXT", ""), "C:\\SUB\\INNER.TXT");
    std::string dir_after;
    dos::Get_Current_Directory(0, dir_after);
    EXPECT_EQ(dir_after, dir_before);
    EXPECT_EQ(dos::Current_Drive(), drive);
    EXPECT_EQ(Take_Snapshot(), before);

    // The mask hides B.DAT but not the directory, so one step right from SUB lands on A.TXT.
    Push_Codes({kRight, kEnter});                // in the current directory: the bare name
    EXPECT_EQ(Pick_File("", "*.TXT", "Choose"), "A.TXT");
    Push_Codes({kDown, kEsc});
    EXPECT_EQ(Pick_File("", "*.*", ""), "");
    EXPECT_EQ(Windows_Open(), 0);
  });
}

// A picker as wide as the screen leaves no character of the screen under it
// showing beside it: its shadow covers column 1 and the window column 80.
TEST(Toolkit, WidePickerCoversItsRowsWhole) {
  for (const bool details : {false, true}) {
    SCOPED_TRACE(details ? "details" : "names");
    Test_Machine m;
    m.Write_File("A.TXT", "a");
    m.Run_Body([&] {
      Fill_Pattern();
      Pick_Settings() = {1, 5, 10, details};
      // No keys are queued, so the picker draws itself and then throws while waiting for input.
      // That leaves its window on the screen for the checks below.
      EXPECT_THROW(Pick_File("", "*.*", ""), headless::Out_Of_Keys);
      for (int row = 2; row <= 12; ++row)
        for (int column : {1, 79, 80}) {
          SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
          // Repeats the formula of Fill_Pattern, so the two must change together. At column 1, row
          // 2 the pattern holds '!' + 9, which is '*'.
          EXPECT_NE(headless::Char_At(column, row), static_cast<Byte>('!' + (column * 7 + row) % 90));
        }
    });
  }
}

// The pointer is absolute: a click takes the name under it, a move goes to
// it, and the mouse on no name, or beside the screen, does nothing.
TEST(Toolkit, PickFileTakesTheNameUnderThePointer) {
  using host::kMouseLeft, host::kMouseRight, host::kMouseMoved;
  Test_Machine m;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"}) m.Write_File(name, "x");
  m.Run_Body([&] {
    // Four names a row, 15 cells each, from column 10 (inside the frame of
    // a list 62 wide, centred) and row 4 (under the frame's top at row 3).
    Push_Codes({Pointer_At(kMouseLeft, 10 + 15 * 2 + 3, 4)});
    EXPECT_EQ(Pick_File("", "*.TXT", ""), "C.TXT");
    // The first move touches no name. The second is at column 39, the last of the second cell, in
    // the second row: 4 + 1 = index 5, the sixth name.
    Push_Codes({Pointer_At(kMouseMoved, 1, 1), Pointer_At(kMouseMoved, 10 + 15 + 14, 5), kEnter});
    EXPECT_EQ(Pick_File("", "*.TXT", ""), "F.TXT");
    // Row 5 holds only two names, so its fourth cell is empty; the other three clicks lie beside
    // the screen or left of the list. B.TXT, selected by the first argument, must still be current
    // when Enter comes.
    Push_Codes({Pointer_At(kMouseLeft, 10 + 15 * 3 + 3, 5), Pointer_At(kMouseLeft, 100, 4),
                Pointer_At(kMouseRight, 90, 4), Pointer_At(kMouseLeft, 5, 4), kEnter});
    EXPECT_EQ(Pick_File("B.TXT", "*.TXT", ""), "B.TXT");
    // On the screen the right button cancels like Esc, unlike the one at column 90 above.
    Push_Codes({Pointer_At(kMouseRight, 40, 2)});
    EXPECT_EQ(Pick_File("", "*.TXT", ""), "");
  });
}

}  // namespace
