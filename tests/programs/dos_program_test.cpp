// Real DOS programs through the launcher, in the headless DOS emulator: the
// demo's DOSINFO.COM on a mapped drive gets its tail, directory and DOS
// version, its output reaches the screen and its exit code the caller; an
// MZ .EXE runs there too, a script named .COM stays a host program, and the
// emulator's absence or DOSRUNNER= fails the run with its DOS error. Every
// run of the emulator has a time limit; without dosbox those runs skip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/console.h"
#include "machine/dos.h"
#include "programs/launch/launcher.h"
#include "programs/launch/run_entry.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDosInfo = fs::path(TOLVANE_BUILD_DIR) / "disk" / "DOSINFO.COM";

bool Dosbox_Installed() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/games", "/bin"})
    if (access((std::string(dir) + "/dosbox").c_str(), X_OK) == 0) return true;
  return false;
}

// A tiny MZ executable: a 32-byte header, then MOV AX,4C05h and INT 21h.
std::string Exit_Five_Exe() {
  std::string exe(32, '\0');
  auto word = [&](int at, int v) { exe[at] = char(v & 0xFF); exe[at + 1] = char(v >> 8); };
  exe[0] = 'M'; exe[1] = 'Z';
  word(2, 37);       // bytes in the last page
  word(4, 1);        // pages
  word(8, 2);        // header paragraphs
  word(10, 0x20);    // minimum extra paragraphs, room for the stack
  word(12, 0xFFFF);  // maximum
  word(14, 0x10);    // SS, above the code
  word(16, 0x100);   // SP
  word(24, 0x1C);    // relocation table offset (no entries)
  return exe + "\xB8\x05\x4C\xCD\x21";
}

std::string Screen_Text() {
  std::string s;
  for (int row = 1; row <= 25; ++row) s += headless::Screen_Row(row) + "\n";
  return s;
}

// A machine with the demo program in D:\SUB and the emulator behind a time
// limit, so that a run that does not end cannot hang the test. TMPDIR points
// into the test's folder, where the emulator's run folder must not stay.
struct Dos_Machine {
  Test_Machine m;
  fs::path temp;
  explicit Dos_Machine(std::vector<std::string> env = {}, bool with_runner = true) : m(env, false) {
    fs::create_directories(m.dir / "d" / "SUB");
    temp = m.dir / "tmp";
    fs::create_directories(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    if (fs::exists(kDosInfo)) fs::copy_file(kDosInfo, m.dir / "d" / "SUB" / "DOSINFO.COM");
    m.Write_File("d/SUB/EXIT5.EXE", Exit_Five_Exe());
    m.Write_File("RUNNER.SH", "#!/bin/sh\nexec timeout -k 5 60 dosbox \"$@\"\n");
    fs::permissions(m.Path("RUNNER.SH"), fs::perms::owner_all);
    if (with_runner) m.config.dos_runner = m.Path("RUNNER.SH").string();
    m.config.drives[3].mapped = true;
    m.config.drives[3].root = (m.dir / "d").string();
    m.Boot();
  }
  ~Dos_Machine() { unsetenv("TMPDIR"); }
  bool Run_Folder_Left() const { return !fs::is_empty(temp); }
};

TEST(Dos_Program, RunsInTheEmulatorWithTailDirectoryVersionAndExitCode) {
  if (!Dosbox_Installed()) GTEST_SKIP() << "dosbox is not installed";
  if (!fs::exists(kDosInfo)) GTEST_SKIP() << "DOSINFO.COM is not built (no nasm)";
  Dos_Machine dm({"DOSVER=6.22"});
  // The user's own configuration (HOME is the test's folder) stays unread.
  fs::create_directories(dm.m.dir / ".dosbox");
  dm.m.Write_File(".dosbox/dosbox-0.74-3.conf",
                  "[autoexec]\nmount u \"" + dm.m.dir.string() + "\"\necho read > u:\\USERCONF.TXT\n");
  std::int16_t result = -99;
  std::uint8_t code = 0;
  dm.m.Run_Body([&] {
    Launcher_Init();
    ASSERT_EQ(dos::Change_Directory("D:\\SUB"), 0);
    dos::Select_Drive(3);
    con::Clr_Scr();
    result = Run_Swapped("DOSINFO.COM  42 x%y \"a>b\"", false, nullptr, "KWZ.$$$");
    code = dos::Child_Return_Code();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(code, 42);
  const std::string screen = Screen_Text();
  EXPECT_NE(screen.find("DOS version 6.22"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Command tail: [  42 x%y \"a>b\"]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Current directory: D:\\SUB"), std::string::npos) << screen;
  EXPECT_FALSE(dm.Run_Folder_Left());
  EXPECT_FALSE(dm.m.Exists("USERCONF.TXT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dm.m.dir / ".dosbox"), fs::directory_iterator()), 1);
}

TEST(Dos_Program, AnMzExeRunsThereAndAScriptNamedComOnTheHost) {
  if (!Dosbox_Installed()) GTEST_SKIP() << "dosbox is not installed";
  Dos_Machine dm;
  dm.m.Write_File("d/SUB/HOST.COM", "#!/bin/sh\nexit 9\n");
  fs::permissions(dm.m.dir / "d" / "SUB" / "HOST.COM", fs::perms::owner_all);
  dm.m.Run_Body([&] {
    Launcher_Init();
    EXPECT_EQ(Run_Swapped("D:\\SUB\\EXIT5.EXE", false, nullptr, "KWZ.$$$"), 0);
    EXPECT_EQ(dos::Child_Return_Code(), 5);
    EXPECT_EQ(Run_Swapped("D:\\SUB\\HOST.COM", false, nullptr, "KWZ.$$$"), 0);
    EXPECT_EQ(dos::Child_Return_Code(), 9);
  });
}

TEST(Dos_Program, NoEmulatorFailsWithItsDosError) {
  struct Case {
    const char* what;
    const char* runner;
    int error;
  };
  const Case cases[] = {
      {"DOSRUNNER empty", "", 11},
      {"DOSRUNNER naming nothing", "/nonexistent/dosbox", 2},
      {"a name not on PATH", "no-such-dos-emulator", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dos_Machine dm({std::string("DOSRUNNER=") + c.runner}, false);
    dm.m.Run_Body([&] {
      Launcher_Init();
      EXPECT_EQ(Run_Swapped("D:\\SUB\\EXIT5.EXE", false, nullptr, "KWZ.$$$"), c.error);
    });
    EXPECT_FALSE(dm.Run_Folder_Left());
  }
}

// An interpreter that is itself a DOS program, with no emulator to run it:
// the entry's run fails and the report says so.
TEST(Dos_Program, MissingEmulatorIsReportedAsDosError2) {
  Dos_Machine dm({"COMSPEC=D:\\SUB\\EXIT5.EXE", "DOSRUNNER=/nonexistent/dosbox"}, false);
  dm.m.Run_Body([&] {
    Launcher_Init();
    Clear_Table();
    Menu_Table& t = Table();
    t.mode[0] = "R";
    t.drive[0] = "D";
    t.path[0] = "SUB";
    t.command1[0] = "EXIT5.EXE";
    Launch_Strings s;
    Program_Path(1, s);
    Run_Entry(1, s);
  });
  EXPECT_NE(Screen_Text().find("DOS Error 2"), std::string::npos) << Screen_Text();
}

}  // namespace
