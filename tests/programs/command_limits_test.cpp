// COMMAND under what the input can do to it: pipes of two COMMANDs at once
// in one folder, lines of any length, folders that lead back up, answers
// from a host pipe, words that name nothing, names that hold control bytes,
// signals that end a line half-way.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>

#include "programs/command_folder.h"

namespace {

using namespace command_test;

// Each COMMAND's pipe files have names of their own: neither reads the
// other's, and none is left behind.
TEST(CommandLimits, TwoCommandsPipeInOneFolderAtOnce) {
  Folder f;
  std::string a, b, expected_a, expected_b;
  for (int i = 0; i < 25; ++i) {
    a += "ECHO a" + std::to_string(i) + "| sort >> A.OUT\r\n";
    b += "ECHO b" + std::to_string(i) + "| sort | sort >> B.OUT\r\n";
    expected_a += "a" + std::to_string(i) + "\r\n";
    expected_b += "b" + std::to_string(i) + "\r\n";
  }
  f.Write("A.BAT", "@ECHO OFF\r\n" + a);
  f.Write("B.BAT", "@ECHO OFF\r\n" + b);
  const std::string command = "cd '" + f.dir.string() + "' && for x in A B; do env -i PATH=/usr/bin:/bin " +
                              "DOSCLOCK=2026-12-24T09:30:00 DOSDRIVES=C=" + f.dir.string() + " '" + kCommand.string() +
                              "' $x.BAT </dev/null >/dev/null 2>&1 & done; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(f.Read("A.OUT"), expected_a);
  EXPECT_EQ(f.Read("B.OUT"), expected_b);
  for (const auto& e : fs::directory_iterator(f.dir)) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "A.BAT" || n == "B.BAT" || n == "A.OUT" || n == "B.OUT") << "left behind: " << n;
  }
}

// A signal that ends COMMAND while a line's first stage runs ends it through
// its exit chain: its exit code is 128 + the signal, its pipe files are gone,
// and a terminal it held in raw mode for a key is given back as it was. The
// terminal cases run COMMAND on a pseudo-terminal of `script`.
TEST(CommandLimits, SignalMidPipeRemovesThePipeFiles) {
  struct Case {
    int sig;
    const char* line;
    bool terminal;
  } cases[] = {
      {SIGTERM, "sleep 30 | sort", false},
      {SIGHUP, "sleep 30 | sort", false},
      {SIGTERM, "PAUSE | sort", true},
      {SIGHUP, "PAUSE | sort", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.terminal ? " on a terminal" : "") + ", signal " + std::to_string(c.sig));
    Folder f;
    auto beside = [&](const std::string& name) {
      std::ifstream in(f.root / name);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // COMMAND runs in the background; once its pipe file is in the folder
    // (the folder is empty before) it gets the signal.
    std::ofstream(f.root / "RUN.SH")
        << "cd '" << f.dir.string() << "'\n"
        << "stty -g > ../BEFORE 2>/dev/null\n"
        << "env -i PATH=/usr/bin:/bin DOSDRIVES=C=" << f.dir.string() << " '" << kCommand.string()
        << "' /C '" << c.line << "' " << (c.terminal ? "</dev/tty" : "</dev/null") << " >../OUT.TXT 2>&1 &\n"
        << "p=$!\n"
        << "for i in $(seq 100); do [ -n \"$(ls)\" ] && break; sleep 0.05; done\n"
        << "ls > ../SEEN; sleep 0.3; kill -" << c.sig << " $p; wait $p; echo $? > ../CODE\n"
        << "stty -g > ../AFTER 2>/dev/null\n";
    // `script` types nothing: its input is a FIFO that this shell holds
    // open and never writes. Stopped after a minute: the test fails rather
    // than hangs.
    const std::string root = f.root.string();
    const std::string script = "sh '" + root + "/RUN.SH'";
    const std::string run =
        c.terminal ? "cd '" + root + "' && mkfifo KEYS && exec 3<>KEYS && timeout -k 5 60 script -qec \"" + script +
                         "\" /dev/null <KEYS >/dev/null 2>&1"
                   : "timeout -k 5 60 " + script;
    // How the run ended is in the files it leaves; only a shell that never
    // started is a fault here.
    ASSERT_NE(std::system(run.c_str()), -1) << run;
    EXPECT_NE(beside("SEEN"), "") << "no pipe file was made";
    EXPECT_EQ(beside("CODE"), std::to_string(128 + c.sig) + "\n") << f.Read("OUT.TXT");
    EXPECT_TRUE(fs::is_empty(f.dir)) << "left behind: " << beside("SEEN");
    if (c.terminal) {
      EXPECT_NE(beside("BEFORE"), "");
      EXPECT_EQ(beside("AFTER"), beside("BEFORE"));
    }
  }
}

