// Programs written the way the era's tools were (tests/dos/era), run from
// COMMAND with redirection, pipes and batch files: what each writes, the
// files it leaves and its exit code must be exactly what they are on DOS.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "support/dos_folder.h"
#include "support/headless.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;
using test::Dos_Folder;

namespace {

bool Programs_Built() {
  return fs::exists(Dos_Folder::Programs() / "SORT.COM") && fs::exists(Dos_Folder::Programs() / "FCBCOPY.COM");
}

const char kPies[] = "cherry pie\r\napple pie\r\nplum\r\nBanana pie\r\n";

TEST(Dos_Era, TextToolsFilterThroughRedirectionAndPipesWithTheirExitCodes) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("PIES.TXT", kPies);
  f.Write("PIES2.TXT", "cherry pie\r\napple tart\r\nplum\r\nBanana pie\r\n");
  f.Write("SAME.TXT", kPies);
  struct Case {
    const char* line;
    const char* input;  // COMMAND's own standard input
    int code;
    const char* output;
  };
  const Case cases[] = {
      {"SORT < PIES.TXT", "", 0, "apple pie\r\nBanana pie\r\ncherry pie\r\nplum\r\n"},
      {"SORT /R", "b\r\nc\r\na\r\n", 0, "c\r\nb\r\na\r\n"},
      {"TYPE PIES.TXT | FIND \"pie\" | SORT /R", "", 0, "cherry pie\r\nBanana pie\r\napple pie\r\n"},
      {"FIND /N \"pie\" < PIES.TXT", "", 0, "[1]cherry pie\r\n[2]apple pie\r\n[4]Banana pie\r\n"},
      {"FIND /V \"pie\" PIES.TXT", "", 0, "\r\n---------- PIES.TXT\r\nplum\r\n"},
      {"FIND /C \"a p\" PIES.TXT SAME.TXT", "", 0, "\r\n---------- PIES.TXT: 1\r\n\r\n---------- SAME.TXT: 1\r\n"},
      {"FIND \"kiwi\" PIES.TXT", "", 1, "\r\n---------- PIES.TXT\r\n"},
      {"FIND \"pie\" NONE.TXT", "", 2, "File not found - NONE.TXT\r\n"},
      {"COMP PIES.TXT SAME.TXT", "", 0, "no differences encountered\r\n"},
      {"COMP PIES.TXT PIES2.TXT", "", 1, "***** PIES.TXT 2: apple pie\r\n***** PIES2.TXT 2: apple tart\r\n"},
      {"COMP /B PIES.TXT PIES2.TXT", "", 1,
       "00000012: 70 74\r\n00000013: 69 61\r\n00000014: 65 72\r\n00000015: 0d 74\r\n00000016: 0a 0d\r\n"
       "00000017: 70 0a\r\n00000018: 6c 70\r\n00000019: 75 6c\r\n0000001a: 6d 75\r\n0000001b: 0d 6d\r\n"
       "files are different sizes\r\n"},
      {"COMP PIES.TXT NONE.TXT", "", 2, "cannot open NONE.TXT\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Run(c.line, c.input), c.code) << c.line;
    EXPECT_EQ(f.Output(), c.output) << c.line;
  }
}

TEST(Dos_Era, ABatchFileBranchesOnTheToolsExitCodes) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("PIES.TXT", kPies);
  f.Write("T.BAT",
          "@ECHO OFF\r\n"
          "FIND \"plum\" PIES.TXT > NUL\r\n"
          "IF NOT ERRORLEVEL 1 ECHO plum found\r\n"
          "FIND \"kiwi\" PIES.TXT > NUL\r\n"
          "IF ERRORLEVEL 1 ECHO no kiwi\r\n"
          "COMP /B PIES.TXT PIES.TXT > NUL\r\n"
          "IF NOT ERRORLEVEL 1 ECHO same\r\n"
          "COMP PIES.TXT NONE.TXT > NUL\r\n"
          "IF ERRORLEVEL 2 ECHO trouble\r\n");
  f.Run("T.BAT");
  // The complaint goes to standard error, which > does not take.
  EXPECT_EQ(f.Output(), "plum found\r\nno kiwi\r\nsame\r\ncannot open NONE.TXT\r\ntrouble\r\n");
}

