// DOS programs on the machine's processor: the programs of tests/dos run
// from COMMAND as a user runs them (a host process, its output and exit code
// read back), and from a machine program in the test's own process where the
// test must type keys or watch the machine's own state. Every COMMAND run is
// under `timeout`, every in-process run under the processor's time limit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "machine/bios_internal.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "support/dos_folder.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDosPrograms = fs::path(TOLVANE_BUILD_DIR) / "tests" / "dos";

std::string Without_Cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

using test::Dos_Folder;

bool Programs_Built() { return fs::exists(kDosPrograms / "HELLO.COM") && fs::exists(kDosPrograms / "SORTL.COM"); }

TEST(Dos_Cpu, ProgramsRunFromCommandWithTheirOutputAndExitCode) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("PATCH.BIN", "\xB0\x02\xC3");  // mov al, 2 / ret
  fs::create_directories(f.root / "outside");
  std::ofstream(f.root / "outside" / "SECRET.TXT") << "secret";
  fs::create_directory_symlink(f.root / "outside", f.c / "LINK");
  // Programs of a few bytes that once brought the host down.
  f.Write("FFE8.COM", "\xFF\xE8");  // JMP FAR with a register operand
  f.Write("FFD8.COM", "\xFF\xD8");  // CALL FAR with a register operand
  f.Write("FFDC.COM", "\xFF\xDC");
  f.Write("FFEC.COM", "\xFF\xEC");
  // 33 bytes: a line, then AL 0 and DS:BX+SI on its own PSP, and on into
  // the zeros after it (ADD [BX+SI],AL, a store into its own code's page)
  // round the segment to the INT 20h at PSP:0.
  f.Write("ZEROS.COM", std::string("\xEB\x0EZeros next\r\n$\x90\xBA\x02\x01\xB4\x09\xCD\x21"
                                   "\x31\xC0\x31\xDB\x31\xF6\x89\xF7\x90\x00",
                                   33));
  // Its PSP cleared whole, then a loop for the timer to find.
  f.Write("WIPEPSP.COM", std::string("\x31\xC0\x31\xFF\xB9\x30\x00\xFC\xF3\xAB\xFB\xEB\xFE", 13));
  // Its INT 20h reused as a word of data, two ticks waited for on
  // 0040:006C, a 4Ch end.
  f.Write("REUSEPSP.COM", std::string("\xC7\x06\x00\x00\x00\x00\xFB\x31\xC0\x8E\xC0\x26\x8B\x1E\x6C\x04"
                                      "\x26\xA1\x6C\x04\x29\xD8\x83\xF8\x02\x72\xF5\xB8\x00\x4C\xCD\x21",
                                      32));
  f.Write("TSR21.BAT", "@TSR21\r\n@HELLO 4\r\n");
  // AL and AH at the start as the program's exit code: FFh where its first
  // (second) parameter names a drive that is not there.
  f.Write("DRVAL.COM", "\xB4\x4C\xCD\x21");          // mov ah, 4Ch / int 21h
  f.Write("DRVAH.COM", "\x88\xE0\xB4\x4C\xCD\x21");  // mov al, ah / mov ah, 4Ch / int 21h
  struct Case {
    const char* line;
    int code;
    const char* output;  // the whole of it, or where it ends in "...", its start
  };
  const Case cases[] = {
      {"HELLO 7 abc", 7, "Hello from DOS: 7 abc\r\n"},
      {"RELOC", 0, "Relocated data reached\r\n"},           // MZ relocations, SS:SP, a far call
      {"HOOK21", 3, "through the hook\r\n"},                // INT 21h hooked and chained
      {"TICKS", 0, "three ticks\r\n"},                      // INT 1Ch from the timer, 0040:006C moving
      {"WRAP", 0, ""},                                      // FFFF:0500 is 0000:04F0
      {"ALIAS", 2, ""},                                     // code patched through FFFF:xxxx runs fresh
      {"CODEOVER", 0, ""},                                  // code written, loaded or freed over code that ran
      {"SHRINK", 1, ""},                                    // a shrunk block's bytes given up stay
      {"SELFMOD", 2, ""},                                   // code read over by DOS runs fresh
      {"SELFMOD 1", 2, ""},                                 // also when the read went through a hook
      {"BADOP", 6, ""},                                     // UD2 through the program's INT 6
      {"WALLS", 0x25, ""},                                  // out through a link: 2 to read, 5 to write
      {"PORTS", 0, ""},                                     // timer count, CGA retrace, interrupt mask
      {"LOADRUN", 8, "Hello from DOS: 7\r\n"},            // 4B01h, started by hand, back through INT 22h
      {"WILD", 255, "\r\nMemory fault\r\n"},              // a write far beyond the megabyte
      {"FFE8", 255, "\r\nInvalid opcode at ..."},
      {"FFD8", 255, "\r\nInvalid opcode at ..."},
      {"FFDC", 255, "\r\nInvalid opcode at ..."},
      {"FFEC", 255, "\r\nInvalid opcode at ..."},
      {"ZEROS", 0, "Zeros next\r\n"},
      {"WIPEPSP", 7, "\r\nMemory allocation error\r\n"},
      {"REUSEPSP", 0, ""},
      // INT 21h taken by a TSR that chains to nothing: HELLO after it runs
      // on past its exit call into its data.
      {"TSR21.BAT", 255, "\r\nInvalid opcode at ..."},
      {"LOADEXIT", 5, ""},                                  // shrunk, a child loaded by 4B01h, ended at once
      {"PSP", 0, ""},                                       // PSP:5 reaching DOS through the wrap; 26h and 55h
      {"CALLS", 0, "A       B\r\nA\tB\r\n"},                 // 59h, 6Ch, 63h, label, 25h, 1Ah, CON:, TABs cooked and raw
      {"CLOSEJFT", 0, "ok\r\nok\r\nok\r\n"},                // a child's wild handle table leaves the parent's console
      {"DRVAL Q:", 0xFF, ""},
      {"DRVAL C: Q:", 0, ""},
      {"DRVAH C: Q:", 0xFF, ""},
      {"DRVAH Q: C:", 0, ""},
      {"RETZERO", 0, ""},                                   // a .COM's RET reaches INT 20h over stale memory
      {"KEEPVEC", 0, ""},                                   // INT 22h-24h back from the child's PSP
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Run(c.line), c.code) << c.line;
    const std::string output = c.output;
    if (output.ends_with("..."))
      EXPECT_TRUE(f.Output().starts_with(output.substr(0, output.size() - 3))) << c.line << ": " << f.Output();
    else
      EXPECT_EQ(f.Output(), c.output) << c.line;
  }
  EXPECT_FALSE(fs::exists(f.root / "outside" / "NEW.TXT"));
}

