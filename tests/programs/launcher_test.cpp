// The swapping launcher, with a real child program: command tails and their
// cuts, notifications, the status messages, the image really leaving memory
// and coming back, the free-block list, and the fatal ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programs/launch/launcher.h"
#include "programs/launch/run_entry.h"
#include "programs/launch/swap_area.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/ems.h"
#include "machine/memory.h"
#include "machine/runtime.h"
#include "programs/menu/menu_file.h"
#include "support/machine_fixture.h"
#include "support/machine_probes.h"

namespace fs = std::filesystem;

namespace {

const fs::path kChild = fs::path(TOLVANE_BUILD_DIR) / "child" / "CHILD.EXE";
const fs::path kZDrive = fs::path(TOLVANE_BUILD_DIR) / "z";

// A machine whose C: holds the child; what the child saw goes to REPORT.TXT.
struct Launch_Machine {
  // Built without a boot of its own: the constructor body first lays down the child, drive Z: and
  // CHILD_REPORT in the configuration, then calls Boot. A test that changes m.config afterwards
  // boots again before its run.
  Test_Machine m;
  explicit Launch_Machine(std::vector<std::string> environment = {}) : m(environment, false) {
    fs::copy_file(kChild, m.Path("CHILD.EXE"));
    // Drives count from 0 for A:, so 25 is Z: and the 2 used further down is C:.
    machine::Drive_Settings& z = m.config.drives[25];
    z.mapped = true;
    z.root = kZDrive.string();
    z.read_only = true;
    Set_Env("CHILD_REPORT=" + m.Path("REPORT.TXT").string());
    m.Boot();
  }
  void Set_Env(const std::string& e) {
    auto& env = m.config.environment;
    // The key keeps its '=', so that setting "SHELL=" leaves a name that merely starts with SHELL
    // alone. The argument must contain an '=': without one, npos + 1 wraps to 0, the key is empty
    // and the prefix test matches every entry.
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& have) { return have.rfind(key, 0) == 0; });
    env.push_back(e);
  }
  std::string Report() const { return m.Read_File("REPORT.TXT"); }
};

// Kept at file scope because the notifier gets only a number and a value, with no context
// argument. Entries pile up across runs, so a test clears the vector before the run it checks.
std::vector<std::pair<int, int>> notes;
void Recording_Notifier(Byte n, std::uint16_t value) { notes.emplace_back(n, value); }

// Builds the text that a child's report starts with: {"A", "B"} gives "args=2", "arg1=[A]" and
// "arg2=[B]", each on a line of its own.
std::string Args(const std::vector<std::string>& args) {
  std::string s = "args=" + std::to_string(args.size()) + "\n";
  for (std::size_t i = 0; i < args.size(); ++i) s += "arg" + std::to_string(i + 1) + "=[" + args[i] + "]\n";
  return s;
}

