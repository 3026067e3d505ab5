// The DOS shell (F4) and the single command (F7): what reaches the
// launcher, the key-wait prompt, the directory made current again, reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.h"
#include "programs/launch/dos_shell.h"
#include "programs/launch/run_entry.h"
#include "support/machine_fixture.h"
#include "machine/dos.h"
#include "programs/shell/main_loop.h"

namespace {

struct Launch {
  std::string command;
  bool interpreter;
  Notifier notifier;
  std::string swap_name;
};
std::vector<Launch> launched;
std::int16_t fake_result = 0;

// Stands for the swapping launcher; like a shell the user moves about in,
// it leaves another drive and directory current.
std::int16_t Wandering_Launcher(std::string_view command, bool interpreter, Notifier notifier,
                                std::string_view swap_name) {
  launched.push_back({std::string(command), interpreter, notifier, std::string(swap_name)});
  if (notifier) notifier(0, 0);
  dos::Change_Directory("\\");
  dos::Select_Drive(3);  // D:
  if (notifier && (!command.empty() || fake_result != 0)) notifier(2, 0);
  if (notifier) notifier(3, 0);
  return fake_result;
}

std::string Current_Directory() {
  std::string dir;
  dos::Get_Current_Directory(0, dir);
  return std::string(1, char('A' + dos::Current_Drive())) + ":\\" + dir;
}

struct Shell_Machine : Test_Machine {
  Shell_Machine() : Test_Machine({}, false) {
    std::filesystem::create_directories(dir / "MENU");
    std::filesystem::create_directories(dir / "d");
    config.drives[3].mapped = true;
    config.drives[3].root = (dir / "d").string();
    Boot();
  }
};

TEST(DosShell, SingleCommandOfFortyCharacters) {
  Shell_Machine m;
  const std::string command = "ECHO 12345678901234567890123456789012345";
  ASSERT_EQ(command.size(), 40u);
  m.Run_Body([&] {
    ASSERT_EQ(dos::Change_Directory("C:\\MENU"), 0);
    Launcher_Slot() = Wandering_Launcher;
    launched.clear();
    fake_result = 0;
    m.Keys(command + "\r" + "k");
    Single_Command();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].command, command);
    EXPECT_TRUE(launched[0].interpreter);
    EXPECT_EQ(launched[0].swap_name, "KWZ.$$$");
    EXPECT_EQ(Current_Directory(), "C:\\MENU");
    // The prompt under the output, and the one key it waited for.
    EXPECT_EQ(headless::Screen_Row(1).substr(0, 35), "Press any key to return to TOLVANE ");
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
}

TEST(DosShell, EscGivesInteractiveShellWithoutPrompt) {
  Shell_Machine m;
  m.Run_Body([&] {
    Launcher_Slot() = Wandering_Launcher;
    launched.clear();
    fake_result = 0;
    m.Keys("dir\x1b");
    Single_Command();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].command, "");
    EXPECT_EQ(headless::Screen_Row(1).find("Press any key"), std::string::npos);
    EXPECT_EQ(Current_Directory(), "C:\\");
  });
}

TEST(DosShell, ShellComesBackToTolvanesDirectory) {
  Shell_Machine m;
  m.Run_Body([&] {
    ASSERT_EQ(dos::Change_Directory("C:\\MENU"), 0);
    Launcher_Slot() = Wandering_Launcher;
    launched.clear();
    fake_result = 0;
    Put_Text(1, 3, 7, 0, "old screen");
    Dos_Shell();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].command, "");
    EXPECT_EQ(launched[0].notifier, &Clear_Screen_Notifier);
    EXPECT_EQ(Current_Directory(), "C:\\MENU");
    EXPECT_EQ(headless::Screen_Row(3).find("old screen"), std::string::npos);
  });
}

// A failed run is reported; under F7 after the key-wait prompt.
TEST(DosShell, FailedRunsReported) {
  Shell_Machine m;
  m.Run_Body([&] {
    Launcher_Slot() = Wandering_Launcher;
    fake_result = -5;
    m.Keys("ver\rk");
    Single_Command();
    EXPECT_EQ(headless::Screen_Row(1).substr(0, 35), "Press any key to return to TOLVANE ");
    EXPECT_EQ(headless::Screen_Row(2).substr(0, 40), "Unable to Open EMS or Allocate Swap File");
  });
}

// With the real launcher and no COMSPEC the interpreter cannot start.
TEST(DosShell, ShellWithoutComspec) {
  Test_Machine m({"COMSPEC="});
  m.Run_Body([&] {
    Launcher_Init();
    Dos_Shell();
    EXPECT_EQ(headless::Screen_Row(1).substr(0, 11), "DOS Error 2");
  });
}

// Through the real launcher and COMMAND: a command line of the full forty
// characters reaches the program whole, and neither it nor CD \ moves
// TOLVANE's directory.
TEST(DosShell, RealInterpreterGetsTheWholeLine) {
  const std::filesystem::path build = TOLVANE_BUILD_DIR;
  ASSERT_TRUE(std::filesystem::exists(build / "z" / "COMMAND.COM")) << "COMMAND is built with the whole build";
  Test_Machine m({}, false);
  std::filesystem::create_directories(m.dir / "MENU");
  std::filesystem::copy_file(build / "child" / "CHILD.EXE", m.dir / "MENU" / "CHILD.EXE");
  machine::Drive_Settings& z = m.config.drives[25];
  z.mapped = true;
  z.root = (build / "z").string();
  z.read_only = true;
  m.config.environment.push_back("CHILD_REPORT=" + (m.dir / "REPORT.TXT").string());
  m.Boot();
  const std::string command = "CHILD.EXE 1234567 abcdefgh ABCDEFGH 1234";
  ASSERT_EQ(command.size(), 40u);
  m.Run_Body([&] {
    ASSERT_EQ(dos::Change_Directory("C:\\MENU"), 0);
    Launcher_Init();
    m.Keys(command + "\r" + "k" + "CD \\\r" + "k");
    Single_Command();
    EXPECT_EQ(Current_Directory(), "C:\\MENU");
    Single_Command();
    EXPECT_EQ(Current_Directory(), "C:\\MENU");
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
  const std::string report = m.Read_File("REPORT.TXT");
  EXPECT_EQ(report.substr(0, report.find("cwd=")),
            "args=4\narg1=[1234567]\narg2=[abcdefgh]\narg3=[ABCDEFGH]\narg4=[1234]\n");
}

}  // namespace