// A signal ends COMMAND through its exit chain also when nothing waits for
// a key: a batch file's loop with standard input not a terminal, a COPY in
// a batch file, a DOS program's loop in a pipe's first stage (SIGINT is not
// tried: a background job of a script ignores it). The exit code is 128 +
// the signal, and the drive holds only what it held before: COPY's file
// beside its destination and the pipe file are gone, the old destination
// is whole.
TEST(CommandLimits, SignalEndsALoopOrACopyWithoutATerminal) {
  const fs::path forever = fs::path(TOLVANE_BUILD_DIR) / "tests" / "dos" / "FOREVER.COM";
  if (!fs::exists(forever)) GTEST_SKIP() << "nasm is not installed";
  struct Case {
    int sig;
    const char* line;
    const char* wait_for;   // a shell test that holds once COMMAND is at work
  } cases[] = {
      {SIGTERM, "LOOP.BAT", "-s ../OUT.TXT"},
      {SIGHUP, "LOOP.BAT", "-s ../OUT.TXT"},
      {SIGTERM, "COPYBIG.BAT", "-n \"$(ls | grep '^\\$')\""},
      {SIGTERM, "FOREVER | sort", "$(ls | wc -l) -gt 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + ", signal " + std::to_string(c.sig));
    Folder f;
    f.Write("LOOP.BAT", ":TOP\r\nGOTO TOP\r\n");
    f.Write("COPYBIG.BAT", "@ECHO OFF\r\nCOPY BIG.DAT OLD.TXT\r\nECHO copied\r\n");
    f.Write("OLD.TXT", "old");
    fs::copy_file(forever, f.Path("FOREVER.COM"));
    f.Write("BIG.DAT", "");
    fs::resize_file(f.Path("BIG.DAT"), std::uintmax_t(1) << 31);   // sparse: long to copy, nothing to store
    std::ofstream(f.root / "RUN.SH")
        << "cd '" << f.dir.string() << "'\n"
        << "env -i PATH=/usr/bin:/bin DOSDRIVES=C=" << f.dir.string() << " '" << kCommand.string() << "' /C '"
        << c.line << "' </dev/null >../OUT.TXT 2>&1 &\n"
        << "p=$!\n"
        << "for i in $(seq 1000); do [ " << c.wait_for << " ] && break; sleep 0.01; done\n"
        << "ls > ../SEEN; kill -" << c.sig << " $p\n"
        // One that does not end in five seconds is killed: the test fails rather than hangs.
        << "for i in $(seq 500); do kill -0 $p 2>/dev/null || break; sleep 0.01; done\n"
        << "kill -KILL $p 2>/dev/null; wait $p; echo $? > ../CODE\n";
    std::system(("timeout -k 5 60 sh '" + (f.root / "RUN.SH").string() + "'").c_str());
    std::ifstream seen(f.root / "SEEN"), code(f.root / "CODE");
    const std::string was(std::istreambuf_iterator<char>(seen), {});
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(code), {}), std::to_string(128 + c.sig) + "\n");
    std::string now;
    for (const auto& e : fs::directory_iterator(f.dir)) now += e.path().filename().string() + " ";
    EXPECT_EQ(now.size(), std::string("LOOP.BAT COPYBIG.BAT OLD.TXT FOREVER.COM BIG.DAT ").size())
        << now << "; at the signal: " << was;
    EXPECT_EQ(f.Read("OLD.TXT"), "old");
    EXPECT_EQ(f.Read("OUT.TXT").find("copied"), std::string::npos);
  }
}

