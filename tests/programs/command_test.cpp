// COMMAND, the interpreter COMSPEC names, run as the host process it is over
// a temporary drive: the files each command leaves and the exact text it
// prints, the batch language, redirection and pipes, program look-up, the
// host shell for what DOS does not know, and the command tail from EXEC.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "programs/command_folder.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace command_test;

// ---- Internal commands ---------------------------------------------------------------------

TEST(Command, InternalCommandsLeaveTheseFilesAndSayThis) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;   // before
    const char* batch;                          // after @ECHO OFF
    const char* printed;
    std::map<std::string, std::string> after;   // "" content: the file is gone
  } const cases[] = {
      {"ECHO", {}, "ECHO hello  world\nECHO.\nECHO\nECHO ON\nECHO\n",
       "hello  world\n\nECHO is off\n\nC:\\>ECHO\nECHO is on\n", {}},
      {"MD, CD, RD", {}, "MD NEW\nCD NEW\nCD\nMD INNER\nCD ..\nRD NEW\nRD NEW\\INNER\nRD NEW\nCD NOPE\nMD\n",
       "C:\\NEW\nInvalid path, not directory,\nor directory not empty\nInvalid directory\n"
       "Required parameter missing\n",
       {{"NEW", ""}}},
      {"MD, CD and RD take DOS's separators", {}, "MD=X\nCD,X\nCD\nCD;..\nMD X Y\nRD=X\n",
       "C:\\X\nToo many parameters - Y\n", {{"X", ""}}},
      {"the redirection goes, the blanks stay", {}, "ECHO one > O.TXT two\nECHO three>>O.TXT\n", "",
       {{"O.TXT", "one  two\r\nthree\r\n"}}},
      {"REN of one of two names that differ in case", {{"a.txt", "small"}, {"A.TXT", "big"}}, "REN a.txt B.TXT\n", "",
       {{"a.txt", ""}, {"A.TXT", "big"}, {"B.TXT", "small"}}},
      {"TYPE", {{"A.TXT", "one\r\ntwo\r\n\x1amore"}}, "TYPE A.TXT\nTYPE NONE.TXT\nTYPE\n",
       "one\ntwo\nFile not found - NONE.TXT\nRequired parameter missing\n", {}},
      {"COPY one, a mask into a directory, joined",
       {{"A.TXT", "aa\r\n"}, {"B.TXT", "bb\r\n\x1a"}, {"SUB/KEEP", ""}},
       "COPY A.TXT C.DAT\nCOPY *.TXT SUB\nCOPY A.TXT+B.TXT J.DAT\nCOPY NONE.TXT X\nCOPY A.TXT A.TXT\nCOPY\n",
       "        1 file(s) copied\nA.TXT\nB.TXT\n        2 file(s) copied\nA.TXT\nB.TXT\n        1 file(s) copied\n"
       "File not found - NONE.TXT\n        0 file(s) copied\nFile cannot be copied onto itself\n"
       "        0 file(s) copied\nRequired parameter missing\n",
       {{"C.DAT", "aa\r\n"}, {"SUB/A.TXT", "aa\r\n"}, {"SUB/B.TXT", "bb\r\n\x1a"}, {"J.DAT", "aa\r\nbb\r\n\x1a"}}},
      {"COPY CON takes lines to Ctrl-Z", {{"IN.TXT", "one\ntwo\x1aNOT\nthree\n"}}, "COPY CON NEW.TXT < IN.TXT\n",
       "        1 file(s) copied\n", {{"NEW.TXT", "one\r\ntwo"}}},
      {"COPY with a pattern", {{"A.TXT", "a"}, {"B.TXT", "b"}}, "COPY *.TXT *.BAK > NUL\n", "",
       {{"A.BAK", "a"}, {"B.BAK", "b"}}},
      {"DEL a mask, a whole directory asked", {{"A.BAK", "a"}, {"B.BAK", "b"}, {"KEEP.TXT", "k"},
        {"SUB/X", "x"}, {"SUB/Y", "y"}, {"NO.TXT", "N\r\n"}, {"YES.TXT", "y\r\n"}},
       "DEL *.BAK\nDEL SUB < NO.TXT\nDEL SUB\\*.* < YES.TXT\nDEL *.BAK\nDEL\n",
       "All files in directory will be deleted!\nAre you sure (Y/N)?\n"
       "All files in directory will be deleted!\nAre you sure (Y/N)?\nFile not found\nRequired parameter missing\n",
       {{"A.BAK", ""}, {"B.BAK", ""}, {"KEEP.TXT", "k"}, {"SUB/X", ""}, {"SUB/Y", ""}}},
      {"REN by mask, and a name taken", {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.DOC", "c"}},
       "REN *.TXT *.OLD\nREN A.OLD C.DOC\nREN NONE.TXT X.TXT\nREN A.OLD\nREN B.OLD ?Z.*\n",
       "Duplicate file name or file not found\nDuplicate file name or file not found\nRequired parameter missing\n",
       {{"A.OLD", "a"}, {"BZ.OLD", "b"}, {"B.OLD", ""}, {"A.TXT", ""}, {"C.DOC", "c"}}},
      {"SET keeps the blank in a name", {}, "SET A = 1\nECHO [%A %] [%A%]\n", "[ 1] []\n", {}},
      {"SET, PATH, PROMPT", {}, "SET X=1\nECHO [%X%]\nSET X=\nECHO [%X%]\nPATH C:\\bin;D:\\\nPATH\nPATH ;\nPATH\n"
       "SET Y\nPROMPT $N$G$$\nECHO ON\nREM\n",
       "[1]\n[]\nPATH=C:\\BIN;D:\\\nNo Path\nSyntax error\n\nC>$REM\n", {}},
      {"VER, VOL, DATE, TIME", {}, "VER\nVOL\nDATE\nTIME\n",
       "\nMS-DOS Version 5.00\n\n Volume in drive C has no label\nCurrent date is Thu 12-24-2026\n"
       "Current time is  9:30:00.00a\n", {}},
      {"drives and errors", {}, "D:\nCD\nC:\nQ:\nCD Q:\\\nDIR /Q\nC:\\NOPE.EXE\nIF\n",
       "D:\\\nInvalid drive specification\nInvalid drive specification\nInvalid switch - /Q\n"
       "Bad command or file name\nSyntax error\n", {}},
      {"PAUSE reads a key", {{"K.TXT", "x"}}, "PAUSE < K.TXT\nECHO after\n", "Press any key to continue . . .\nafter\n", {}},
      {"Access denied", {{"RO.TXT", "r"}}, "DEL RO.TXT\nECHO x > RO.TXT\n", "Access denied\nAccess denied\n",
       {{"RO.TXT", "r"}}},
      {"ECHO keeps the blank before a redirection", {}, "ECHO hello > E.TXT\nECHO hi>>E.TXT\n", "",
       {{"E.TXT", "hello \r\nhi\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    for (const auto& [name, bytes] : c.files) f.Write(name, bytes);
    if (f.Exists("RO.TXT")) fs::permissions(f.dir / "RO.TXT", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(f.Batch(Dos(std::string("@ECHO OFF\n") + c.batch)), Dos(c.printed));
    for (const auto& [name, bytes] : c.after) {
      if (bytes.empty()) EXPECT_FALSE(f.Exists(name)) << name;
      else EXPECT_EQ(f.Read(name), bytes) << name;
    }
  }
}

// DIR's lines in MS-DOS 5's layout, with the files' own dates.
TEST(Command, DirShowsTheLayoutOfDos) {
  Folder f;
  f.Write("A.TXT", "12345");
  f.Write("LONGNAME.DAT", std::string(1234, 'x'));
  f.Write("SUB/INNER.TXT", "abc");
  f.Write("HIDE.SYS", "h");
  // Hidden where the host keeps DOS attributes (a file system without them
  // fails setfattr, which getfattr then tells); else there is no hidden file.
  const std::string set = "setfattr -n user.DOSATTRIB -v 0x02 '" + (f.dir / "HIDE.SYS").string() + "' 2>/dev/null";
  if (std::system(set.c_str()) != 0) {
  }
  const bool hidden = std::system(("getfattr -n user.DOSATTRIB '" + (f.dir / "HIDE.SYS").string() +
                                   "' >/dev/null 2>&1").c_str()) == 0;
  if (!hidden) fs::remove(f.dir / "HIDE.SYS");
  for (const char* n : {"A.TXT", "LONGNAME.DAT", "SUB/INNER.TXT", "SUB", "HIDE.SYS", "."})
    if (fs::exists(f.dir / n)) {
      ASSERT_EQ(std::system(("TZ=UTC touch -d '2026-12-24 13:05:00' '" + (f.dir / n).string() + "'").c_str()), 0);
    }
  ASSERT_EQ(std::system(("TZ=UTC touch -d '1999-01-02 00:07:00' '" + (f.dir / "A.TXT").string() + "'").c_str()), 0);

  struct Case {
    const char* line;
    std::string printed;
  } const cases[] = {
      {"DIR", "\n Volume in drive C has no label\n Directory of C:\\\n\n"
              "A        TXT         5 01-02-99  12:07a\n"
              "LONGNAME DAT      1234 12-24-26   1:05p\n"
              "SUB          <DIR>     12-24-26   1:05p\n"
              "        3 file(s)       1239 bytes\n"
              "                     2097152 bytes free\n"},
      {"dir /w *.*", "\n Volume in drive C has no label\n Directory of C:\\\n\n"
                     "A.TXT           LONGNAME.DAT    [SUB]\n"
                     "        3 file(s)       1239 bytes\n"
                     "                     2097152 bytes free\n"},
      {"DIR /B /O:-S", "LONGNAME.DAT\nA.TXT\nSUB\n"},
      {"DIR /B /O:D", "A.TXT\nLONGNAME.DAT\nSUB\n"},
      {"DIR /A:D /B", "SUB\n"},
      {"DIR /S /B *.TXT", "C:\\A.TXT\nC:\\SUB\\INNER.TXT\n"},
      {"DIR /S SUB", "\n Volume in drive C has no label\n Directory of C:\\SUB\n\n"
                     ".            <DIR>     12-24-26   1:05p\n"
                     "..           <DIR>     12-24-26   1:05p\n"
                     "INNER    TXT         3 12-24-26   1:05p\n"
                     "        3 file(s)          3 bytes\n\n"
                     "     Total files listed:\n"
                     "        3 file(s)          3 bytes\n"
                     "                     2097152 bytes free\n"},
      {"DIR SUB", "\n Volume in drive C has no label\n Directory of C:\\SUB\n\n"
                  ".            <DIR>     12-24-26   1:05p\n"
                  "..           <DIR>     12-24-26   1:05p\n"
                  "INNER    TXT         3 12-24-26   1:05p\n"
                  "        3 file(s)          3 bytes\n"
                  "                     2097152 bytes free\n"},
      {"DIR LONG", "\n Volume in drive C has no label\n Directory of C:\\\n\n"
                   "File not found\n"},
      {"DIR Q:", "Invalid drive specification\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    f.Run("/C '" + std::string(c.line) + "'");
    EXPECT_EQ(f.Read("OUT.TXT"), Dos(c.printed));
  }
  if (hidden) {
    f.Run("/C 'DIR /A:H /B'");
    EXPECT_EQ(f.Read("OUT.TXT"), "HIDE.SYS\r\n");
  }
}

// DIR /P stops after a page and says where it goes on.
TEST(Command, DirPagesAndSaysWhereItGoesOn) {
  Folder f;
  std::string listed;
  for (int i = 10; i < 35; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    f.Write("SUB/" + name, "");
    listed += name + "\n";
    if (i == 32) listed += "Press any key to continue . . .\n\n(continuing C:\\SUB)\n";
  }
  f.Run("/C 'DIR SUB /P /B /O:N'");
  EXPECT_EQ(f.Read("OUT.TXT"), Dos(listed));
}

// ---- Redirection and pipes -----------------------------------------------------------------

TEST(Command, RedirectionAndPipes) {
  Folder f;
  f.Write("IN.TXT", "pear\napple\n");
  f.Child("CHILD.EXE");
  const std::string printed = f.Batch(Dos(
      "@ECHO OFF\n"
      "ECHO one> O.TXT\n"
      "ECHO two>>O.TXT\n"
      "TYPE O.TXT | tr a-z A-Z\n"
      "sort < IN.TXT > S.TXT\n"
      "DIR /B *.TXT | sort | tr a-z A-Z > P.TXT\n"
      "ECHO gone > NUL\n"
      "TYPE O.TXT > CON\n"
      "CHILD A > C.TXT\n"
      "ECHO \"a > b\"\n"));
  EXPECT_EQ(printed, "ONE\r\nTWO\r\none\r\ntwo\r\n\"a > b\"\r\n");
  EXPECT_EQ(f.Read("O.TXT"), "one\r\ntwo\r\n");
  EXPECT_EQ(f.Read("S.TXT"), "apple\npear\n");
  EXPECT_EQ(f.Read("P.TXT"), "IN.TXT\r\nO.TXT\r\nS.TXT\r\n");
  EXPECT_EQ(f.Read("C.TXT"), "");   // the child reported to its file; its output went to C.TXT
  EXPECT_NE(f.Read("REPORT.TXT").find("arg1=[A]"), std::string::npos);
  EXPECT_FALSE(f.Exists("%PIPE1.$$$"));
  EXPECT_FALSE(f.Exists("%PIPE2.$$$"));
}

// ---- Program look-up ---------------------------------------------------------------------------

TEST(Command, RunsOneLineWithSlashC) {
  Folder f;
  f.Child("CHILD.EXE");
  EXPECT_EQ(f.Run("/C CHILD A B"), 0);
  EXPECT_EQ(Runs(f.Read("REPORT.TXT")),
            "args=2\narg1=[A]\narg2=[B]\ncwd=" + fs::canonical(f.dir).string() + "\nprog=CHILD.EXE\n");
  // A line that names no DOS program goes to the host shell, as typed.
  EXPECT_EQ(f.Run("/C 'printf \"%s-%s\" x y > SH.TXT'"), 0);
  EXPECT_EQ(f.Read("SH.TXT"), "x-y");
  f.Write("LS.ME", "");
  EXPECT_EQ(f.Run("/C 'ls -l | grep -c LS.ME'"), 0);
  EXPECT_EQ(f.Read("OUT.TXT"), "1\n");
  // The exit code of the last program comes back.
  EXPECT_EQ(f.Run("/C CHILD", "", "CHILD_EXIT=3"), 3);
  // A missing program named with a drive or a path is DOS's to refuse.
  for (const char* missing : {"D:\\NOPE.EXE /X", "SUB\\NOPE", "D:NOPE"}) {
    EXPECT_EQ(f.Run(std::string("/C '") + missing + "'"), 0) << missing;  // quoted for the host shell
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

// The current directory first, then each directory of the DOS PATH in turn.
TEST(Command, SearchesTheDosPathInOrder) {
  struct Case {
    std::vector<std::string> files;
    const char* ran;
  } const cases[] = {
      {{"X.EXE", "BIN/X.EXE", "d/X.COM"}, "X.EXE"},
      {{"BIN/X.EXE", "BIN/X.BAT", "d/X.COM"}, "BIN/X.EXE"},
      {{"BIN/X.BAT", "d/X.COM"}, "batch"},
      {{"d/X.COM", "d/X.EXE"}, "d/X.COM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ran);
    Folder f;
    for (const auto& name : c.files) {
      if (name.ends_with(".BAT")) f.Write(name, "@ECHO batch\r\n");
      else f.Script(name);
    }
    f.Write("T.BAT", "@PATH C:\\BIN;D:\\\r\n@X\r\n");
    f.Run("T.BAT");
    EXPECT_EQ(f.Read("OUT.TXT"), std::string(c.ran) == "batch" ? "batch\r\n" : std::string(c.ran) + "\n");
  }
}

// ---- The batch language -------------------------------------------------------------------------

TEST(Command, RunsABatchFileAndChainsToAnother) {
  Folder f;
  f.Child("d/SUB/CHILD.EXE");
  f.Write("GO.BAT",
          "@ECHO OFF\r\n"
          "REM CHILD NEVER\r\n"
          "D:\r\n"
          "CD\\SUB\r\n"
          "CHILD ONE\r\n"
          "echo shell>SH.TXT\r\n"
          "CD ..\r\n"
          "C:\r\n"
          "NEXT\r\n"
          "D:\\SUB\\CHILD AFTER_CHAIN\r\n");
  f.Write("NEXT.BAT", "D:\\SUB\\CHILD.EXE TWO\r\n\x1A\r\nD:\\SUB\\CHILD AFTER_EOF\r\n");
  EXPECT_EQ(f.Run("GO.BAT"), 0);
  const std::string sub = "cwd=" + fs::canonical(f.root / "d" / "SUB").string() + "\n";
  const std::string root = "cwd=" + fs::canonical(f.dir).string() + "\n";
  EXPECT_EQ(Runs(f.Read("REPORT.TXT")), "args=1\narg1=[ONE]\n" + sub + "prog=CHILD.EXE\n" +
                                            "args=1\narg1=[TWO]\n" + root + "prog=CHILD.EXE\n");
  EXPECT_EQ(f.Read("d/SUB/SH.TXT"), "shell\r\n");
  EXPECT_EQ(f.Read("OUT.TXT"), "");  // ECHO OFF: no lines shown
}

TEST(Command, BatchLanguage) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    const char* batch;
    const char* args;
    const char* printed;
  } const cases[] = {
      {"arguments and SHIFT past %9", {}, "@ECHO OFF\nECHO %0 %1 %9\nSHIFT\nECHO %0 %9\nSHIFT\nSHIFT\nECHO %9.%8\n",
       "a b c d e f g h i j k", "T.BAT a i\na j\n.k\n"},
      {"%% and %NAME%", {}, "@ECHO OFF\nSET V=val\nECHO 100%% %V% %NONE%.\n", "", "100% val .\n"},
      {"CALL returns, a chain does not", {{"SUB.BAT", "@ECHO in sub %1\r\n"}, {"LAST.BAT", "@ECHO last\r\n"}},
       "@ECHO OFF\nCALL SUB one\nECHO back\nSUB two\nECHO never\n", "", "in sub one\nback\nin sub two\n"},
      {"chain keeps its own arguments", {{"N.BAT", "@ECHO %0 %1 %2\r\n"}}, "@N x\n", "a b", "N x\n"},
      {"FOR over a mask and a list", {{"A.TXT", ""}, {"B.TXT", ""}, {"SUB/C.TXT", ""}},
       "@ECHO OFF\nFOR %%F IN (*.TXT SUB\\*.TXT) DO ECHO [%%F]\nFOR %%X IN (1,2) DO ECHO %%X\n", "",
       "[A.TXT]\n[B.TXT]\n[SUB\\C.TXT]\n1\n2\n"},
      {"IF EXIST and ==", {{"A.TXT", ""}},
       "@ECHO OFF\nIF EXIST A.TXT ECHO yes\nIF NOT EXIST B.TXT ECHO no b\nIF EXIST *.TXT ECHO mask\n"
       "IF %1==x ECHO eq\nIF NOT %1==X ECHO case\nIF \"%2\"==\"\" ECHO empty\nIF ==x ECHO bad\n",
       "x", "yes\nno b\nmask\neq\ncase\nempty\nSyntax error\n"},
      {"GOTO and labels", {}, "@ECHO OFF\nGOTO :two\n:one\nECHO one\nGOTO end\n:TWO\nECHO two\nGOTO One\n:end\n", "",
       "two\none\n"},
      {"Label not found ends it", {}, "@ECHO OFF\nGOTO NOWHERE\nECHO after\n", "", "Label not found\n"},
      {"echo with the prompt", {}, "ECHO hi\n@ECHO quiet\nREM x\n", "",
       "\nC:\\>ECHO hi\nhi\nquiet\n\nC:\\>REM x\n"},
      {"Ctrl-Z ends the file", {}, "@ECHO one\n@ECHO two\x1a\n@ECHO three\n", "", "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    for (const auto& [name, bytes] : c.files) f.Write(name, bytes);
    EXPECT_EQ(f.Batch(Dos(c.batch), c.args), Dos(c.printed));
  }
}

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
            "@ECHO OFF\r\nCHILD\r\nIF ERRORLEVEL 1 GOTO high\r\necho low>> LOG.TXT\r\n"
            "IF NOT ERRORLEVEL 1 echo not>> LOG.TXT\r\nGOTO END\r\n:HIGH\r\necho high>> LOG.TXT\r\n"
            ":end\r\necho end>> LOG.TXT\r\n");
    EXPECT_EQ(f.Run("T.BAT", "", std::string("CHILD_EXIT=") + c.child_exit), std::atoi(c.child_exit));
    EXPECT_EQ(f.Read("LOG.TXT"), Dos(c.expected)) << "exit " << c.child_exit;
  }
}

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

// ---- The prompt without a terminal ---------------------------------------------------------------

// With no line to run and no terminal for keys, the prompt shows once and
// COMMAND ends at the end of its input instead of waiting.
TEST(Command, PromptEndsWithItsInput) {
  Folder f;
  EXPECT_EQ(f.Run("", "d/SUB", "PROMPT='$P$G'"), 0);
  EXPECT_EQ(f.Read("OUT.TXT"), "D:\\SUB>\r\n");
}

// ---- The command tail ------------------------------------------------------------------------------

// Started by the machine's EXEC, COMMAND takes its line from the exact
// command tail, runs of blanks included, not from the split host arguments;
// a tail that is not the one its arguments came from is stale and ignored.
TEST(Command, TakesTheExactTailFromExec) {
  Folder f;
  EXPECT_EQ(f.Run("/C ECHO a b '>' T.TXT", "", "DOSTAIL='/C ECHO a   b > T.TXT'"), 0);
  EXPECT_EQ(f.Read("T.TXT"), "a   b \r\n");   // the blank before the redirection stays, as in DOS
  EXPECT_EQ(f.Run("/C ECHO right", "", "DOSTAIL='/C ECHO stale'"), 0);
  EXPECT_EQ(f.Read("OUT.TXT"), "right\r\n");
}

// No host program sees the tail that EXEC hands a program of the machine.
TEST(Command, HostProgramsSeeNoDostail) {
  Folder f;
  f.Write("SHOWENV", "#!/bin/sh\nenv > ENV.TXT\n");
  fs::permissions(f.dir / "SHOWENV", fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(f.Run("/C SHOWENV  x   y", "", "DOSTAIL=' SHOWENV  x   y'"), 0);
  const std::string env = f.Read("ENV.TXT");
  EXPECT_NE(env.find("DOSDRIVES="), std::string::npos);
  EXPECT_EQ(env.find("DOSTAIL"), std::string::npos) << env;
  // The nested COMMAND gets it, and obeys it.
  EXPECT_EQ(f.Run("/C 'Z:\\COMMAND.COM' /C ECHO a   b", "",
                  "DOSDRIVES=C=" + f.dir.string() + ",Z=" + kCommand.parent_path().string() +
                      " DOSTAIL='/C Z:\\COMMAND.COM /C ECHO a   b'"),
            0);
  EXPECT_EQ(f.Read("OUT.TXT"), "a   b\r\n");
}

// With COMSPEC empty no program is named: DOS error 2 from any directory.
TEST(Command, ExecOfNoNameIsFileNotFound) {
  Test_Machine m;
  fs::create_directories(m.dir / "SUB");
  m.Run_Body([&] {
    ASSERT_EQ(dos::Change_Directory("\\SUB"), 0);
    std::uint8_t block[14] = {};
    const std::uint32_t at = mem::Linear(rt::Prefix_Seg(), 0x80);
    std::memcpy(mem::Ptr(at), block, sizeof block);
    EXPECT_EQ(dos::Exec(at + 0x20, at), 2);
  });
}

}  // namespace

namespace {

// Every file below `dir` with its bytes, by path relative to it.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      files[name + "/"] = "";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    files[name] = s.str();
  }
  return files;
}

// The suite's batch file (ECHO, TYPE, COPY, DEL, REN, MD, RD, IF, SET, SHIFT,
// CALL, GOTO, chaining, redirection) leaves the same files with the same
// text under COMMAND as under DOSBox's own shell, when DOSBox is installed.
TEST(Command, RunsTheSuiteBatchAsDosBoxDoes) {
  const fs::path data = fs::path(TOLVANE_SOURCE_DIR) / "tests" / "programs" / "data";
  Folder ours, theirs;
  for (const char* bat : {"COMPARE.BAT", "ARGS.BAT", "LAST.BAT"}) {
    fs::copy_file(data / bat, ours.dir / bat);
    fs::copy_file(data / bat, theirs.dir / bat);
  }
  ASSERT_EQ(ours.Run("/C COMPARE"), 0);
  const auto expected = Tree(ours.dir);
  EXPECT_NE(expected.at("LOG.TXT").find("chained to with chained\r\n"), std::string::npos);
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
  fs::create_directories(theirs.root / "home");
  // Headless, with a time limit: a DOSBox that does not finish fails the test instead of hanging it.
  const std::string run = "cd '" + theirs.dir.string() + "' && HOME='" + (theirs.root / "home").string() +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -noconsole -c 'mount c \"" +
                          theirs.dir.string() + "\"' -c c: -c 'CALL COMPARE.BAT' -c exit >/dev/null 2>&1";
  const int status = std::system(run.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dosbox did not finish: " << status;
  fs::remove_all(theirs.dir / "stdout.txt");   // SDL's own files, where a build writes them
  fs::remove_all(theirs.dir / "stderr.txt");
  EXPECT_EQ(Tree(theirs.dir), expected);
}

}  // namespace