TEST(Dos_Cpu, AProgramRunByCommandGetsAtLeast600KiB) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  // With an environment of a desktop's size, which COMMAND and its child both hold.
  EXPECT_GE(f.Run("MEMSIZE", "", "", "DESKTOP=" + std::string(3000, 'x')), 600 / 4);
}

TEST(Dos_Cpu, AnInvalidOpcodeNobodyHandlesEndsTheProgramWithAMessage) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  EXPECT_EQ(f.Run("BADOP 1"), 255);
  EXPECT_NE(f.Output().find("Invalid opcode at "), std::string::npos) << f.Output();
}

TEST(Dos_Cpu, NestedExecThreeDeepKeepsTheRedirectedHandles) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  EXPECT_EQ(f.Run("NEST 3 > LEVELS.TXT"), 3);
  EXPECT_EQ(f.File("LEVELS.TXT"), "level 3\r\nlevel 2\r\nlevel 1\r\n");
  EXPECT_EQ(f.File("INNER.TXT"), "level 0\r\n");  // level 1's handle 1, inherited by level 0
}

TEST(Dos_Cpu, AKeyboardBufferTailWrittenOverByTheProgramIsNoEndlessRing) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  // Walked for ever, the ring would take memory without end: COMMAND is
  // held to a little, so such a fault ends it instead of the host.
#ifdef __SANITIZE_ADDRESS__
  const std::string held = "ASAN_OPTIONS=hard_rss_limit_mb=1500";
#else
  const std::string held = "prlimit --as=4000000000";
#endif
  EXPECT_EQ(f.Run("KBRING", "", "", held), 0);
  EXPECT_EQ(f.Output(), "ring\r\n");
}

TEST(Dos_Cpu, ADosProgramStartsCommandAsAHostProcessWithItsRedirectedHandle) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  EXPECT_EQ(f.Run("RUNCMD"), 0);
  EXPECT_EQ(f.File("CMDOUT.TXT"), "inner\r\n");
}

// A child COMMAND runs as a host process of its own; the drive and the
// directories it changed are the machine's when it ends: the current
// directory, the current drive, another drive's directory.
TEST(Dos_Cpu, AChildCommandsDirectoriesComeBackToItsParent) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  fs::create_directories(f.c / "SUB");
  fs::create_directories(f.root / "d" / "DEEP");
  f.Write("T.BAT",
          "@ECHO OFF\r\nZ:\\COMMAND /C CD SUB\r\nCD\r\nZ:\\COMMAND /C D:\r\nCD\r\n"
          "Z:\\COMMAND /C CD C:\\\r\nZ:\\COMMAND /C CD DEEP\r\nCD C:\r\nCD\r\n");
  EXPECT_EQ(f.Run("T", "", ",D=" + (f.root / "d").string()), 0);
  EXPECT_EQ(f.Output(), "C:\\SUB\r\nD:\\\r\nC:\\\r\nD:\\DEEP\r\n");
}