// What COPY was writing beside a destination when COMMAND was killed
// (SIGKILL runs no exit chain) goes when the prompt next starts in that
// directory, and when a COPY next writes into the directory it was in;
// files of other names stay.
TEST(CommandLimits, CopysFilesLeftByAKilledCommandAreRemovedLater) {
  Folder f;
  const char* const left[] = {"$0A1B2C3.TXT", "SUB/$FFFFFFF.COM", "SUB/$ABCDEF0"};
  const char* const kept[] = {"$NOTHEX0.TXT", "0A1B2C3D.TXT", "$0A1B2C.TXT", "SUB/NOTES.TXT"};
  for (const char* n : left) f.Write(n, "half");
  for (const char* n : kept) f.Write(n, "mine");
  f.Write("SUB/OLD.TXT", "old");
  ASSERT_EQ(f.Run("", "", "", "printf 'EXIT\\r\\n'"), 0);
  EXPECT_FALSE(f.Exists(left[0]));
  EXPECT_TRUE(f.Exists(left[1]));   // no COPY went there yet
  ASSERT_EQ(f.Run("/C 'COPY 0A1B2C3D.TXT SUB\\OLD.TXT'"), 0) << f.Read("OUT.TXT");
  for (const char* n : left) EXPECT_FALSE(f.Exists(n)) << n;
  for (const char* n : kept) EXPECT_EQ(f.Read(n), "mine") << n;
  EXPECT_EQ(f.Read("SUB/OLD.TXT"), "mine");
}