TEST(Run_Swapped, BuildsProgramPathAndCommandTailWithTheirCuts) {
  // Exactly 63 characters, the longest program path that survives. The last case appends seven
  // more, and the cut back from 70 to 63 must leave this very path, where a copy of the child
  // waits.
  const std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFF\\CHILD.EXE";
  ASSERT_EQ(deep.size(), 63u);
  struct Case {
    const char* what;
    std::string command;
    bool interpreter;
    std::vector<std::string> args;
  };
  // How the expected lengths arise: without the interpreter the tail is the blank plus 129 x, 130
  // characters, and 126 of them hold the blank and 125 x. Through COMMAND, "/C " takes 3 and
  // "C:\CHILD.EXE " 13, so 126 leaves room for 110 y.
  const Case cases[] = {
      {"without the interpreter", "C:\\CHILD.EXE A B", false, {"A", "B"}},
      {"through COMMAND /C", "C:\\CHILD.EXE A  B", true, {"A", "B"}},
      {"bare name through COMMAND", "CHILD X", true, {"X"}},
      {"tail cut to 126", "C:\\CHILD.EXE " + std::string(129, 'x'), false, {std::string(125, 'x')}},
      {"/C tail cut to 127 then 126", "C:\\CHILD.EXE " + std::string(130, 'y'), true, {std::string(110, 'y')}},
      {"program path cut to 63", deep + "1234567", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch_Machine lm;
    fs::create_directories(lm.m.Path("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFF"));
    fs::copy_file(kChild, lm.m.Path("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFF/CHILD.EXE"));
    // No case expects -99, so it shows up if the body never gets as far as the assignment.
    std::int16_t result = -99;
    lm.m.Run_Body([&] {
      Launcher_Init();
      result = Run_Swapped(c.command, c.interpreter, nullptr, "KWZ.$$$");
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lm.Report().substr(0, lm.Report().find("cwd=")), Args(c.args));
  }
}

TEST(Run_Swapped, SendsTheNotificationsForEachKindOfRun) {
  struct Case {
    const char* what;
    const char* command;
    bool interpreter;
    const char* comspec;  // nullptr: the machine's COMMAND
    int result;
    // The order matters as well as the numbers. 0 comes first and 3 last; between them an empty
    // command sends 1 and a program sends 2, while a shell that fails to start sends 1 and then 2.
    std::vector<int> numbers;
  } const cases[] = {
      {"a command", "C:\\CHILD.EXE", false, nullptr, 0, {0, 2, 3}},
      {"a shell", "", false, "C:\\CHILD.EXE", 0, {0, 1, 3}},
      {"a shell that cannot start", "", true, "", 2, {0, 1, 2, 3}},
      {"a missing program", "C:\\NOPE.EXE", false, nullptr, 2, {0, 2, 3}},
      {"COMSPEC empty", "DIR", true, "", 2, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch_Machine lm;
    lm.Set_Env("SHELL=" + lm.m.Path("CHILD.EXE").string());  // the interactive session runs the child
    if (c.comspec) lm.Set_Env(std::string("COMSPEC=") + c.comspec);
    // The constructor has already booted with the old environment, so the changed SHELL and
    // COMSPEC need a second boot.
    lm.m.Boot();
    notes.clear();
    std::int16_t result = -99;
    std::uint16_t expected_kib = 0;
    lm.m.Run_Body([&] {
      Launcher_Init();
      // The distance from the swap boundary to the heap end in 16-byte paragraphs, less one, held
      // in 16 bits. Taking off 240 and shifting by 6 turns paragraphs into KiB, 64 to each: p =
      // 30000 gives 29760 >> 6 = 465.
      const auto p = std::uint16_t(std::uint16_t((rt::Heap_End() - rt::Swap_Boundary()) >> 4) - 1);
      expected_kib = std::uint16_t(std::uint16_t(p - 240) >> 6);
      result = Run_Swapped(c.command, c.interpreter, Recording_Notifier, "KWZ.$$$");
      EXPECT_EQ(rt::Dos_Error(), c.result);
    });
    EXPECT_EQ(result, c.result);
    std::vector<int> numbers;
    for (auto [n, value] : notes) {
      numbers.push_back(n);
      // Only notification 1 carries a size; the others must pass 0.
      EXPECT_EQ(value, n == 1 ? expected_kib : 0) << n;
    }
    EXPECT_EQ(numbers, c.numbers);
    if (c.result == 0) {
      EXPECT_NE(lm.Report().find("end\n"), std::string::npos);
    }
  }
}

// What the test process saw while the child ran (the child signals it).
struct During_Run {
  std::uint32_t from, to, table;
  // Volatile, like the two flags below, because a signal handler writes it while the test is
  // inside Run_Swapped.
  volatile std::uint64_t resident;
  volatile bool table_gone;
  volatile bool seen;
} during;

void On_Child_Signal(int) {
  // Measured before the loop below touches memory, since reading a page that was given back can
  // map it in again.
  during.resident = probes::Resident_Bytes(during.from, during.to);
  bool zero = true;
  for (std::uint32_t a = during.table; a < during.table + kRecordSize; ++a) zero = zero && mem::Peek_Byte(a) == 0;
  during.table_gone = zero;
  during.seen = true;
}

TEST(Run_Swapped, TakesTheImageOutOfMemoryAndBringsItBackWhole) {
  for (const char* ems : {"DOSEMS=4096", "DOSEMS=off"}) {
    SCOPED_TRACE(ems);
    const bool in_ems = std::strcmp(ems, "DOSEMS=off") != 0;
    Launch_Machine lm({ems, "CHILD_SIGNAL_PARENT=USR1"});
    struct sigaction sa {}, old {};
    sa.sa_handler = On_Child_Signal;
    sigaction(SIGUSR1, &sa, &old);
    // Both passes share this object. Clearing it also sets resident to 0, the very value hoped
    // for, which is why the test must ask for `seen` before it believes the figure.
    during = {};
    std::int32_t swapped = 0;
    lm.m.Run_Body([&] {
      Launcher_Init();
      Menu_Table& t = Table();
      // Gives the table bytes other than zero, so that finding it all zero during the run means
      // something.
      for (int i = 0; i < kEntries; ++i) t.menu_name[i] = "Entry " + std::to_string(i) + std::string(30, char('a' + i));
      t.title1 = "Title one";
      const Menu_Table before = t;

      // Holes in the heap, so the free-block list is not empty.
      const std::uint32_t a = rt::Get_Mem(3000), b = rt::Get_Mem(5000), c = rt::Get_Mem(7000);
      // The freed block lies between two that stay in use, so it has to be kept on the free list.
      rt::Free_Mem(b, 5000);
      // The list occupies the top of the heap, from this address, rounded down to a paragraph, up
      // to Heap_End. Its bytes are copied to be compared after the run.
      const std::uint32_t low = rt::Free_List_Low() & ~0xFu;
      const std::string list(reinterpret_cast<const char*>(mem::Ptr(low)), rt::Heap_End() - low);
      const std::uint32_t avail = probes::Mem_Avail(), largest = rt::Max_Avail(), top = rt::Heap_Ptr();

      // Only whole host pages can leave memory, so the start is rounded up and the end down. With
      // 4096-byte pages 0x12345 becomes 0x13000 and 0x45678 becomes 0x45000.
      during.from = (rt::Swap_Boundary() + mem::kHostPage - 1) & ~(mem::kHostPage - 1);
      during.to = rt::Heap_Ptr() & ~(mem::kHostPage - 1);
      during.table = std::uint32_t(reinterpret_cast<std::uint8_t*>(&t) - mem::Base());
      // An empty range would make the resident count 0 without proving anything. A failure here
      // leaves only the lambda; the check of `seen` after the run then stops the test.
      ASSERT_GT(during.to, during.from);

      EXPECT_EQ(Run_Swapped("C:\\CHILD.EXE", false, nullptr, "KWZ.$$$"), 0);
      swapped = Swap().bytes_to_swap;

      EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
      EXPECT_EQ(rt::Heap_Ptr(), top);
      EXPECT_EQ(probes::Mem_Avail(), avail);
      EXPECT_EQ(rt::Max_Avail(), largest);
      EXPECT_EQ(rt::Free_List_Low() & ~0xFu, low);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem::Ptr(low)), rt::Heap_End() - low), list);
      EXPECT_EQ(probes::Ems_Pages_Allocated(), 0);
      rt::Free_Mem(a, 3000);
      rt::Free_Mem(c, 7000);
    });
    // Restored before the first ASSERT after the run, because a failing ASSERT returns at once and
    // would leave the handler installed.
    sigaction(SIGUSR1, &old, nullptr);
    ASSERT_TRUE(during.seen);
    EXPECT_EQ(during.resident, 0u);
    EXPECT_TRUE(during.table_gone);
    const std::string report = lm.Report();
    if (in_ems) {
      EXPECT_NE(report.find("swap=absent"), std::string::npos) << report;
    } else {
      EXPECT_NE(report.find("swap=present size=" + std::to_string(swapped) + " attr=0x"), std::string::npos) << report;
      const std::size_t at = report.find("attr=0x");
      ASSERT_NE(at, std::string::npos);
      // stoi stops at the first character that is no hex digit. Other attribute bits may be set
      // too: 0x26 & 0x06 is still 0x06.
      EXPECT_EQ(std::stoi(report.substr(at + 7), nullptr, 16) & 0x06, 0x06) << report;  // hidden and system
      EXPECT_NE(report.find("mode=600"), std::string::npos) << report;
    }
    EXPECT_FALSE(lm.m.Exists("KWZ.$$$"));
  }
}

