// DOS executables: telling them from host programs by content, and what the
// DOS emulator is given for a run (mounts, directories, the program line, the
// exit-code ladder, its own configuration) and what it is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_runner.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// A runner is a bare name or an absolute path; a relative path with a slash is refused. An empty
// value is accepted and stays empty, unlike an unset one, which gives "machine".
TEST(Dos_Runner_Setting, DefaultsToTheMachineAndTakesANameOrAnAbsolutePath) {
  struct Case {
    std::vector<std::string> env;
    bool ok;
    const char* runner;
  };
  const Case cases[] = {
      {{}, true, "machine"},
      {{"DOSRUNNER=dosbox"}, true, "dosbox"},
      {{"DOSRUNNER="}, true, ""},
      {{"DOSRUNNER=dosbox-x"}, true, "dosbox-x"},
      {{"DOSRUNNER=/opt/dos/dosbox"}, true, "/opt/dos/dosbox"},
      {{"DOSRUNNER=bin/dosbox"}, false, ""},
  };
  for (const Case& c : cases) {
    machine::Settings config;
    std::string error;
    EXPECT_EQ(machine::Parse_Settings(c.env, "/", config, error), c.ok);
    if (c.ok) EXPECT_EQ(config.dos_runner, c.runner);
    else EXPECT_EQ(error.rfind("DOSRUNNER: ", 0), 0u) << error;
  }
}

TEST(Dos_Executable, TellsDosProgramsFromHostOnesByContent) {
  Test_Machine m;
  struct Case {
    const char* name;
    std::string bytes;
    bool dos;
  };
  // MZ or ZM at the start makes a DOS program under any name. A .COM file has no signature, so it
  // counts as DOS, even when empty, unless it starts like an ELF file or a #! script. "\x7f"
  // stands apart from "ELF" because E would be read as a third hex digit.
  const Case cases[] = {
      {"PROG.EXE", std::string("MZ\x90\x00", 4), true},
      {"OLD.EXE", "ZM....", true},
      {"DATA.OVL", "MZ....", true},                       // by content, whatever the name
      {"TOOL.COM", std::string("\xB4\x4C\xCD\x21", 4), true},
      {"tool.com", "\xEB\x10", true},
      {"EMPTY.COM", "", true},
      {"HOST.COM", std::string("\x7f" "ELF\x02\x01", 6), false},
      {"SCRIPT.COM", "#!/bin/sh\nexit 0\n", false},
      {"SCRIPT.EXE", "echo hello\n", false},              // no MZ: a host program
      {"NOTES.TXT", "plain text", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.Write_File(c.name, c.bytes);
    EXPECT_EQ(dos::Is_Dos_Executable(m.Path(c.name).string()), c.dos);
  }
}

// Returns the first count lines with LF in place of CR LF, which keeps the expected text readable.
// Each line read must end in CR LF, since the step to the next one relies on finding it.
std::string Lines(const std::string& batch, std::size_t count) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < batch.size(); ++i) {
    const std::size_t end = batch.find("\r\n", at);
    out += batch.substr(at, end - at) + "\n";
    at = end + 2;
  }
  return out;
}

// A machine with one drive for each kind of mount the tests expect. The fixture is built unbooted,
// and the folders, drives and DOS version are set up before Boot at the end.
struct Runner_Machine {
  Test_Machine m{{}, false};
  Runner_Machine() {
    const std::string d = m.dir.string();
    for (const char* f : {"SUB", "a", "cd", "d/DATA", "e", "f", "z"}) fs::create_directories(m.dir / f);
    m.Write_File("SUB/DOSINFO.COM", "\xC3");
    // Maps drive n, counted from 0 for A:, and returns its settings so that the caller can set one
    // more field on the same line.
    auto map = [&](int n, const std::string& root) -> machine::Drive_Settings& {
      machine::Drive_Settings& c = m.config.drives[n];
      c.mapped = true;
      c.root = root;
      return c;
    };
    map(0, d + "/a").kind = machine::Drive_Kind::Floppy1440;
    // 368640 bytes are 360 KB, which the batch file passes on as -freesize 360. For the hard disk
    // F: below the same option counts in MB, so 10 << 20 becomes 10.
    m.config.drives[0].free_bytes = 368640;
    // A read-only drive is mounted as a CD-ROM, which programs in the emulator cannot write to.
    map(3, d + "/d").read_only = true;
    map(4, d + "/e").not_ready = true;
    map(5, d + "/f 100%").free_bytes = 10u << 20;
    map(24, d + "/cd");   // Y: taken, so the exchange drive is X:
    map(25, d + "/z");    // the emulator's Z: is its own
    fs::create_directories(m.dir / "f 100%");
    m.config.dos_major = 3;
    m.config.dos_minor = 30;
    m.Boot();
  }
};

