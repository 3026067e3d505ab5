// COMMAND, the interpreter COMSPEC names, run as the host process it is:
// /C lines, batch files with drive changes, CD, ECHO OFF, REM, Ctrl-Z and
// chaining, DOS's extension order, host shell lines, the interactive shell.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kChild = fs::path(TOLVANE_BUILD_DIR) / "child" / "CHILD.EXE";
const fs::path kCommand = fs::path(TOLVANE_BUILD_DIR) / "z" / "COMMAND.COM";

struct Folder {
  fs::path dir;
  Folder() {
    std::string t = (fs::temp_directory_path() / "tolvane-command-XXXXXX").string();
    dir = mkdtemp(t.data());
    fs::create_directories(dir / "d" / "SUB");
  }
  ~Folder() { fs::remove_all(dir); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Child(const std::string& name) const { fs::copy_file(kChild, dir / name); }

  // Runs COMMAND with `args` in the host folder `cwd` (below dir), C: = dir
  // and D: = dir/d; gives its exit code.
  int Run(const std::string& args, const std::string& cwd = "", const std::string& extra = "") const {
    const std::string command = "cd '" + (dir / cwd).string() + "' && env -i PATH=/usr/bin:/bin" +
                                " DOSDRIVES=C=" + dir.string() + ",D=" + (dir / "d").string() +
                                " CHILD_REPORT=" + (dir / "REPORT.TXT").string() + " " + extra + " '" +
                                kCommand.string() + "' " + args + " </dev/null >" + (dir / "OUT.TXT").string() +
                                " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// The lines of the report that say which program ran with which arguments.
std::string Runs(const std::string& report) {
  std::string out, line;
  std::istringstream in(report);
  while (std::getline(in, line))
    if (line.rfind("arg", 0) == 0 || line.rfind("prog=", 0) == 0 || line.rfind("cwd=", 0) == 0) out += line + "\n";
  return out;
}

TEST(Command, RunsOneLineWithSlashC) {
  Folder f;
  f.Child("CHILD.EXE");
  EXPECT_EQ(f.Run("/C CHILD A B"), 0);
  EXPECT_EQ(Runs(f.Read("REPORT.TXT")),
            "args=2\narg1=[A]\narg2=[B]\ncwd=" + fs::canonical(f.dir).string() + "\nprog=CHILD.EXE\n");
  // A line that names no program goes to the host shell, with the host PATH.
  EXPECT_EQ(f.Run("/C echo hello '>' SH.TXT"), 0);
  EXPECT_EQ(f.Read("SH.TXT"), "hello\n");
  // The exit code of the last program comes back.
  EXPECT_EQ(f.Run("/C CHILD", "", "CHILD_EXIT=3"), 3);
  // A missing program named with a drive or a path is DOS's to refuse.
  for (const char* missing : {"D:\\NOPE.EXE /X", "SUB\\NOPE", "D:NOPE"}) {
    EXPECT_EQ(f.Run(std::string("/C '") + missing + "'"), 1) << missing;  // quoted for the host shell
    EXPECT_EQ(f.Read("OUT.TXT"), "Bad command or file name\r\n") << missing;
  }
}

TEST(Command, TriesComExeBatThenTheBareName) {
  struct Case {
    std::vector<std::string> files;
    bool bat;
    std::string ran;
  } const cases[] = {
      {{"X.EXE", "X.COM", "X"}, true, "args=0\nprog=X.COM\n"},
      {{"X.EXE", "X"}, true, "args=0\nprog=X.EXE\n"},
      {{"X", "CHILD.EXE"}, true, "args=1\narg1=[FROMBAT]\nprog=CHILD.EXE\n"},
      {{"X"}, false, "args=0\nprog=X\n"},
  };
  for (const Case& c : cases) {
    Folder f;
    for (const auto& name : c.files) f.Child(name);
    if (c.bat) f.Write("X.BAT", "@CHILD FROMBAT\r\n");
    EXPECT_EQ(f.Run("/C X"), 0);
    std::string ran = Runs(f.Read("REPORT.TXT"));
    ran.erase(ran.find("cwd="), ran.find("prog=") - ran.find("cwd="));
    EXPECT_EQ(ran, c.ran);
  }
}

TEST(Command, RunsABatchFileAndChainsToAnother) {
  Folder f;
  f.Child("d/SUB/CHILD.EXE");
  f.Write("GO.BAT",
          "@ECHO OFF\r\n"
          "REM CHILD NEVER\r\n"
          "D:\r\n"
          "CD\\SUB\r\n"
          "CHILD ONE\r\n"
          "echo shell >SH.TXT\r\n"
          "CD ..\r\n"
          "C:\r\n"
          "NEXT\r\n"
          "D:\\SUB\\CHILD AFTER_CHAIN\r\n");
  f.Write("NEXT.BAT", "D:\\SUB\\CHILD.EXE TWO\r\n\x1A\r\nD:\\SUB\\CHILD AFTER_EOF\r\n");
  EXPECT_EQ(f.Run("GO.BAT"), 0);
  const std::string sub = "cwd=" + fs::canonical(f.dir / "d" / "SUB").string() + "\n";
  const std::string root = "cwd=" + fs::canonical(f.dir).string() + "\n";
  EXPECT_EQ(Runs(f.Read("REPORT.TXT")), "args=1\narg1=[ONE]\n" + sub + "prog=CHILD.EXE\n" +
                                            "args=1\narg1=[TWO]\n" + root + "prog=CHILD.EXE\n");
  EXPECT_EQ(f.Read("d/SUB/SH.TXT"), "shell\n");
  EXPECT_EQ(f.Read("OUT.TXT"), "");  // ECHO OFF: no lines shown
}

TEST(Command, WithoutArgumentsRunsTheUsersShell) {
  Folder f;
  f.Child("SH");
  EXPECT_EQ(f.Run("", "d", "SHELL=" + (f.dir / "SH").string()), 0);
  EXPECT_EQ(Runs(f.Read("REPORT.TXT")), "args=0\ncwd=" + fs::canonical(f.dir / "d").string() + "\nprog=SH\n");
}

}  // namespace

namespace {

// IF [NOT] ERRORLEVEL and GOTO, as GO.BAT uses them to skip CHOICES.BAT
// after TOLVANE ended with an error.
TEST(Command, ErrorlevelAndGoto) {
  struct Case {
    const char* child_exit;
    const char* expected;  // what the batch file wrote, in order
  };
  const Case cases[] = {{"0", "low\nnot\nend\n"}, {"1", "high\nend\n"}, {"7", "high\nend\n"}};
  for (const Case& c : cases) {
    Folder f;
    f.Child("CHILD.EXE");
    f.Write("T.BAT",
            "@ECHO OFF\r\nCHILD\r\nIF ERRORLEVEL 1 GOTO high\r\necho low >> LOG.TXT\r\n"
            "IF NOT ERRORLEVEL 1 echo not >> LOG.TXT\r\nGOTO END\r\n:HIGH\r\necho high >> LOG.TXT\r\n"
            ":end\r\necho end >> LOG.TXT\r\n");
    f.Run("T.BAT", "", std::string("CHILD_EXIT=") + c.child_exit);
    EXPECT_EQ(f.Read("LOG.TXT"), c.expected) << "exit " << c.child_exit;
  }
  Folder f;
  f.Write("L.BAT", "@ECHO OFF\r\nGOTO NOWHERE\r\necho after > LOG.TXT\r\n");
  f.Run("L.BAT");
  EXPECT_EQ(f.Read("OUT.TXT"), "Label not found\r\n");
  EXPECT_FALSE(fs::exists(f.dir / "LOG.TXT"));
}

}  // namespace

namespace {

// GO.BAT from the distribution disk runs CHOICES.BAT after a good end of
// TOLVANE only: after a run-time error the old CHOICES.BAT is not replayed.
TEST(Command, GoBatSkipsChoicesAfterAnError) {
  const fs::path go = fs::path(TOLVANE_BUILD_DIR) / "disk" / "GO.BAT";
  ASSERT_TRUE(fs::exists(go)) << "the distribution disk is not built";
  for (const char* code : {"0", "2"}) {
    Folder f;
    fs::copy_file(go, f.dir / "GO.BAT");
    f.Child("TOLVANE.EXE");  // stands in for TOLVANE, ending with the given code
    f.Write("CHOICES.BAT", "echo ran > RAN.TXT\r\n\x1a\r\n");
    f.Run("GO.BAT", "", std::string("CHILD_EXIT=") + code);
    EXPECT_EQ(fs::exists(f.dir / "RAN.TXT"), std::string(code) == "0") << "TOLVANE ended with " << code;
  }
}

}  // namespace

namespace {

// Started by the machine's EXEC, COMMAND takes its line from the exact
// command tail, runs of blanks included, not from the split host arguments.
TEST(Command, TakesTheExactTailFromExec) {
  Folder f;
  EXPECT_EQ(f.Run("/C echo", "", "DOSTAIL=\" /C echo \\\"a   b\\\" > T.TXT\""), 0);
  EXPECT_EQ(f.Read("T.TXT"), "a   b\n");
}

}  // namespace
