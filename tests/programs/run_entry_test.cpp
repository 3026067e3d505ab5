// Running menu entries: the mode, the directory changes and their failures,
// the batch test, CHOICES.BAT byte for byte and the run reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs/launch/run_entry.h"
#include "support/machine_fixture.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"

namespace {

// Runs menu entries with the launcher replaced by a recorder, so that nothing is started and each
// command is kept with the directory it would have run in. Run_First puts one entry in an empty
// table, installs Fake_Launcher and calls Program_Path and then Run_Entry on the same
// Launch_Strings. A resident entry shows in calls, a batch entry in CHOICES.BAT and Loop().batch.
// The recorder's variables outlive a test: SetUp resets them, and tests that record several
// entries clear calls in between.
struct Call {
  std::string command;
  bool interpreter;
  Notifier notifier;
  std::string swap_name;
  std::string directory;  // current drive and directory when the launcher ran
};
std::vector<Call> calls;
std::int16_t fake_result = 0;

std::string Current_Directory() {
  std::string dir;
  dos::Get_Current_Directory(0, dir);
  return std::string{char('A' + dos::Current_Drive()), ':', '\\'} + dir;
}

std::int16_t Fake_Launcher(std::string_view command, bool interpreter, Notifier notifier, std::string_view swap) {
  // The directory has to be read during the call, because Run_Entry goes back to the starting one
  // before it returns.
  calls.push_back({std::string(command), interpreter, notifier, std::string(swap), Current_Directory()});
  return fake_result;
}

struct Entry {
  const char* mode;
  const char* drive;
  const char* path;
  const char* command1;
  const char* parameters;
  const char* command2;
  const char* command3;
};

void Set_Entry(int k, const Entry& e) {
  Menu_Table& t = Table();
  const int i = k - 1;
  t.mode[i] = e.mode;
  t.drive[i] = e.drive;
  t.path[i] = e.path;
  t.command1[i] = e.command1;
  t.parameters[i] = e.parameters;
  t.command2[i] = e.command2;
  t.command3[i] = e.command3;
}

// Runs entry 1 as the main loop would, with the launcher slot faked.
void Run_First(const Entry& e) {
  Clear_Table();
  Set_Entry(1, e);
  Launcher_Init();
  // The fake goes in after Launcher_Init, so that nothing put in the slot there can replace it.
  Launcher_Slot() = Fake_Launcher;
  Launch_Strings s;
  Program_Path(1, s);
  Run_Entry(1, s);
}

class Run_Entry_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    fake_result = 0;
    // Index 0 is A:. The drives and their folders are set up before Boot starts the machine over
    // them.
    m.config.drives[3].mapped = true;  // D:
    m.config.drives[3].root = (m.dir / "d").string();
    std::filesystem::create_directories(m.dir / "d" / "WP");
    std::filesystem::create_directories(m.dir / "d" / "OTHER");
    std::filesystem::create_directories(m.dir / "MENU");
    m.Boot();
  }
  Test_Machine m{{}, false};
};