// Chains of IF and CALL as long as a line can make them take no host stack;
// FOR within FOR is refused as DOS refuses it.
TEST(CommandLimits, ChainsOfAnyLengthOnOneLine) {
  std::string ifs, calls;
  for (int i = 0; i < 30000; ++i) ifs += "IF 1==1 ";
  for (int i = 0; i < 5000; ++i) calls += "CALL ";
  struct Case {
    std::string batch;
    const char* printed;
  } const cases[] = {
      {"@" + ifs + "ECHO deep\r\n", "deep\n"},
      {"@" + ifs + "IF 1==2 ECHO never\r\n@ECHO after\r\n", "after\n"},
      {"@" + calls + "ECHO called\r\n", "called\n"},
      {"@ECHO OFF\r\nFOR %%A IN (1 2) DO IF 1==1 FOR %%B IN (3) DO ECHO %%A%%B\r\n",
       "FOR cannot be nested\nFOR cannot be nested\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch.substr(0, 40));
    Folder f;
    EXPECT_EQ(f.Batch(c.batch), Dos(c.printed));
  }
}

// Two links back up inside the drive: DIR /S lists each folder on the way
// down once and ends.
TEST(CommandLimits, DirSubdirectoriesEndsOverLoops) {
  Folder f;
  f.Write("TOP/SUB/X.TXT", "x");
  fs::create_directory_symlink("..", f.Path("TOP/SUB/UP"));
  fs::create_directory_symlink("../..", f.Path("TOP/SUB/UPUP"));
  f.Run("/C 'DIR /S /B TOP'");
  EXPECT_EQ(f.Read("OUT.TXT"), Dos("C:\\TOP\\SUB\nC:\\TOP\\SUB\\UP\nC:\\TOP\\SUB\\UPUP\nC:\\TOP\\SUB\\X.TXT\n"
                                   "C:\\TOP\\SUB\\UPUP\\TOP\n"));
}

// Answers and lines from a standard input that is a host pipe; at its end
// nothing waits.
TEST(CommandLimits, AnswersComeFromAPipedStandardInput) {
  struct Case {
    const char* line;
    const char* input;   // printf format
    const char* printed;
    const char* file;    // a file the line leaves, and its bytes ("" none)
    const char* bytes;
  } const cases[] = {
      {"DEL SUB\\*.*", "Y\\r\\n", "All files in directory will be deleted!\nAre you sure (Y/N)?\n", "SUB/X.TXT", ""},
      {"DEL SUB\\*.*", "N\\r\\n", "All files in directory will be deleted!\nAre you sure (Y/N)?\n", "SUB/X.TXT", "x"},
      {"COPY CON NEW.TXT", "one\\r\\ntwo\\r\\n\\032\\r\\n", "        1 file(s) copied\n", "NEW.TXT", "one\r\ntwo\r\n"},
      {"PAUSE", "", "Press any key to continue . . .\n", "", ""},
      {"", "ECHO piped\\r\\nEXIT\\r\\nECHO never\\r\\n", "C:\\>ECHO piped\npiped\n\nC:\\>EXIT\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Folder f;
    f.Write("SUB/X.TXT", "x");
    const std::string args = *c.line ? "/C '" + std::string(c.line) + "'" : "";
    f.Run(args, "", "", "printf '" + std::string(c.input) + "'");
    EXPECT_EQ(f.Read("OUT.TXT"), Dos(c.printed));
    if (*c.file && *c.bytes) {
      EXPECT_EQ(f.Read(c.file), c.bytes);
    } else if (*c.file) {
      EXPECT_FALSE(f.Exists(c.file));
    }
  }
}

// "Bad command or file name" for what neither DOS nor the host PATH has,
// ERRORLEVEL left as it was; only a program of the host PATH goes to the
// host shell, and a host path only where that PATH would find it: never
// one that could lead off the drive.
TEST(CommandLimits, BadCommandWhereDosSaysIt) {
  struct Case {
    const char* line;
    const char* printed;
    int code;
  } const cases[] = {
      {"NOPE.EXE", "Bad command or file name\n", 0},
      {"NOPE.BAT x", "Bad command or file name\n", 0},
      {"CALL NOPE", "Bad command or file name\n", 0},
      {"nosuchprogram --help", "Bad command or file name\n", 0},
      {"FOR %V IN (CHILD NOPE) DO %V", "Bad command or file name\n", 3},
      {"true", "", 0},
      {"/bin/sh -c \"exit 4\"", "", 4},
      {"../x.sh", "Bad command or file name\n", 0},
      {"/tmp/../bin/sh -c true", "Bad command or file name\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Folder f;
    f.Child("CHILD.EXE");
    // A script just above the drive's folder, which the host shell would reach.
    std::ofstream(f.root / "x.sh") << "#!/bin/sh\necho ran > '" << (f.root / "RAN").string() << "'\n";
    fs::permissions(f.root / "x.sh", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(f.Run("/C '" + std::string(c.line) + "'", "", "CHILD_EXIT=3"), c.code);
    EXPECT_EQ(f.Read("OUT.TXT"), Dos(c.printed));
    EXPECT_FALSE(fs::exists(f.root / "RAN"));
  }
  // A path longer than EXEC takes is not found, not cut to another program.
  Folder f;
  std::string deep;
  while (deep.size() < 130) deep += "DIRECTRY/";
  f.Child(deep + "CHILD.EXE");
  f.Child(deep.substr(0, 124));   // the first 127 characters of its DOS name
  std::string dos_path = "C:\\" + deep + "CHILD.EXE";
  for (char& ch : dos_path)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(f.Batch("@" + dos_path + "\r\n"), Dos("File not found\n"));
  EXPECT_EQ(f.Read("REPORT.TXT"), "");
  EXPECT_EQ(f.Batch("@" + dos_path + "X\r\n"), Dos("File not found\n"));   // and none of that name
}

// A name that holds control bytes shows them as glyphs on the screen: it
// cannot move the cursor back over what is shown.
TEST(CommandLimits, ControlBytesNeverReachTheScreenRaw) {
  Folder f;
  // A host name with control bytes is no DOS name: it is listed, and
  // reached, by its short name.
  f.Write("A\b\bSAFE.TXT", "inside");
  f.Run("/C 'DIR /B'");
  EXPECT_EQ(f.Read("OUT.TXT"), "A__SAF~1.TXT\r\n");
  f.Run("/C 'TYPE A__SAF~1.TXT'");
  EXPECT_EQ(f.Read("OUT.TXT"), "inside");
  // A text that carries them (a variable's value) shows them as glyphs on
  // the screen, and goes into a file as the bytes it is.
  const std::string value = "V=\"$(printf 'A\\b\\bB')\"";
  f.Run("/C 'SET'", "", value);
  EXPECT_NE(f.Read("OUT.TXT").find("V=A\u25D8\u25D8B\r\n"), std::string::npos) << f.Read("OUT.TXT");
  f.Run("/C 'SET > LIST.TXT'", "", value);
  EXPECT_NE(f.Read("LIST.TXT").find("V=A\b\bB\r\n"), std::string::npos);
}

}  // namespace