TEST(Dos_Cpu, ACriticalErrorCallsTheProgramsOwnInt24) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  fs::create_directories(f.root / "a");
  EXPECT_EQ(f.Run("CRIT", "", ",A=" + (f.root / "a").string() + ":ro"), 0x80 | 83);  // 83: failed on INT 24h
  EXPECT_FALSE(fs::exists(f.root / "a" / "NEW.TXT"));
}

TEST(Dos_Cpu, AProgramThatWritesOverCommandsMemoryEndsCommandWithError7) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  EXPECT_EQ(f.Run("CLOBBER"), 7);
  EXPECT_NE(f.Output().find("Memory allocation error"), std::string::npos) << f.Output();
}

TEST(Dos_Cpu, AVectorLeftPointingIntoAnEndedProgramIsPutBack) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("T.BAT", "@ECHO OFF\r\nHOOKEXIT\r\nUSE60\r\nIF ERRORLEVEL 1 ECHO stale\r\nIF NOT ERRORLEVEL 1 ECHO unhooked\r\n");
  f.Run("T.BAT");
  EXPECT_EQ(Without_Cr(f.Output()), "unhooked\n");
}

TEST(Dos_Cpu, AResidentProgramsHandlerServesTheNextProgram) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("T.BAT", "@ECHO OFF\r\nTSR\r\nUSE60\r\nIF ERRORLEVEL 52 ECHO served\r\n");
  f.Run("T.BAT");
  EXPECT_EQ(Without_Cr(f.Output()), "served\n");
}

TEST(Dos_Cpu, TheDosboxRunnerIsFoundOnTheHostPathWhateverTheDosPathSays) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
  Dos_Folder f;
  f.Write("T.BAT", "@ECHO OFF\r\nPATH C:\\SUB\r\nHELLO 4\r\nIF ERRORLEVEL 4 ECHO four\r\n");
  f.Run("T.BAT", "", "", "DOSRUNNER=dosbox");
  EXPECT_EQ(Without_Cr(f.Output()), "Hello from DOS: 4\nfour\n");
}

TEST(Dos_Cpu, RedirectionPipesAndErrorlevelReachACProgram) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("FRUIT.TXT", "pear\r\napple\r\nfig\r\n");
  const char* sorted = "apple\nfig\npear\n";
  EXPECT_EQ(f.Run("SORTL < FRUIT.TXT"), 3);
  EXPECT_EQ(Without_Cr(f.Output()), sorted);
  EXPECT_EQ(f.Run("TYPE FRUIT.TXT | SORTL"), 3);
  EXPECT_EQ(Without_Cr(f.Output()), sorted);
  EXPECT_EQ(f.Run("SORTL", "kiwi\nbanana\n"), 2);  // COMMAND's own standard input
  EXPECT_EQ(Without_Cr(f.Output()), "banana\nkiwi\n");
  f.Write("T.BAT", "@ECHO OFF\r\nSORTL SORTED.TXT < FRUIT.TXT\r\nIF ERRORLEVEL 4 ECHO four\r\nIF ERRORLEVEL 3 ECHO three\r\n");
  f.Run("T.BAT");
  EXPECT_EQ(Without_Cr(f.Output()), "3 lines to SORTED.TXT\nthree\n");
  EXPECT_EQ(Without_Cr(f.File("SORTED.TXT")), sorted);
}

TEST(Dos_Cpu, RedirectionTakesNoHandleOfTheProgramsOwn) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Dos_Folder f;
  f.Write("FRUIT.TXT", "pear\r\napple\r\n");
  // Handles 0-4 are the standard ones however they are redirected, so the
  // program's own files get 5 and 6, in every place of a pipe too.
  for (const char* line : {"HANDLES", "HANDLES > SAID.TXT", "HANDLES < FRUIT.TXT", "HANDLES >> SAID.TXT < FRUIT.TXT",
                           "TYPE FRUIT.TXT | HANDLES", "TYPE FRUIT.TXT | HANDLES | SORTL > SORTED.TXT"}) {
    f.Run(line);
    EXPECT_EQ(f.Output(), "handles 05 06\r\n") << line;
  }
  f.Write("T.BAT", "@ECHO OFF\r\nHANDLES > SAID.TXT\r\nIF ERRORLEVEL 7 ECHO shifted\r\n");
  EXPECT_EQ(f.Run("T.BAT"), 6);
  EXPECT_EQ(f.Output(), "handles 05 06\r\n");
}

