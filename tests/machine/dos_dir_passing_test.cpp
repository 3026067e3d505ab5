// The drive and directories a machine program hands to the one it starts
// and takes back from it: a round trip keeps every name, and a text that
// does not read whole changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machine/dos_internal.h"
#include "machine/dos_state.h"
#include "support/machine_fixture.h"

namespace {

TEST(DirectoryPassing, RoundTripAndTextsThatChangeNothing) {
  Test_Machine m;
  std::filesystem::create_directories(m.Path("odd%\tname") / "deep");
  dos::State& s = dos::St();
  s.drives[2].cwd = {"odd%\tname", "deep"};
  const std::string text = dos::internal::Directories_Text();
  s.drives[2].cwd.clear();
  dos::internal::Take_Directories(text);
  EXPECT_EQ(s.drives[2].cwd, (std::vector<std::string>{"odd%\tname", "deep"}));

  struct Case { const char* what; std::string text; };
  const Case unchanged[] = {
      {"empty", ""},
      {"cut short", "*C\nC/odd%25%09name"},
      {"no current drive", "C/odd%25%09name\n"},
      {"a bad escape", "*C\nC/odd%2\n"},
      {"a way up", "*C\nC/..\n"},
      {"a NUL", "*C\nC/a%00b\n"},
      {"no drive letter", "*C\n#/x\n"},
  };
  for (const Case& c : unchanged) {
    SCOPED_TRACE(c.what);
    dos::internal::Take_Directories(c.text);
    EXPECT_EQ(s.drives[2].cwd.size(), 2u);
    EXPECT_EQ(s.current, 2);
  }
  // A folder that has gone since leaves its drive at the root; a drive
  // this machine does not have is not made current.
  dos::internal::Take_Directories("*Q\nC/gone\n");
  EXPECT_TRUE(s.drives[2].cwd.empty());
  EXPECT_EQ(s.current, 2);
}

}  // namespace