// Fills the screen with X and puts the cursor at the top left, so that any
// status message leaves its blanks behind.
void Mark_Screen() {
  con::Clr_Scr();
  // 240 characters fill rows 1 to 3, which covers the two rows where messages appear.
  for (int i = 0; i < 80 * 3; ++i) con::Write("X");
  con::Go_To_XY(1, 1);
}

TEST(Run_Swapped, StatusMessagesStayOffOnceEmsHasBeenUsed) {
  const std::string marks(80, 'X');
  {
    Launch_Machine lm({"DOSEMS=off"});
    lm.m.Run_Body([] {
      Launcher_Init();
      Mark_Screen();
      EXPECT_EQ(Run_Swapped("C:\\CHILD.EXE", false, nullptr, "KWZ.$$$"), 0);
      EXPECT_EQ(con::Where_X(), 1);
      EXPECT_EQ(con::Where_Y(), 1);
    });
    // "Swapping out..." blanked by 15 blanks, "Swapping in..." a line lower by 14.
    EXPECT_EQ(lm.m.Row(1).substr(0, 16), std::string(15, ' ') + "X");
    // The X after the blanks proves that no more than the message's own length was wiped.
    EXPECT_EQ(lm.m.Row(2).substr(0, 15), std::string(14, ' ') + "X");
  }
  Launch_Machine lm;
  lm.m.Run_Body([] {
    Launcher_Init();
    Mark_Screen();
    EXPECT_EQ(Run_Swapped("C:\\CHILD.EXE", false, nullptr, "KWZ.$$$"), 0);
    // EMS now full: the next run goes to the swap file, still without messages.
    std::uint16_t free = 0, total = 0, handle = 0;
    ASSERT_EQ(ems::Unallocated_Pages(free, total), 0);
    // Takes every free page, so the next run finds no EMS to swap to.
    ASSERT_EQ(ems::Allocate(free, handle), 0);
    EXPECT_EQ(Run_Swapped("C:\\CHILD.EXE", false, nullptr, "KWZ.$$$"), 0);
    ems::Release(handle);
  });
  EXPECT_EQ(lm.m.Row(1), marks);
  EXPECT_EQ(lm.m.Row(2), marks);
  // Both runs write to the same report, so it must show one child without a swap file and one with
  // it.
  const std::string report = lm.Report();
  EXPECT_NE(report.find("swap=absent"), std::string::npos);
  EXPECT_NE(report.find("swap=present"), std::string::npos);
}