TEST(Dos_Era, TheLineEditorEditsByCommandsAndKeepsTheOldFileAsBak) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("LIST.TXT", "one\r\ntwo\r\nthree\r\nfour\r\n");
  f.Write("EDITS.TXT", "2D\r\n1I\r\nzero\r\n.\r\n3\r\nTHREE\r\n2,3L\r\nE\r\n");
  EXPECT_EQ(f.Run("EDLINE LIST.TXT < EDITS.TXT"), 0);
  // One prompt a command: 2D, 1I (its lines have none), 3, 2,3L, E.
  EXPECT_EQ(f.Output(), "****    2: one\r\n    3: THREE\r\n*");
  EXPECT_EQ(f.File("LIST.TXT"), "zero\r\none\r\nTHREE\r\nfour\r\n");
  EXPECT_EQ(f.File("LIST.BAK"), "one\r\ntwo\r\nthree\r\nfour\r\n");
  // A second session replaces the backup; Q leaves the file as it is.
  f.Write("EDITS.TXT", "1D\r\nE\r\n");
  EXPECT_EQ(f.Run("EDLINE LIST.TXT < EDITS.TXT"), 0);
  EXPECT_EQ(f.File("LIST.BAK"), "zero\r\none\r\nTHREE\r\nfour\r\n");
  EXPECT_EQ(f.File("LIST.TXT"), "one\r\nTHREE\r\nfour\r\n");
  f.Write("EDITS.TXT", "1D\r\nQ\r\n");
  EXPECT_EQ(f.Run("EDLINE LIST.TXT < EDITS.TXT"), 0);
  EXPECT_EQ(f.File("LIST.TXT"), "one\r\nTHREE\r\nfour\r\n");
}

// The driver runs itself as pass 1 and the assembler as pass 2, each with
// redirected handles, over a temporary file it deletes.
TEST(Dos_Era, TheCompilerDriverExecsItsPassesAndWhatItBuiltRuns) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("HI.SRC",
          "; says hello and ends with code 5\r\n"
          "        org 100h\r\n"
          "start:  mov ah, 9\r\n"
          "        mov dx, msg\r\n"
          "        call show\r\n"
          "        mov ax, 4C05h\r\n"
          "        int 21h\r\n"
          "\r\n"
          "show:   int 21h      ; DS:DX already set\r\n"
          "        ret\r\n"
          "msg:    db 'Hello; assembled', 13, 10, '$'\r\n");
  f.Write("BAD.SRC", "start: mov ah, 9\r\n  bogus 1 ; not an instruction\r\n  jmp nowhere\r\n");
  const auto before = std::distance(fs::directory_iterator(f.c), fs::directory_iterator());

  EXPECT_EQ(f.Run("CC HI > LOG.TXT"), 0);
  EXPECT_EQ(f.File("LOG.TXT"), "HI.COM: 35 bytes\r\n");
  EXPECT_EQ(f.File("HI.COM"),
            std::string("\xB4\x09\xBA\x10\x01\xE8\x05\x00\xB8\x05\x4C\xCD\x21\xCD\x21\xC3"
                        "Hello; assembled\r\n$",
                        35));
  EXPECT_EQ(f.Run("HI"), 5);
  EXPECT_EQ(f.Output(), "Hello; assembled\r\n");

  EXPECT_EQ(f.Run("CC BAD"), 2);
  EXPECT_EQ(f.Output(), "line 2: unknown instruction\r\nline 3: undefined label\r\n2 error(s)\r\nCC: pass 2 failed (2)\r\n");
  // HI.COM and LOG.TXT are new; no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.c), fs::directory_iterator()), before + 2);
}

TEST(Dos_Era, Dos1StyleFcbProgramsCopyListAndRename) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  std::string data;
  for (int i = 0; i < 300; ++i) data += char(i * 37 + 11);  // not a whole number of records
  f.Write("DATA.BIN", data);
  f.Write("A1.TXT", "a");
  f.Write("A2.TXT", "bb");
  EXPECT_EQ(f.Run("FCBCOPY DATA.BIN COPY.BIN"), 0);
  EXPECT_EQ(f.Output(), "FCB copy: 03 record(s)\r\n");
  EXPECT_EQ(f.File("COPY.BIN"), data);
  EXPECT_EQ(f.Run("FCBCOPY NONE.BIN COPY.BIN"), 0);
  EXPECT_EQ(f.Output(), "File not found\r\n");

  EXPECT_EQ(f.Run("FCBDIR A?.TXT"), 2);
  EXPECT_EQ(f.Output(), "A1      .TXT\r\nA2      .TXT\r\n");
  EXPECT_EQ(f.Run("FCBDIR A?.TXT B?.OLD"), 2);
  EXPECT_EQ(f.Output(), "A1      .TXT\r\nA2      .TXT\r\nrenamed\r\n");
  EXPECT_EQ(f.File("B1.OLD"), "a");
  EXPECT_EQ(f.File("B2.OLD"), "bb");
  EXPECT_FALSE(fs::exists(f.c / "A1.TXT"));
}