TEST(Emulator_Files, GiveTheDriveMapDirectoriesProgramAndExitCodeLadder) {
  Runner_Machine r;
  for (const bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "with a display");
    dos::Emulator_Files f;
    r.m.Run_Body([&] {
      // CD on D: does not make it the current drive. The batch file has to restore D:'s directory
      // too and then return to C:, which is why C: is selected twice in the expected lines.
      ASSERT_EQ(dos::Change_Directory("D:\\DATA"), 0);
      ASSERT_EQ(dos::Change_Directory("C:\\SUB"), 0);
      ASSERT_EQ(dos::Make_Emulator_Files(2, r.m.Path("SUB/DOSINFO.COM").string(), " 5  100% \"a>b\"",
                                         "/tmp/io", headless, f), 0);
    });
    const std::string d = r.m.dir.string();
    EXPECT_EQ(f.io_drive, 'X');
    // E: is not ready and Z: belongs to the emulator, so neither is mounted. A % is doubled in
    // paths and in the program's tail, because a batch file would otherwise take it for a
    // variable. IF ERRORLEVEL n holds for n and everything above it, so the ladder must start at
    // 255: with 1 first, every other non-zero code would end up there.
    EXPECT_EQ(Lines(f.batch, 17),
              "@ECHO OFF\n"
              "VER SET 3 30\n"
              "MOUNT A \"" + d + "/a\" -t floppy -freesize 360 > NUL\n"
              "MOUNT C \"" + d + "\" > NUL\n"
              "MOUNT D \"" + d + "/d\" -t cdrom > NUL\n"
              "MOUNT F \"" + d + "/f 100%%\" -freesize 10 > NUL\n"
              "MOUNT Y \"" + d + "/cd\" > NUL\n"
              "C:\n"
              "CD \\SUB\n"
              "D:\n"
              "CD \\DATA\n"
              "C:\n"
              "IF NOT EXIST C:\\SUB\\DOSINFO.COM GOTO MISSING\n" +
              std::string(headless ? "> X:\\OUT.TXT " : "") + "C:\\SUB\\DOSINFO.COM 5  100%% \"a>b\"\n"
              "IF ERRORLEVEL 255 GOTO E255\n"
              "IF ERRORLEVEL 254 GOTO E254\n"
              "IF ERRORLEVEL 253 GOTO E253\n");
    // Each level leaves its number for the machine, the highest first.
    EXPECT_NE(f.batch.find("IF ERRORLEVEL 1 GOTO E1\r\nECHO 0 > X:\\CODE.TXT\r\nEXIT\r\n"), std::string::npos);
    EXPECT_NE(f.batch.find(":E200\r\nECHO 200 > X:\\CODE.TXT\r\nEXIT\r\n"), std::string::npos);
    // When the program's file is not visible inside the emulator, a word is left instead of a
    // number, so this cannot be mistaken for an exit code.
    EXPECT_NE(f.batch.find(":MISSING\r\nECHO MISSING > X:\\CODE.TXT\r\nEXIT\r\n"), std::string::npos);
    EXPECT_NE(f.config.find("[autoexec]\n@ECHO OFF\nMOUNT X \"/tmp/io\" > NUL\nX:\\RUN.BAT\nEXIT\n"), std::string::npos);
    // Sound is turned off for a headless run and left alone when there is a display.
    EXPECT_EQ(f.config.find("nosound=true") != std::string::npos, headless);
  }
  // A tail that does not start with a blank gets one, or the emulator would
  // read it as part of the program's name.
  dos::Emulator_Files f;
  r.m.Run_Body([&] {
    ASSERT_EQ(dos::Make_Emulator_Files(2, r.m.Path("SUB/DOSINFO.COM").string(), ",A", "/tmp/io", false, f), 0);
  });
  // The line break right before the program's path also shows that output is not redirected when
  // there is a display.
  EXPECT_NE(f.batch.find("\r\nC:\\SUB\\DOSINFO.COM ,A\r\n"), std::string::npos);
}

TEST(Emulator_Files, RefuseWhatTheEmulatorWouldNotRunAsGiven) {
  Runner_Machine r;
  r.m.Write_File("SUB/MY PROG.COM", "\xC3");
  fs::create_directories(r.m.dir / "a>b");
  r.m.Write_File("a>b/X.COM", "\xC3");
  struct Case {
    const char* what;
    std::string file, tail;
    int error;
  };
  // A tail the emulator's shell would act on gives 87 (invalid parameter): redirection, a pipe or
  // a line break. Inside quotes the same characters are plain text, and a tab is fine. A path that
  // cannot be written on the command line, or a drive that is not ready, gives 3.
  const Case cases[] = {
      {"redirection", "SUB/DOSINFO.COM", " > C:\\AUTOEXEC.BAT", 87},
      {"input redirection", "SUB/DOSINFO.COM", " <IN", 87},
      {"pipe", "SUB/DOSINFO.COM", " a|DEL", 87},
      {"line break", "SUB/DOSINFO.COM", std::string(" a\nDEL *.*"), 87},
      {"quoted redirection", "SUB/DOSINFO.COM", " \"a>b|c\"", 0},
      {"tab", "SUB/DOSINFO.COM", " a\tb", 0},
      {"blank in the path", "SUB/MY PROG.COM", "", 3},
      {"redirection in the path", "a>b/X.COM", "", 3},
      {"not ready drive", "e/X.COM", "", 3},
  };
  // The file does exist on the host, so the refusal comes from the drive being marked not ready
  // and not from a missing program.
  r.m.Write_File("e/X.COM", "\xC3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at -1, which no case expects, so a body that never ran cannot pass for a result.
    int error = -1;
    // Paths that start with e/ belong to E:, index 4; the others are on C:, index 2.
    const int drive = c.file.rfind("e/", 0) == 0 ? 4 : 2;
    const std::string host = drive == 4 ? r.m.dir.string() + "/e/X.COM" : r.m.Path(c.file).string();
    r.m.Run_Body([&] {
      dos::Emulator_Files f;
      error = dos::Make_Emulator_Files(drive, host, c.tail, "/tmp/io", true, f);
    });
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