// ---- in the test's own process ---------------------------------------------------------------

// EXECs C:\`name` from a machine program with the command tail `tail` (its
// count byte first); gives EXEC's error, and 4Dh's AX in `ax`.
int Exec_Here(const std::string& name, std::uint16_t& ax, const std::string& tail = std::string("\0\r", 2)) {
  constexpr std::uint32_t kPath = 0x500, kBlock = 0x580, kTail = 0x5A0;
  std::memset(mem::Ptr(kPath), 0, 0x100);
  std::memcpy(mem::Ptr(kPath), name.data(), name.size());
  std::memcpy(mem::Ptr(kTail), tail.data(), std::min<std::size_t>(tail.size(), 0x60));
  mem::Poke_Word(kBlock + 2, kTail & 0xF);
  mem::Poke_Word(kBlock + 4, kTail >> 4);
  const int e = dos::Exec(kPath, kBlock);
  Regs r;
  r.ax = 0x4D00;
  ivt::Interrupt(0x21, r);
  ax = r.ax;
  return e;
}

struct Time_Limit {
  explicit Time_Limit(std::uint32_t ms) { cpu::Set_Time_Limit(ms); }
  ~Time_Limit() { cpu::Set_Time_Limit(0); }
};

TEST(Dos_Cpu, CtrlCCallsTheProgramsInt23WhichEndsIt) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  fs::copy_file(kDosPrograms / "CTRLC.COM", m.Path("CTRLC.COM"));
  const Time_Limit limit(20000);
  m.Key(0x2E03);  // Ctrl-C
  m.Run_Body([&] {
    std::uint16_t ax = 0;
    EXPECT_EQ(Exec_Here("CTRLC.COM", ax), 0);
    EXPECT_EQ(ax >> 8, 1) << "ended by Ctrl-C";
  });
  bool said = false;
  for (int row = 0; row < 25; ++row) said |= m.Row(row).find("break handled") != std::string::npos;
  EXPECT_TRUE(said);
}

// What a program started by EXEC finds: its tail, and Ctrl-C as BREAK and
// the entry into its INT 23h have it; 4Dh's AX after it ends (AH 1: ended
// by Ctrl-C).
TEST(Dos_Cpu, AProgramSeesItsTailAndCtrlCAsDosGivesThem) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  struct Case {
    const char* what;
    const char* program;
    std::string tail;
    std::uint16_t ax;
  };
  const Case cases[] = {
      {"the tail ends at its CR, whatever its count says", "TAILLEN.COM", std::string("\x0A ab\rXXXXXX", 11), 3},
      {"BREAK ON: a Ctrl-C is seen on any call", "BREAKON.COM", std::string("\x02 1\r", 4), 0x0100},
      {"BREAK OFF: only console calls see it", "BREAKON.COM", std::string("\x02 0\r", 4), 0x0002},
      {"INT 23h is entered with IF and TF clear", "CTRLCIF.COM", std::string("\0\r", 2), 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Write_File("TAILLEN.COM", std::string("\xA0\x80\x00\xB4\x4C\xCD\x21", 7));  // mov al, [80h] / mov ah, 4Ch / int 21h
    fs::copy_file(kDosPrograms / "BREAKON.COM", m.Path("BREAKON.COM"));
    fs::copy_file(kDosPrograms / "CTRLCIF.COM", m.Path("CTRLCIF.COM"));
    const Time_Limit limit(20000);
    m.Key(0x2E03);  // Ctrl-C
    m.Run_Body([&] {
      std::uint16_t ax = 0xFFFF;
      EXPECT_EQ(Exec_Here(c.program, ax, c.tail), 0);
      EXPECT_EQ(ax, c.ax);
    });
  }
}

TEST(Dos_Cpu, AKeyReachesAProgramThatHooksInt09ThroughPort60) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  fs::copy_file(kDosPrograms / "KBD.COM", m.Path("KBD.COM"));
  const Time_Limit limit(20000);
  m.Run_Body([&] {
    bios::hw::Put_Key(0x1E61);  // a, as the keyboard would have it
    std::uint16_t ax = 0;
    EXPECT_EQ(Exec_Here("KBD.COM", ax), 0);
    EXPECT_EQ(ax & 0xFF, 0x1E);
  });
}