TEST_F(Run_Entry_Test, ResidentRunsEachCommandInTheEntryDirectoryAndComesBack) {
  struct Case {
    const char* name;
    Entry entry;
    std::vector<std::string> commands;
    bool clear_notifier;
  };
  // Only upper-case .BAT is taken as a batch file: it loses its parameters and the other two
  // commands. A program gets a blank before its parameters even when they are empty, and an empty
  // command is passed over.
  const Case cases[] = {
      {"program", {"R", "D", "WP", "WP.EXE", "/X", "SPELL", "DIR"}, {"D:\\WP\\WP.EXE /X", "SPELL", "DIR"}, true},
      {"empty parameters keep the blank", {"R", "D", "WP", "WP.EXE", "", "", ""}, {"D:\\WP\\WP.EXE "}, true},
      {"batch runs alone", {"R", "D", "WP", "SETUP.BAT", "/Q", "DIR", "VER"}, {"D:\\WP\\SETUP.BAT"}, false},
      {"lower-case bat is a program", {"R", "D", "WP", "setup.bat", "/Q", "DIR", ""}, {"D:\\WP\\setup.bat /Q", "DIR"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    m.Run_Body([&] {
      ASSERT_EQ(dos::Change_Directory("C:\\MENU"), 0);
      Run_First(c.entry);
      EXPECT_EQ(Current_Directory(), "C:\\MENU");
      EXPECT_FALSE(Loop().batch);
    });
    ASSERT_EQ(calls.size(), c.commands.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].command, c.commands[i]);
      EXPECT_TRUE(calls[i].interpreter);
      EXPECT_EQ(calls[i].swap_name, "KWZ.$$$");
      EXPECT_EQ(calls[i].directory, "D:\\WP");
      // A program's commands each start on a cleared screen; a batch file's
      // screen stays as the batch left it.
      ASSERT_NE(calls[i].notifier, nullptr);
      m.Run_Body([&] {
        // The mark stands where a cleared screen would be blank; only the batch file's notifier
        // leaves it there.
        con::Go_To_XY(1, 1);
        con::Write("MARK");
        calls[i].notifier(3, 0);
        EXPECT_EQ(headless::Screen_Row(1).substr(0, 4) != "MARK", c.clear_notifier);
      });
    }
    EXPECT_FALSE(m.Exists("CHOICES.BAT"));
  }
}

TEST_F(Run_Entry_Test, RootPathOnlySelectsTheDriveAndEmptyPathOrOtherModesRunNothing) {
  m.Run_Body([&] {
    // DOS keeps a current directory for each drive. A root path only selects D:, so the launcher
    // finds OTHER there and not the root.
    ASSERT_EQ(dos::Change_Directory("D:\\OTHER"), 0);
    ASSERT_EQ(dos::Change_Directory("C:\\MENU"), 0);
    Run_First({"R", "D", "\\", "WP.EXE", "", "", ""});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "D:\\WP.EXE ");
    EXPECT_EQ(calls[0].directory, "D:\\OTHER");  // D's own current directory, untouched
    EXPECT_EQ(Current_Directory(), "C:\\MENU");

    // An empty path stops even mode R, and the mode letter must be upper case: r and b do as
    // little as X.
    for (const Entry& e : {Entry{"R", "D", "", "WP.EXE", "", "", ""}, Entry{"r", "D", "WP", "WP.EXE", "", "", ""},
                           Entry{"X", "D", "WP", "WP.EXE", "", "", ""}, Entry{"b", "D", "WP", "WP.EXE", "", "", ""}}) {
      calls.clear();
      Run_First(e);
      EXPECT_TRUE(calls.empty()) << e.mode << " [" << e.path << "]";
      EXPECT_EQ(Current_Directory(), "C:\\MENU");
      EXPECT_FALSE(Loop().batch);
    }
  });
  EXPECT_FALSE(m.Exists("MENU/CHOICES.BAT"));
}

TEST_F(Run_Entry_Test, MissingDriveOrDirectoryEndsWithTheRuntimeError) {
  struct Case {
    Entry entry;
    int code;
  } const cases[] = {
      {{"R", "Q", "WP", "WP.EXE", "", "", ""}, 15},
      {{"R", "Q", "\\", "WP.EXE", "", "", ""}, 15},
      {{"R", "D", "NOWHERE", "WP.EXE", "", "", ""}, 3},
  };
  for (const Case& c : cases) {
    calls.clear();
    SCOPED_TRACE(std::string(c.entry.drive) + ":" + c.entry.path);
    // The error comes before the launcher is reached: 15 for drive Q:, which is not mapped, 3 for
    // a directory that D: does not have.
    m.Run_Body_Ending(c.code, [&] { Run_First(c.entry); });
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(rt::Error_Report().find("Runtime error " + std::to_string(c.code) + " at "), std::string::npos);
  }
}