TEST(Dos_Era, MemoryIsTakenResizedFreedAndLentToAChild) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  EXPECT_EQ(f.Run("MEMX"), 0) << "the step that failed";
  EXPECT_EQ(f.Output(), "Hello from DOS: 7 mem\r\nmemory ok\r\n");
}

TEST(Dos_Era, AProgramReadsTheEnvironmentSetLeftAndItsOwnPath) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  fs::create_directories(f.c / "SUB");
  fs::copy_file(f.c / "ENVP.COM", f.c / "SUB" / "ENVP.COM");
  f.Write("E.BAT", "@SET FRUIT=plum\r\n@SUB\\ENVP\r\n");
  EXPECT_EQ(f.Run("E.BAT"), 0);
  const std::string out = f.Output();
  EXPECT_NE(out.find("\r\nFRUIT=plum\r\n1 C:\\SUB\\ENVP.COM\r\n"), std::string::npos) << out;
}

TEST(Dos_Era, AToolStartsChildrenWithItsOwnEnvironmentCommandAndAnOverlay) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  EXPECT_EQ(f.Run("SPAWN"), 0) << "the step that failed";
  EXPECT_EQ(f.Output(),
            "X=1\r\nLONGER=two words\r\n1 C:\\ENVP.COM\r\n"  // the block it gave, and the child's path
            "COMMAND ended with 0\r\n"
            "overlay here\r\nall done\r\n");
  EXPECT_EQ(f.File("CMDOUT.TXT"), "hi there\r\n");  // COMMAND wrote to the handle it was given
}

// The code of a small program shares its pages with the data it writes, so
// it is translated again and again while the timer stops the run; whatever
// the moment of the stop, no step is lost (a long SORT went astray so).
TEST(Dos_Era, ProgramsThatWriteNextToTheirCodeSurviveTheTimersStops) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  // The moment of a stop is chance: three runs catch a fault nearly always.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(f.Run("CHURN"), 0) << "run " << run;
}

// A full-screen program runs in the test's own machine, where the test types
// its keys and reads the screen it left.
TEST(Dos_Era, AFullScreenViewerDrawsVideoMemoryAndPagesByItsKeys) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  fs::copy_file(Dos_Folder::Programs() / "VIEW.COM", m.Path("VIEW.COM"));
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + (i == 30 ? "\tend\r\n" : "\r\n");
  m.Write_File("LINES.TXT", text);
  cpu::Set_Time_Limit(20000);
  m.Key(0x5100);  // PgDn
  m.Key(0x5000);  // Down
  m.Key(0x011B);  // Esc
  m.Run_Body([&] {
    constexpr std::uint32_t kPath = 0x500, kBlock = 0x580, kTail = 0x5A0;
    const char path[] = "VIEW.COM", tail[] = " LINES.TXT\r";
    std::memcpy(mem::Ptr(kPath), path, sizeof path);
    mem::Poke_Byte(kTail, std::uint8_t(sizeof tail - 2));
    std::memcpy(mem::Ptr(kTail + 1), tail, sizeof tail - 1);
    std::memset(mem::Ptr(kBlock), 0, 14);
    mem::Poke_Word(kBlock + 2, kTail & 0xF);
    mem::Poke_Word(kBlock + 4, kTail >> 4);
    EXPECT_EQ(dos::Exec(kPath, kBlock), 0);
    Regs r;
    r.ax = 0x4D00;
    ivt::Interrupt(0x21, r);
    EXPECT_EQ(r.ax, 25) << "the top line when Esc came";
  });
  cpu::Set_Time_Limit(0);
  const auto padded = [](std::string s) { return s.append(80 - s.size(), ' '); };
  EXPECT_EQ(m.Row(1), padded(" VIEW "));
  EXPECT_EQ(headless::Attribute_At(1, 1), 0x70);
  EXPECT_EQ(m.Row(2), padded("line 25"));
  EXPECT_EQ(m.Row(7), padded("line 30 end"));  // a tab is a blank
  EXPECT_EQ(m.Row(24), padded("line 47"));
  EXPECT_EQ(headless::Attribute_At(1, 24), 0x07);
  EXPECT_EQ(m.Row(25), padded(" Esc quits  PgDn next page  PgUp last page"));
}

}  // namespace
