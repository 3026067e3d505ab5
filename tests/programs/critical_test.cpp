// The critical error handler: its windows, the answer keys, the screen
// restored, and a real write to a write-protected drive.
#include <gtest/gtest.h>

#include <string>

#include "programs/critical/critical.h"
#include "support/headless.h"
#include "support/machine_fixture.h"
#include "support/screen_snapshot.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace {

// What the handler passed on: the previous INT 24h handler records its call.
int previous_calls = 0;
Regs previous_regs;
void Previous_Handler(Regs& r) {
  ++previous_calls;
  previous_regs = r;
  r.set_al(3);
}

// Registers of a disk error on drive `drive` (0 = A).
Regs Disk_Error(std::uint8_t code, std::uint8_t drive) {
  Regs r;
  r.ax = std::uint16_t(0x1A00 | drive);  // bit 7 of AH clear: a disk error
  r.di = std::uint16_t(0x4400 | code);   // only the low byte is the code
  return r;
}

// Registers of a device error; the device header is built on the heap.
Regs Device_Error(std::uint8_t code, const char (&name)[9], bool character_device) {
  std::uint32_t header = rt::Get_Mem(18);
  for (int i = 0; i < 18; ++i) mem::Poke_Byte(header + i, 0);
  mem::Poke_Word(header + 4, character_device ? 0x8000 : 0x0000);
  for (int i = 0; i < 8; ++i) mem::Poke_Byte(header + 0x0A + i, std::uint8_t(name[i]));
  Regs r;
  r.ax = 0x8000;  // bit 7 of AH set
  r.di = code;
  r.si = std::uint16_t(header & 0x0F);
  r.bp = std::uint16_t(header >> 4);
  return r;
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Text of the window's line on `row`, inside the frame (columns 16 to 64).
std::string Window_Line(int row) { return Trim(headless::Screen_Row(row).substr(15, 49)); }

struct Window_Case {
  const char* what;
  Regs (*regs)();
  const char* lines[4];
};

const Window_Case kWindows[] = {
    {"write-protected A:", [] { return Disk_Error(0, 0); },
     {"Disk in drive A: is write protected", "Remove the write protect tab to continue.",
      "Hit 'A' or CTRL BREAK to abort operation", "or the SPACE BAR to try again."}},
    {"drive B: not ready", [] { return Disk_Error(2, 1); },
     {"Drive B: is not ready.", "Check the disk and close the door.",
      "Hit 'A' or CTRL BREAK to abort operation", "or the SPACE BAR to try again."}},
    {"printer PRN not ready", [] { return Device_Error(2, "PRN     ", true); },
     {"Printer is not ready.  Check device PRN", "Hit 'A' or CTRL BREAK to abort operation",
      "or the SPACE BAR to try again.", ""}},
    {"LPT1 out of paper", [] { return Device_Error(9, "LPT1    ", true); },
     {"Printer (LPT1) is out of paper.", "Hit 'A' or CTRL BREAK to abort operation",
      "or the SPACE BAR to try again.", ""}},
    {"block device: no name, not a drive", [] { return Device_Error(2, "XXXXXXXX", false); },
     {"Printer is not ready.  Check device", "Hit 'A' or CTRL BREAK to abort operation",
      "or the SPACE BAR to try again.", ""}},
    {"sector not found on C:", [] { return Disk_Error(8, 2); },
     {"Error with disk drive C:", "Problem is Sector not found",
      "Hit 'A' or CTRL BREAK to abort operation", "or the SPACE BAR to try again."}},
    {"write fault on PRN", [] { return Device_Error(10, "PRN     ", true); },
     {"Check the printer. (PRN)", "Problem is Write fault",
      "Hit 'A' or CTRL BREAK to abort operation", "or the SPACE BAR to try again."}},
    {"code beyond the table", [] { return Disk_Error(15, 0); },
     {"Error with disk drive A:", "Hit 'A' or CTRL BREAK to abort operation",
      "or the SPACE BAR to try again.", ""}},
};

TEST(Critical, WindowNamesTheProblem) {
  for (const Window_Case& c : kWindows) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Install_Critical_Handler();
      Regs r = c.regs();
      // No key to answer: the window is still up when the key read fails.
      EXPECT_THROW(Critical_Error_Handler(r), headless::Out_Of_Keys);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Window_Line(7 + i), c.lines[i]) << "row " << 7 + i;
      // The frame from column 15, row 5 to column 65, row 15; lines yellow on black.
      EXPECT_EQ(headless::Attribute_At(15, 5), 0x70);
      EXPECT_EQ(headless::Attribute_At(65, 15), 0x70);
      EXPECT_EQ(headless::Attribute_At(40, 7), 0x0E);
    });
  }
}

TEST(Critical, TrailingBlankAfterWriteProtected) {
  Test_Machine m;
  m.Run_Body([&] {
    Install_Critical_Handler();
    Regs r = Disk_Error(0, 0);
    EXPECT_THROW(Critical_Error_Handler(r), headless::Out_Of_Keys);
    const std::string text = "Disk in drive A: is write protected ";
    const std::string row = headless::Screen_Row(7);
    // Centred between 15 and 65 with its trailing blank counted.
    const int column = 15 + (65 - 15 + 1 - int(text.size())) / 2;
    EXPECT_EQ(row.substr(column - 1, text.size()), text);
  });
}