TEST_F(Run_Entry_Test, ChoicesBatHoldsTheEightLinesByteForByte) {
  m.config.drives[7].mapped = true;  // H:
  m.config.drives[7].root = (m.dir / "h").string();
  std::filesystem::create_directories(m.dir / "h" / "SUB");
  m.Boot();
  struct Case {
    const char* tolvane_dir;
    const char* file;  // host path of CHOICES.BAT
    Entry entry;
    // Eight lines: entry drive, CD, first command with parameters, second command, drive and
    // directory to return to, third command, and 1Ah. An empty command leaves its line empty, so
    // the count holds; an empty path gives a CD to the root, though a resident entry with one runs
    // nothing.
    std::string bytes;
  } const cases[] = {
      {"C:\\MENU", "MENU/CHOICES.BAT", {"B", "D", "WP", "WP.EXE", "/X", "", "DIR"},
       "D:\r\nCD\\WP\r\nWP.EXE /X\r\n\r\nC:\r\nCD\\MENU\r\nDIR\r\n\x1A\r\n"},
      {"C:\\", "CHOICES.BAT", {"B", "D", "\\", "WP.EXE", "", "SPELL", ""},
       "D:\r\nCD\\\r\nWP.EXE \r\nSPELL\r\nC:\r\nCD\\\r\n\r\n\x1A\r\n"},
      {"H:\\SUB", "h/SUB/CHOICES.BAT", {"B", "C", "", "X.COM", "A B", "", "GO"},
       "C:\r\nCD\\\r\nX.COM A B\r\n\r\nH:\r\nCD\\SUB\r\nGO\r\n\x1A\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolvane_dir);
    m.Run_Body([&] {
      const std::string dir = c.tolvane_dir;
      // Changing the directory does not change the drive, so H: has to be selected as drive 7 as
      // well.
      dos::Select_Drive(std::uint8_t(dir[0] - 'A'));
      ASSERT_EQ(dos::Change_Directory(dir), 0);
      Run_First(c.entry);
      EXPECT_TRUE(Loop().batch);
      EXPECT_TRUE(calls.empty());
    });
    EXPECT_EQ(m.Read_File(c.file), c.bytes);
  }
}

TEST_F(Run_Entry_Test, EmptyChoicesReplacesAnOldBatchFile) {
  m.Write_File("CHOICES.BAT", "D:\r\nCD\\WP\r\nWP.EXE \r\n");
  EXPECT_EQ(m.Run_Body([] { Write_Empty_Choices(); }), 0);
  ASSERT_TRUE(m.Exists("CHOICES.BAT"));
  EXPECT_EQ(m.Read_File("CHOICES.BAT"), "");
}

TEST_F(Run_Entry_Test, ChoicesOnAFullDiskKeepsTheOldFileAndReportsTheError) {
  const std::string old = "OLD\r\n";
  m.Write_File("CHOICES.BAT", old);
  // A disk with room for less than the new file.
  m.config.drives[2].free_bytes = 20;
  m.Boot();
  // The first three lines alone need 4 + 7 + 11 = 22 bytes, more than the 20 that are free.
  m.Run_Body_Ending(101, [] { Run_First({"B", "D", "WP", "WP.EXE", "/X", "", ""}); });
  EXPECT_NE(rt::Error_Report().find("Runtime error 101 "), std::string::npos);
  EXPECT_EQ(m.Read_File("CHOICES.BAT"), old);
}

TEST_F(Run_Entry_Test, ReportsAFailedRunOnOneLine) {
  struct Case {
    int code;
    std::string text;
  } const cases[] = {
      {-1, "Insufficient Memory to Store Free List"},
      {-5, "Unable to Open EMS or Allocate Swap File"},
      {2, "DOS Error 2"},
      {11, "DOS Error 11"},
  };
  for (const Case& c : cases) {
    m.Run_Body([&] {
      con::Clr_Scr();
      Report_Run_Result(0);
      EXPECT_EQ(con::Where_Y(), 1);
      Report_Run_Result(c.code);
      EXPECT_EQ(con::Where_X(), 1);  // CR LF after the text
      EXPECT_EQ(con::Where_Y(), 2);
    });
    // The blank after the text shows that it ends there: DOS Error 21 would not pass for DOS Error
    // 2.
    EXPECT_EQ(m.Row(1).substr(0, c.text.size() + 1), c.text + " ");
  }
}

}  // namespace
