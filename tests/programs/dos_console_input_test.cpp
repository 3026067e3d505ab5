// A DOS program's console calls with no terminal: CON's input is COMMAND's
// standard input, a pipe or a file, as a read of handle 0 takes it then. The
// programs ask through INT 21h 08h (ASKKEY) and poll through 0Bh first
// (POLL); each ends with the key it got as its exit code. A program waiting
// there for a pipe that stays silent still ends on SIGTERM.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = TOLVANE_BUILD_DIR;

TEST(Dos_Console_Input, ConsoleCallsReadTheHostsStandardInputWithNoTerminal) {
  if (!fs::exists(kBuild / "tests" / "dos" / "ASKKEY.COM") || !fs::exists(kBuild / "tests" / "dos" / "SORT.COM"))
    GTEST_SKIP() << "nasm or bcc is not installed";
  std::string t = (fs::temp_directory_path() / "tolvane-conin-XXXXXX").string();
  const fs::path dir = mkdtemp(t.data());
  for (const char* p : {"ASKKEY.COM", "POLL.COM", "SORT.COM"}) fs::copy_file(kBuild / "tests" / "dos" / p, dir / p);
  struct Case { const char* feed; const char* program; int code; };
  const Case cases[] = {
      {"printf abc |", "ASKKEY", 'a'},
      {"(sleep 0.3; printf xyz) |", "ASKKEY", 'x'},   // waits for the pipe
      {"printf k |", "POLL", 'k'},                     // 0Bh sees the pipe's byte
      {"printf q > Q.TXT; <Q.TXT", "ASKKEY", 'q'},     // a file
      {"</dev/null", "ASKKEY", 0},                     // at the end nothing waits
      // SIGTERM (timeout's 124) while the pipe's writer sleeps, not the
      // SIGKILL (137) that follows when it is not heard.
      {"sleep 3 |", "ASKKEY", 124},                   // console call
      {"sleep 3 |", "SORT", 124},                     // a read of handle 0
  };
  for (const Case& c : cases) {
    const char* limit = c.code == 124 ? " timeout -k 2 0.5 '" : " timeout -k 2 20 '";
    const std::string command = "cd '" + dir.string() + "' && " + c.feed + " env -i PATH=/usr/bin:/bin DOSDRIVES=C=" +
                                dir.string() + limit + (kBuild / "z" / "COMMAND.COM").string() + "' /C " + c.program +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code)
        << c.feed << " " << c.program << ": status " << status;
  }
  fs::remove_all(dir);
}

}  // namespace