TEST(Critical, KeysAbortOrRetry) {
  struct Key_Case {
    const char* what;
    std::uint16_t word;
    bool retry;
  };
  const Key_Case keys[] = {
      {"a", 0x1E61, false}, {"A", 0x1E41, false}, {"q", 0x1071, false},   {"Q", 0x1051, false},
      {"Esc", 0x011B, false}, {"Ctrl-C", 0x2E03, false}, {"Ctrl-Break", 0x0000, false},
      {"Space", 0x3920, true}, {"Enter", 0x1C0D, true},
      {"R", 0x1352, true},  {"F1", 0x3B00, true},
  };
  for (const Key_Case& k : keys) {
    SCOPED_TRACE(k.what);
    Test_Machine m;
    m.Run_Body([&] {
      dos::Set_Vector(0x24, ivt::Entry_Point(Previous_Handler));
      Install_Critical_Handler();
      previous_calls = 0;
      m.Key(k.word);
      Regs r = Disk_Error(0, 0);
      const Regs given = r;
      ivt::Interrupt(0x24, r);
      if (k.retry) {
        EXPECT_EQ(r.al(), 1);
        EXPECT_EQ(previous_calls, 0);
      } else {
        // Passed on with every register as DOS gave it.
        ASSERT_EQ(previous_calls, 1);
        EXPECT_EQ(previous_regs.ax, given.ax);
        EXPECT_EQ(previous_regs.di, given.di);
        EXPECT_EQ(r.al(), 3);
      }
      EXPECT_EQ(headless::Keys_Left(), 0u) << "an extended key's second code is read too";
      EXPECT_EQ(Windows_Open(), 0);
    });
  }
}

// A key already waiting when the error comes does not answer the window.
TEST(Critical, KeysTypedBeforeAreDiscarded) {
  Test_Machine m;
  m.Run_Body([&] {
    Install_Critical_Handler();
    m.Keys("a ");
    while (!bios::Key_Available()) {
    }  // the 'a' is in the keyboard buffer before the error
    Regs r = Disk_Error(2, 0);
    Critical_Error_Handler(r);
    EXPECT_EQ(r.al(), 1) << "the blank typed at the window retries";
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
}

// While the window waits, Ctrl-Break is a key, not the end of the program;
// the switch is as it was afterwards.
TEST(Critical, CtrlBreakSwitchKept) {
  Test_Machine m;
  const int code = m.Run_Body([&] {
    Install_Critical_Handler();
    con::Set_Check_Break(true);
    m.Key(0x0000);
    bool retry = false;
    Critical_Error_Routine(retry, 0, Str<8>("A:"));
    EXPECT_FALSE(retry);
    EXPECT_TRUE(con::Check_Break());
  });
  EXPECT_EQ(code, 0) << "Ctrl-Break at the window ended the program";
}

TEST(Critical, ScreenAndCursorComeBack) {
  Test_Machine m;
  m.Run_Body([&] {
    Install_Critical_Handler();
    Fill_Area(1, 1, 80, 25, 2, 1, 'x');
    Put_Text(20, 9, 15, 4, "under the window");
    Place_Cursor(33, 12);
    const Snapshot before = Take_Snapshot();
    m.Key(0x3920);
    Regs r = Disk_Error(2, 0);
    Critical_Error_Handler(r);
    EXPECT_EQ(Take_Snapshot(), before);
    EXPECT_EQ(Cursor_Column(), 33);
    EXPECT_EQ(Cursor_Row(), 12);
  });
}

// The exit chain puts the vector found at installation back: a procedure
// added before the handler runs after its removal.
mem::Far_Ptr vector_found, vector_at_end;
void Look_At_Vector() { vector_at_end = dos::Get_Vector(0x24); }

TEST(Critical, RemovedOnTheExitChain) {
  Test_Machine m;
  mem::Far_Ptr during{};
  m.Run_Body([&] {
    rt::Add_Exit_Proc(Look_At_Vector);
    vector_found = dos::Get_Vector(0x24);
    Install_Critical_Handler();
    during = dos::Get_Vector(0x24);
  });
  EXPECT_NE(during, vector_found);
  EXPECT_EQ(vector_at_end, vector_found);
}

// A file created on a write-protected drive: the window comes once for each
// try; Space retries, 'A' gives the run-time error 150.
TEST(Critical, WriteProtectedDriveRetriedThenAborted) {
  Test_Machine m;
  std::filesystem::create_directory(m.dir / "floppy");
  m.config.drives[0].mapped = true;
  m.config.drives[0].root = (m.dir / "floppy").string();
  m.config.drives[0].read_only = true;
  m.Boot();
  m.Keys(" A");
  m.Run_Body_Ending(150, [&] {
    Install_Critical_Handler();
    rt::File f;
    rt::Assign(f, "A:NEW.DAT");
    rt::Rewrite(f, 1);
  });
  EXPECT_EQ(headless::Keys_Left(), 0u);
  EXPECT_FALSE(std::filesystem::exists(m.dir / "floppy" / "NEW.DAT"));
}

}  // namespace
