// MS-DOS 1.25's own EDLIN and DEBUG, run from COMMAND as a user runs them,
// their keys from standard input: what they leave must be what they leave
// under DOSBox (edlin/ holds DOSBox's result of the same keys).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dos_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kMsdos = fs::path(TOLVANE_SOURCE_DIR) / "tests" / "dos" / "msdos";

using test::Dos_Folder;

TEST(Msdos125, EdlinEditsAsUnderDosbox) {
  Dos_Folder f;
  fs::copy_file(kMsdos / "EDLIN.COM", f.c / "EDLIN.COM");
  f.Write("T.TXT", "one\r\ntwo\r\nthree\r\nsome one\r\n");
  // Delete, insert before the first line and after the last, replace over
  // every line, edit a line whole, end with the file written.
  const std::string keys = "2d\r1i\rzero\r\x1a\r#i\rfour\rfive\r\x1a\r1,#rone\x1a" "1\r3\rTHREE\re\r";
  EXPECT_EQ(f.Run("EDLIN T.TXT", keys), 0) << f.Output();
  EXPECT_EQ(f.File("T.TXT"), Dos_Folder::Read(kMsdos / "edlin" / "T.TXT"));
  EXPECT_EQ(f.File("T.BAK"), Dos_Folder::Read(kMsdos / "edlin" / "T.BAK"));
}

// DEBUG makes the program's PSP with 26h and runs it with CS there, so the
// program's INT 20h ends it, not DEBUG, which goes on to its next command.
TEST(Msdos125, DebugRunsALoadedProgramAndGoesOn) {
  Dos_Folder f;
  fs::copy_file(kMsdos / "DEBUG.COM", f.c / "DEBUG.COM");
  f.Write("HI.COM", std::string("\xB4\x09\xBA\x09\x01\xCD\x21\xCD\x20hi$", 12));  // print "hi", INT 20h
  EXPECT_EQ(f.Run("DEBUG", "n hi.com\rl\rg\rd 100 10b\rq\r"), 0);
  const std::string out = f.Output();
  EXPECT_NE(out.find("hi\r\nProgram terminated normally\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("B4 09 BA 09 01 CD 21 CD-20 68 69 24"), std::string::npos) << "dumped after the run: " << out;
}

// CHKDSK clears a word for each of the drive's clusters from its PSP on:
// for a fixed drive's many clusters that goes round its whole segment, its
// code and PSP with it, and it runs on into the zeros until an interrupt's
// frame lands in them at a moment of the wall clock's choosing. The machine
// finds the PSP written over before the next hardware interrupt enters and
// ends COMMAND with "Memory allocation error" (through COMMAND's console,
// which the child's end leaves open), the same way on every run. (What it
// reads depends on the files it lists: a drive of CHKDSK alone.)
TEST(Msdos125, ChkdskEndsTheSameOnEveryRun) {
  Dos_Folder f;
  std::vector<fs::path> others;
  for (const auto& e : fs::directory_iterator(f.c)) others.push_back(e.path());
  for (const fs::path& p : others) fs::remove(p);
  fs::copy_file(kMsdos / "CHKDSK.COM", f.c / "CHKDSK.COM");
  EXPECT_EQ(f.Run("CHKDSK"), 7);
  const std::string first = f.Output();
  EXPECT_TRUE(first.ends_with("\r\nMemory allocation error\r\n")) << first;
  EXPECT_EQ(f.Run("CHKDSK"), 7);
  EXPECT_EQ(f.Output(), first);
}

}  // namespace