// A .COM of no bytes is no program: EXEC refuses it with "invalid format".
TEST(Dos_Cpu, AnEmptyComIsRefused) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  m.Write_File("EMPTY.COM", "");
  m.Run_Body([&] {
    std::uint16_t ax = 0;
    EXPECT_EQ(Exec_Here("EMPTY.COM", ax), 11);
  });
}

// While a program waits for a key, DOS is idle through INT 28h, and a key
// INT 16h gives has gone through the program's INT 09h hook first.
TEST(Dos_Cpu, AWaitForAKeyCallsInt28AndTheInt09Hook) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  fs::copy_file(kDosPrograms / "KBDWAIT.COM", m.Path("KBDWAIT.COM"));
  const Time_Limit limit(20000);
  m.Key(0x1E61);
  m.Key(0x3062);
  m.Run_Body([&] {
    std::uint16_t ax = 0xFFFF;
    EXPECT_EQ(Exec_Here("KBDWAIT.COM", ax), 0);
    EXPECT_EQ(ax & 0xFF, 0);
  });
}

TEST(Dos_Cpu, CtrlZAtTheKeyboardEndsAProgramsInput) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  struct Case {
    const char* program;
    const char* before;  // typed before the Ctrl-Z
    const char* after;   // and after it
    int code;
  };
  const Case cases[] = {
      {"LINES.COM", "pear\rfig\r", "\r", 2},  // a C library's fgets sees the end of the file
      {"READCON.COM", "ab", "cd\r", 3},       // the line up to and including the Ctrl-Z
  };
  for (const Case& c : cases) {
    Test_Machine m;
    fs::copy_file(kDosPrograms / c.program, m.Path(c.program));
    const Time_Limit limit(20000);
    m.Keys(c.before);
    m.Key(0x2C1A);  // Ctrl-Z
    m.Keys(c.after);
    m.Run_Body([&] {
      std::uint16_t ax = 0;
      EXPECT_EQ(Exec_Here(c.program, ax), 0);
      EXPECT_EQ(ax, c.code) << c.program;
    });
  }
}

TEST(Dos_Cpu, AProgramThatNeverEndsIsStoppedByTheTimeLimit) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  fs::copy_file(kDosPrograms / "FOREVER.COM", m.Path("FOREVER.COM"));
  const Time_Limit limit(300);
  m.Run_Body([&] {
    std::uint16_t ax = 0;
    EXPECT_EQ(Exec_Here("FOREVER.COM", ax), 0);
    EXPECT_EQ(ax & 0xFF, 255);
  });
}

unsigned Env_Number(const char* name, unsigned otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? unsigned(std::strtoul(v, nullptr, 10)) : otherwise;
}

// Programs of random bytes, each a .COM of 1 to 256 bytes from its own
// seed: whatever one does, it ends (its own exit, a fault's line, the time
// limit, a wait for a key that a headless run never gets) and the host goes
// on. TOLVANE_RANDOM_PROGRAMS sets how many (100000 for a long run),
// TOLVANE_RANDOM_SEED the first seed; the seed being run is on standard
// error, so a crash names it.
TEST(Dos_Cpu, ProgramsOfRandomBytesEndAndLeaveTheHostRunning) {
  const unsigned count = Env_Number("TOLVANE_RANDOM_PROGRAMS", 300);
  const unsigned first = Env_Number("TOLVANE_RANDOM_SEED", 1);
  for (unsigned seed = first; seed - first < count; ++seed) {
    std::fprintf(stderr, "random program %u\n", seed);
    std::mt19937 random(seed);
    std::string bytes(1 + random() % 256, '\0');
    for (char& b : bytes) b = char(random());
    Test_Machine m;
    m.Write_File("RANDOM.COM", bytes);
    const Time_Limit limit(50);
    bool waited_for_a_key = false;
    int code = -1;
    try {
      code = m.Run([](const std::vector<std::string>&) {
        std::uint16_t ax = 0;
        Exec_Here("RANDOM.COM", ax);
      });
    } catch (const headless::Out_Of_Keys&) {
      waited_for_a_key = true;
    }
    EXPECT_TRUE(waited_for_a_key || (code >= 0 && code <= 255)) << "seed " << seed;
  }
}

TEST(Dos_Cpu, ABrokenMemoryChainEndsTheMachineProgramWithError7) {
  if (!Programs_Built()) GTEST_SKIP() << "nasm or bcc is not installed";
  Test_Machine m;
  fs::copy_file(kDosPrograms / "MCBBAD.COM", m.Path("MCBBAD.COM"));
  const Time_Limit limit(20000);
  m.Run_Body_Ending(7, [&] {
    std::uint16_t ax = 0;
    Exec_Here("MCBBAD.COM", ax);
  });
}

}  // namespace
