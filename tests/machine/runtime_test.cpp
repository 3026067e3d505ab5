// The run time: exit chain, run-time errors, I/O checking, record files, heap.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/process.h"
#include "host/signals.h"
#include "support/machine_fixture.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/runtime.h"

namespace {

// The exit procedures append their letters here, so the string holds the order of the calls. It
// outlives each run and must be cleared before the next.
std::string order;
void Exit_A() { order += "A"; }
void Exit_B() { order += "B"; }
// The letter goes in before the Halt, which would otherwise end the procedure before the call is
// recorded.
void Exit_C() { order += "C"; rt::Halt(9); }

TEST(Runtime, ExitChainRunsLastAddedFirstOnEveryEnd) {
  Test_Machine m;
  // The four ways to end a body: returning from it, Halt, a DOS terminate and a run-time error.
  // Each must leave with its own code and still run the whole chain.
  struct Case { std::function<void()> end; int code; } cases[] = {
      {[] {}, 0},
      {[] { rt::Halt(3); }, 3},
      {[] { dos::Terminate(4); }, 4},
      {[] { rt::Runtime_Error(201); }, 201},
  };
  for (auto& c : cases) {
    order.clear();
    auto body = [&] {
      rt::Add_Exit_Proc(Exit_A);
      rt::Add_Exit_Proc(Exit_B);
      c.end();
    };
    // Only the body that returns normally gives 0. The others are checked by Run_Body_Ending
    // against the code they should end with.
    if (c.code == 0)
      EXPECT_EQ(m.Run_Body(body), 0);
    else
      m.Run_Body_Ending(c.code, body);
    EXPECT_EQ(order, "BA");
  }
  // Halt inside an exit procedure sets the code and the chain goes on.
  order.clear();
  // Exit_C was added last, so it runs first and halts with 9. Exit_A still follows, which gives
  // "CA" and the code 9.
  EXPECT_EQ(m.Run_Body([] { rt::Add_Exit_Proc(Exit_A); rt::Add_Exit_Proc(Exit_C); }), 9);
  EXPECT_EQ(order, "CA");
}

// A signal that ends the program, sent while it waits for a child, wakes the
// wait at once and ends the child.
TEST(Runtime, SignalDuringAWaitEndsTheChild) {
  auto start = std::chrono::steady_clock::now();
  // The handler must be in place before the thread sends SIGUSR1, whose default action would end
  // the test process itself.
  host::signals::Install();
  std::thread sender([] {
    // The delay gives the main thread time to start the child and enter the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(getpid(), SIGUSR1);
  });
  host::Spawn_Result r = host::Spawn_And_Wait("/bin/sleep", {"sleep", "20"}, {}, "/", {}, host::signals::Pending);
  sender.join();
  host::signals::Uninstall();
  EXPECT_EQ(r.signal, SIGUSR1);
  EXPECT_EQ(r.error, 0);
  // The signal that woke the wait and the way the child ended are reported apart: the child was
  // ended by SIGTERM, 128 + 15 = 143, though SIGUSR1 arrived.
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The wait sleeps while the child runs: it looks at the signals when woken,
// not over and over.
TEST(Runtime, WaitingForAChildDoesNotPoll) {
  // Static, so that the lambda can count without capturing. It is set to 0 by hand because it
  // keeps its value if the test is repeated in one process.
  static int looks;
  looks = 0;
  host::Spawn_Result r = host::Spawn_And_Wait("/bin/sleep", {"sleep", "0.5"}, {}, "/", {}, [] {
    ++looks;
    // 0 says that no signal is pending, so the wait goes on until the child ends by itself.
    return 0;
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_LE(looks, 3);
}

TEST(Runtime, ErrorReportTextPlaceAndCode) {
  Test_Machine m;
  // Both failing runs share this lambda, so the error comes from the same call and must report the
  // same place.
  auto open_missing = [] {
    rt::File f;
    rt::Assign(f, "MISSING.DAT");
    rt::Reset(f, 1);
  };
  m.Run_Body_Ending(2, open_missing);
  std::string first = rt::Error_Report();
  // "Runtime error 2 at XXXX:XXXX." with upper-case hex digits.
  const std::string prefix = "Runtime error 2 at ";
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // The length is tested first, which keeps the index after it in range. The 10 characters are
  // four digits, a colon, four digits and the full stop.
  bool shaped = first.size() == prefix.size() + 10 && first.compare(0, prefix.size(), prefix) == 0 &&
                first[prefix.size() + 4] == ':' && first.back() == '.';
  for (std::size_t i = prefix.size(); shaped && i < prefix.size() + 9; ++i)
    if (i != prefix.size() + 4) shaped = hex(first[i]);
  EXPECT_TRUE(shaped) << first;
  m.Run_Body_Ending(2, open_missing);
  EXPECT_EQ(rt::Error_Report(), first) << "the place is stable";
  // A run without an error must also wipe the report of the run before.
  EXPECT_EQ(m.Run_Body([] {}), 0);
  EXPECT_EQ(rt::Error_Report(), "");
}

TEST(Runtime, RecordFilesAndIOResults) {
  Test_Machine m;
  m.Write_File("REC.DAT", "aaaabbbbcc");
  m.Run_Body_Ending(100, [] {
    rt::File f;
    rt::Assign(f, "REC.DAT");
    rt::Reset(f, 4);
    // Ten bytes in records of 4 make two whole records; the last two bytes are not counted.
    EXPECT_EQ(rt::File_Size(f), 2);
    char buf[8];
    rt::Seek(f, 1);
    rt::Block_Read(f, buf, 1);
    EXPECT_EQ(std::string(buf, 4), "bbbb");
    EXPECT_EQ(rt::File_Pos(f), 2);
    // The position equals File_Size here, yet Eof is false, so the end is judged by bytes and not
    // by whole records.
    EXPECT_FALSE(rt::Eof(f)) << "two bytes are left";

    // From here an error no longer ends the program but stays pending until IO_Result fetches and
    // clears it.
    rt::Set_IO_Checking(false);
    rt::Block_Read(f, buf, 1);
    rt::Seek(f, 0);  // skipped: an error is pending
    EXPECT_EQ(rt::IO_Result(), 100) << "read past the end";
    EXPECT_EQ(rt::IO_Result(), 0);
    // Still at the end, which proves that the Seek to 0 did nothing.
    EXPECT_TRUE(rt::Eof(f));
    rt::Close(f);
    rt::Close(f);
    EXPECT_EQ(rt::IO_Result(), 103) << "closing a closed file";

    rt::Assign(f, "NEW.DAT");
    rt::Rewrite(f, 3);
    rt::Block_Write(f, "xyzXYZ", 2);
    rt::Close(f);
    EXPECT_EQ(rt::IO_Result(), 0);
    rt::Set_IO_Checking(true);
    rt::Reset(f, 1);
    // The file holds 2 records of 3 bytes, so 7 records of 1 byte are one too many. With checking
    // on again this is the error 100 the run must end with.
    rt::Block_Read(f, buf, 7);  // ends the program
  });
  EXPECT_EQ(m.Read_File("NEW.DAT"), "xyzXYZ");
}

TEST(Runtime, ReplaceFileKeepsTheOldOneOnFailure) {
  Test_Machine m;
  m.Write_File("MENU.DAT", "old");
  EXPECT_EQ(m.Run_Body([] { rt::Replace_File("MENU.DAT", "secret", 6, true); }), 0);
  EXPECT_EQ(m.Read_File("MENU.DAT"), "secret");
  // The last argument was true, and the new file can be read and written by its owner only.
  EXPECT_EQ(std::filesystem::status(m.Path("MENU.DAT")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Read-only makes the next replacement fail with error 5; the old content must survive and no
  // MENU.DAT.$$$ may stay behind.
  dos::Set_Attributes("MENU.DAT", dos::kReadOnly);
  m.Run_Body_Ending(5, [] { rt::Replace_File("MENU.DAT", "new", 3, false); });
  EXPECT_EQ(m.Read_File("MENU.DAT"), "secret");
  EXPECT_FALSE(m.Exists("MENU.DAT.$$$"));
}

TEST(Runtime, HeapKeepsItsFreeListAtTheTop) {
  Test_Machine m;
  m.Run_Body_Ending(203, [] {
    std::uint32_t a = rt::Get_Mem(100), b = rt::Get_Mem(50), c = rt::Get_Mem(16);
    EXPECT_EQ(a, rt::Heap_Org());
    EXPECT_EQ(b, a + 104) << "sizes round up to 8";
    EXPECT_EQ(rt::Free_List_Low(), rt::Heap_End());

    rt::Free_Mem(b, 50);
    // The free list grows down from Heap_End by 8 bytes an entry, and each entry starts with the
    // block's address, low word first.
    ASSERT_EQ(rt::Free_List_Low(), rt::Heap_End() - 8);
    EXPECT_EQ(mem::Peek_Word(rt::Free_List_Low()) | mem::Peek_Word(rt::Free_List_Low() + 2) << 16, b);
    // The heap pointer stays, because c still lies above the freed block.
    EXPECT_EQ(rt::Heap_Ptr(), c + 16);
    rt::Free_Mem(a, 100);
    EXPECT_EQ(rt::Free_List_Low(), rt::Heap_End() - 8) << "neighbours merge into one entry";
    // The merged block has 104 + 56 = 160 bytes and 150 rounds up to 152, so 8 bytes remain in the
    // list.
    EXPECT_EQ(rt::Get_Mem(150), a) << "first fit from the list";
    EXPECT_EQ(rt::Free_List_Low(), rt::Heap_End() - 8) << "8 bytes of the merged block are left";
    rt::Free_Mem(a, 150);
    rt::Free_Mem(c, 16);
    EXPECT_EQ(rt::Heap_Ptr(), rt::Heap_Org()) << "freeing the top gives back what lies below it too";
    EXPECT_EQ(rt::Free_List_Low(), rt::Heap_End());
    EXPECT_EQ(rt::Max_Avail(), rt::Heap_End() - rt::Heap_Org());
    rt::Get_Mem(rt::Max_Avail() + 8);
  });
}

struct Counter { int n; char text[7]; };
rt::Module_State<Counter> S;

TEST(Runtime, ModuleStateLivesInTheImageAndStartsZero) {
  Test_Machine m;
  for (int i = 0; i < 2; ++i)
    m.Run_Body([] {
      // The first pass leaves 5 behind, so the second one proves that each run starts from zero.
      EXPECT_EQ(S->n, 0);
      S->n = 5;
      // Taking off the base of the machine's memory turns the host pointer into a linear address
      // that can be compared with the segments.
      std::uint32_t at = std::uint32_t(reinterpret_cast<std::uint8_t*>(&*S) - mem::Base());
      EXPECT_GE(at, rt::Data_Segment());
      EXPECT_LT(at + sizeof(Counter), rt::Heap_Org());
    });
}

void Marker(Regs&) {}

TEST(Runtime, SavedVectorsSwapAndComeBack) {
  Test_Machine m;
  // Read before the run, so this is the vector in force without the run time's own handler.
  mem::Far_Ptr dos24 = dos::Get_Vector(0x24);
  m.Run_Body([&] {
    mem::Far_Ptr own = dos::Get_Vector(0x24);
    EXPECT_NE(own, dos24) << "the run time has its own handler";
    dos::Set_Vector(0x3F, ivt::Entry_Point(Marker));
    rt::Swap_Vectors();
    EXPECT_EQ(dos::Get_Vector(0x24), dos24);
    rt::Swap_Vectors();
    EXPECT_EQ(dos::Get_Vector(0x24), own);
    // Two swaps cancel out, and a vector the program set itself comes through them unchanged.
    EXPECT_EQ(dos::Get_Vector(0x3F), ivt::Entry_Point(Marker));
  });
  EXPECT_EQ(dos::Get_Vector(0x24), dos24) << "put back at the end";
}

}  // namespace