TEST(Run_Swapped, ReportsNoSwapAreaAndLeavesEverythingAsItWas) {
  Launch_Machine lm({"DOSEMS=off"});
  // With EMS off and C: turned into a floppy, no place is left for the swap area, and Run_Swapped
  // answers -5 before any child starts.
  lm.m.config.drives[2].kind = machine::Drive_Kind::Floppy1440;
  lm.m.Boot();
  lm.m.Run_Body([] {
    Launcher_Init();
    const std::uint32_t avail = probes::Mem_Avail(), top = rt::Heap_Ptr();
    EXPECT_EQ(Run_Swapped("C:\\CHILD.EXE", false, nullptr, "KWZ.$$$"), -5);
    EXPECT_EQ(probes::Mem_Avail(), avail);
    EXPECT_EQ(rt::Heap_Ptr(), top);
    EXPECT_FALSE(Swap().file_allocated);
  });
  EXPECT_EQ(lm.Report(), "");
}

TEST(Run_Swapped, RefusesWhenTheFreeListDoesNotFitInTheHeap) {
  Launch_Machine lm;
  lm.m.Run_Body([] {
    Launcher_Init();
    std::vector<std::uint32_t> blocks;
    for (int i = 0; i < 2000; ++i) blocks.push_back(rt::Get_Mem(16));
    // Freeing every other block leaves 1000 holes that cannot merge, each with a live neighbour on
    // both sides; block 1999 stays in use and keeps the last hole apart from the heap top.
    for (std::size_t i = 0; i < blocks.size(); i += 2) rt::Free_Mem(blocks[i], 16);
    // Also keeps the unsigned subtraction of 64 on the next line from wrapping.
    ASSERT_GT(rt::Max_Avail(), 200u);
    const std::uint32_t rest = rt::Max_Avail() - 64;
    rt::Get_Mem(rest);
    ASSERT_LT(rt::Max_Avail(), rt::Heap_End() - (rt::Free_List_Low() & ~0xFu));
    const std::uint32_t avail = probes::Mem_Avail();
    notes.clear();
    EXPECT_EQ(Run_Swapped("C:\\CHILD.EXE", false, Recording_Notifier, "KWZ.$$$"), -1);
    // The refusal comes before even notification 0 is sent.
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(probes::Mem_Avail(), avail);
    EXPECT_EQ(probes::Ems_Pages_Allocated(), 0);
  });
  EXPECT_EQ(lm.Report(), "");
}

