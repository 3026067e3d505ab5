// The MS-DOS 4.0 build tools (tests/dos/msdos/tools4: NMAKE, CL with its
// passes, MASM, LIB, LINK) building small projects on the machine through
// COMMAND, as on a PC. Every file the build writes must be byte for byte
// what the same build wrote under DOSBox (tests/dos/*/expected), and what
// the built programs do must be right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/dos_folder.h"

namespace fs = std::filesystem;
using test::Dos_Folder;

namespace {

const fs::path kDos = fs::path(TOLVANE_SOURCE_DIR) / "tests" / "dos";

// The tools in C:\BIN (the batch files set PATH, INCLUDE and LIB there) and
// the project's sources at the root, its expected/ left out; the test
// programs the folder starts with go (their SORT.COM would run before SORT.EXE).
void Lay_Out(const Dos_Folder& f, const std::string& project) {
  for (const auto& e : fs::directory_iterator(f.c)) fs::remove_all(e.path());
  fs::copy(kDos / "msdos" / "tools4", f.c / "BIN", fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(kDos / project))
    if (e.path().filename() != "expected")
      fs::copy(e.path(), f.c / e.path().filename(), fs::copy_options::recursive);
}

std::set<fs::path> Files_Under(const fs::path& root) {
  std::set<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root));
  return files;
}

// MASM reports the memory left to it, which is the machine's layout, not
// the build's: that number is masked on both sides.
std::string Masked(std::string text) {
  const std::string tag = " Bytes symbol space free";
  for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    std::size_t start = text.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    text.replace(start, at - start, "#");
    at = start + 1;  // the tag now follows the "#"
  }
  return text;
}

// Every file the build wrote is in expected/ and equal to it, and it wrote
// all of them.
void Expect_Build_As_Recorded(const Dos_Folder& f, const std::set<fs::path>& before, const std::string& project) {
  const fs::path expected = kDos / project / "expected";
  std::set<fs::path> written;
  for (const auto& p : Files_Under(f.c))
    if (!before.count(p)) written.insert(p);
  EXPECT_EQ(written, Files_Under(expected)) << f.Output();
  for (const auto& p : Files_Under(expected)) {
    const std::string want = Dos_Folder::Read(expected / p), got = Dos_Folder::Read(f.c / p);
    if (p.extension() == ".OUT")
      EXPECT_EQ(Masked(got), Masked(want)) << p;
    else
      EXPECT_TRUE(got == want) << p << " differs (" << got.size() << " bytes, recorded " << want.size() << ")";
  }
}

bool Tools_Present() { return fs::exists(Dos_Folder::Programs()) && fs::exists(kDos / "msdos" / "tools4" / "NMAKE.EXE"); }

TEST(Dos_Build_Tools, NmakeBuildsAProjectWithALibraryAcrossDirectoriesAsDosDoes) {
  if (!Tools_Present()) GTEST_SKIP() << "the DOS test programs are not built";
  Dos_Folder f;
  Lay_Out(f, "wordcount");
  const auto before = Files_Under(f.c);
  // The makefile compiles and archives UTIL\WORDS.C after `cd util`, links
  // with UTIL\WORDS.LIB after `cd ..`, and runs the program: a directory a
  // child COMMAND changed must stay changed for NMAKE.
  ASSERT_EQ(f.Run("BUILD.BAT"), 0) << f.Output();
  Expect_Build_As_Recorded(f, before, "wordcount");
  EXPECT_EQ(f.Output().find("error"), std::string::npos) << f.Output();
}

// A compile error: CL's message on standard output, its exit code (C1's,
// two programs down) in ERRORLEVEL, and NMAKE stopping at the failed line.
TEST(Dos_Build_Tools, ACompileErrorReachesErrorlevelThroughClAndStopsNmake) {
  if (!Tools_Present()) GTEST_SKIP() << "the DOS test programs are not built";
  Dos_Folder f;
  Lay_Out(f, "clerror");
  const auto before = Files_Under(f.c);
  f.Run("BUILD.BAT");
  Expect_Build_As_Recorded(f, before, "clerror");
  EXPECT_FALSE(fs::exists(f.c / "BAD.OBJ"));
}

// The sort filter's own order: letters without case from `column`, equal
// lines in their input order; reversed, the same with the order turned.
std::vector<std::string> Sorted(std::vector<std::string> lines, std::size_t column, bool reverse) {
  auto key = [column](const std::string& s) {
    std::string k = s.size() <= column ? std::string() : s.substr(column);
    for (char& c : k) c = char(std::toupper(static_cast<unsigned char>(c)));
    return k;
  };
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    return reverse ? key(b) < key(a) : key(a) < key(b);
  });
  return lines;
}

TEST(Dos_Build_Tools, ClBuildsASortFilterThatSortsHundredsOfLines) {
  if (!Tools_Present()) GTEST_SKIP() << "the DOS test programs are not built";
  Dos_Folder f;
  Lay_Out(f, "sort");
  const auto before = Files_Under(f.c);
  ASSERT_EQ(f.Run("BUILD.BAT"), 0) << f.Output();
  Expect_Build_As_Recorded(f, before, "sort");

  // Lines of words in mixed case with numbers, many sharing a prefix, some
  // shorter than the column, some equal but for case.
  const char* words[] = {"alpha", "Bravo", "charlie", "Delta", "echo", "ECHO", "fox", "g"};
  std::vector<std::string> lines;
  std::uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::string input;
  for (int i = 0; i < 400; i++) {
    std::string line;
    for (std::uint32_t w = next() % 4; w-- > 0;) line += std::string(words[next() % 8]) + " ";
    line += std::to_string(next() % 1000);
    lines.push_back(line);
    input += line + "\r\n";
  }
  f.Write("LINES.TXT", input);
  struct Case {
    const char* tail;
    std::size_t column;
    bool reverse;
  };
  for (const Case& c : {Case{"", 0, false}, Case{"/R", 0, true}, Case{"/+3", 2, false}, Case{"/R /+7", 6, true}}) {
    ASSERT_EQ(f.Run(std::string("SORT ") + c.tail + " < LINES.TXT > SORTED.TXT"), 0) << c.tail << f.Output();
    std::string want;
    for (const auto& line : Sorted(lines, c.column, c.reverse)) want += line + "\r\n";
    EXPECT_TRUE(f.File("SORTED.TXT") == want) << "SORT " << c.tail;
  }
}

}  // namespace
