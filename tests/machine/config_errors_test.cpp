// Configuration errors: one line on standard error, control bytes escaped,
// long values cut.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "machine/settings.h"

namespace {

// Checks how a refused setting is reported. The first test hands Parse_Settings values full of
// control bytes with a 5000-character tail and looks at the message text; the second runs the
// built program through the shell with a bad DOSVER and looks at which stream got the message.
TEST(ConfigErrors, ValuesAreShownEscapedAndCut) {
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J" + std::string(5000, 'x');
  // The entry with C=/: has a valid drive and root, so the bad text lands in the option after
  // them.
  for (const std::string& entry : {"DOSVER=" + hostile, "DOSDRIVES=" + hostile, "DOSDRIVES=C=/:" + hostile,
                                   "DOSCLOCK=" + hostile, "DOSEMS=" + hostile, "DOSVIDEO=" + hostile,
                                   "DOSLOCKS=" + hostile}) {
    SCOPED_TRACE(entry.substr(0, entry.find('=')));
    machine::Settings c;
    std::string error;
    ASSERT_FALSE(machine::Parse_Settings({entry}, "/", c, error));
    // Unsigned, as a plain char may be signed and a byte from 0x80 up would then count as below
    // 0x20.
    for (unsigned char ch : error) EXPECT_GE(ch, 0x20) << "a control byte in: " << error;
    EXPECT_NE(error.find("\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << "cut";
    EXPECT_NE(error.find("...'"), std::string::npos) << error;
  }
}

TEST(ConfigErrors, GoToStandardErrorNotStandardOutput) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("config-errors-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string exe = std::string(TOLVANE_BUILD_DIR) + "/disk/TOLVANE.EXE";
  const std::string cmd = "cd '" + dir.string() + "' && DOSVER=junk '" + exe + "' >out.txt 2>err.txt </dev/null";
  const int status = std::system(cmd.c_str());
  auto slurp = [&](const char* name) {
    std::ifstream in(dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_NE(status, 0);
  EXPECT_EQ(slurp("out.txt"), "");
  EXPECT_EQ(slurp("err.txt").rfind("DOSVER: ", 0), 0u) << slurp("err.txt");
  std::filesystem::remove_all(dir);
}

}  // namespace