TEST(Run_Swapped, AnImageThatCannotComeBackEndsWithCodeOneAndNoSwapFileLeft) {
  Launch_Machine lm({"DOSEMS=off", "CHILD_TRUNCATE_SWAP=1"});
  lm.m.Run_Body_Ending(1, [] {
    Launcher_Init();
    Run_Swapped("C:\\CHILD.EXE", false, nullptr, "KWZ.$$$");
    // Reached only if Run_Swapped returns; the program should already have ended with code 1.
    ADD_FAILURE() << "the program went on after a failed read-back";
  });
  // Empty, because this end is an ordinary exit and not a run-time error.
  EXPECT_EQ(rt::Error_Report(), "");
  EXPECT_NE(lm.Report().find("truncated"), std::string::npos);
  EXPECT_FALSE(lm.m.Exists("KWZ.$$$"));
}

TEST(Run_Entry_Swapped, RunsRealProgramsInTheEntryDirectory) {
  Launch_Machine lm({"DOSEMS=off"});
  fs::create_directories(lm.m.Path("APPS"));
  fs::copy_file(kChild, lm.m.Path("APPS/CHILD.EXE"));
  lm.m.Run_Body([] {
    Launcher_Init();
    Clear_Table();
    Menu_Table& t = Table();
    // The table arrays count from 0 but entries from 1, so index 0 here is the entry 1 passed to
    // Program_Path and Run_Entry. Program_Path goes first, with the same strings that Run_Entry
    // then gets.
    t.mode[0] = "R";
    t.drive[0] = "C";
    t.path[0] = "APPS";
    t.command1[0] = "CHILD.EXE";
    t.parameters[0] = "/X";
    t.command2[0] = "CHILD TWO";
    Launch_Strings s;
    Program_Path(1, s);
    Run_Entry(1, s);
    std::string dir;
    dos::Get_Current_Directory(0, dir);
    EXPECT_EQ(dir, "");
  });
  const std::string cwd = "cwd=" + fs::canonical(lm.m.Path("APPS")).string() + "\n";
  const std::string report = lm.Report();
  // The search starts at 1 to pass over the "args=" that opens the report, and so finds where the
  // second command's part begins.
  const std::size_t second = report.find("args=", 1);
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_EQ(report.substr(0, report.find("swap=")), Args({"/X"}) + cwd) << report;
  EXPECT_EQ(report.substr(second, report.find("swap=", second) - second), Args({"TWO"}) + cwd) << report;
  EXPECT_NE(report.find("swap=present"), std::string::npos);
  EXPECT_FALSE(lm.m.Exists("APPS/KWZ.$$$"));
}

// A menu entry's DOS program runs in the memory COMMAND leaves it.
int entry_exit_code = -1;
// Stands in for the launcher in Launcher_Slot and passes the call on unchanged. It picks up the
// child's return code right after the run; the low byte is the exit code.
std::int16_t Launcher_Keeping_The_Exit_Code(std::string_view command, bool interpreter, Notifier n,
                                            std::string_view swap) {
  const std::int16_t error = Run_Swapped(command, interpreter, n, swap);
  entry_exit_code = dos::Child_Return_Code() & 0xFF;
  return error;
}

// The program reports its memory through its exit code, in units of 4 KiB, so 600 KiB is 150 and
// fits the one byte available.
TEST(Run_Entry_Swapped, ADosProgramOfAnEntryGetsAtLeast600KiB) {
  const fs::path memsize = fs::path(TOLVANE_BUILD_DIR) / "tests" / "dos" / "MEMSIZE.COM";
  if (!fs::exists(memsize)) GTEST_SKIP() << "nasm is not installed";
  Launch_Machine lm({"DOSEMS=off", "DESKTOP=" + std::string(3000, 'x')});
  fs::create_directories(lm.m.Path("APPS"));
  fs::copy_file(memsize, lm.m.Path("APPS/MEMSIZE.COM"));
  // Stays -1, and fails the final comparison, if the launcher in the slot is never called.
  entry_exit_code = -1;
  lm.m.Run_Body([] {
    Launcher_Init();
    Launcher_Slot() = Launcher_Keeping_The_Exit_Code;
    Clear_Table();
    Menu_Table& t = Table();
    t.mode[0] = "R";
    t.drive[0] = "C";
    t.path[0] = "APPS";
    t.command1[0] = "MEMSIZE.COM";
    Launch_Strings s;
    Program_Path(1, s);
    Run_Entry(1, s);
  });
  // MEMSIZE ends with its memory in 4 KiB units.
  EXPECT_GE(entry_exit_code, 600 / 4);
}

}  // namespace
