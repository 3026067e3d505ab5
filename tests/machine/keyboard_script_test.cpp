// The BIOS keyboard under a key script: key words, the buffer, lock flags,
// the console's two-step extended keys, and a script that runs dry.
#include <gtest/gtest.h>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/console.h"
#include "machine/memory.h"
#include "support/machine_fixture.h"

namespace {

TEST(Keyboard, TextBecomesKeyWords) {
  Test_Machine m;
  m.Keys("aZ1 \r\x1b\t\b\x03");
  const std::uint16_t want[] = {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x2E03};
  for (std::uint16_t w : want) EXPECT_EQ(bios::Read_Key(), w);
  EXPECT_THROW(bios::Read_Key(), headless::Out_Of_Keys);
}

TEST(Keyboard, WaitingWithoutKeysFailsInsteadOfHanging) {
  Test_Machine m;
  EXPECT_THROW(bios::Wait_For_Input(100), headless::Out_Of_Keys);
  EXPECT_THROW(con::Read_Key(), headless::Out_Of_Keys);
  // A program that only polls is given the script too, and fails when it is done.
  m.Key(0x3B00);
  int polls = 0;
  while (!bios::Key_Available()) ++polls;
  EXPECT_EQ(bios::Read_Key(), 0x3B00);
  EXPECT_THROW({ while (!bios::Key_Available()) {} }, headless::Out_Of_Keys);
  // Out of a whole program run too: the test fails, it does not hang.
  m.Keys("a");
  EXPECT_THROW(m.Run_Body([] { for (;;) bios::Read_Key(); }), headless::Out_Of_Keys);
}

TEST(Keyboard, KeyAvailableDoesNotTakeTheScriptAtOnce) {
  // Keys of the script are typed in the future: a drain of waiting keys
  // does not eat them.
  Test_Machine m;
  m.Keys("x");
  while (con::Key_Pressed()) con::Read_Key();
  EXPECT_EQ(con::Read_Key(), 'x');
  // Keys typed ahead are in the BIOS buffer already.
  EXPECT_EQ(headless::Keys_Left(), 0u);
}

TEST(Keyboard, BufferIsTheDataAreaRing) {
  Test_Machine m;
  EXPECT_EQ(mem::Peek_Word(0x41A), 0x1E);
  EXPECT_EQ(mem::Peek_Word(0x41C), 0x1E);
  m.Keys("q");
  bios::Wait_For_Input(0);
  EXPECT_TRUE(bios::Key_Available());
  EXPECT_EQ(mem::Peek_Word(0x41E), 0x1071);
  EXPECT_EQ(mem::Peek_Word(0x41C), 0x20);
  EXPECT_EQ(bios::Read_Key(), 0x1071);
  EXPECT_EQ(mem::Peek_Word(0x41A), 0x20);
}

TEST(Keyboard, TypedAheadKeysBeyondTheRingAreKept) {
  Test_Machine m;
  const std::string text = "the quick brown fox jumps over";   // 30 keys; the ring holds 15
  headless::Type_Ahead(text);
  EXPECT_TRUE(bios::Key_Available());
  std::string got;
  while (bios::Key_Available()) got += char(bios::Read_Key() & 0xFF);
  EXPECT_EQ(got, text);
}

// Keys a caller read and did not use go to the machine program it starts
// (DOSKEYS), ahead of anything typed there, in order, beyond the ring too;
// the caller keeps none. A list that goes wrong is taken up to there.
TEST(Keyboard, KeysTypedAheadGoToTheChildFirst) {
  const std::string text = "\x1b" "exit and more than the ring";
  std::string passed;
  {
    Test_Machine caller;
    headless::Type_Ahead(text);
    bios::Key_Available();
    passed = bios::hw::Keys_For_Child();
    EXPECT_FALSE(bios::Key_Available());
  }
  ASSERT_EQ(passed.size(), 4 * text.size());
  EXPECT_EQ(passed.substr(0, 8), "011B1265");   // Esc, e
  Test_Machine child({"DOSKEYS=" + passed});
  child.Keys("!");
  std::string got;
  for (std::size_t i = 0; i <= text.size(); ++i) got += char(bios::Read_Key() & 0xFF);
  EXPECT_EQ(got, text + "!");
  for (const std::string& bad : {std::string("011B12g5"), std::string("011B12"), std::string("011B+265")}) {
    Test_Machine other({"DOSKEYS=" + bad});
    other.Keys("!");
    EXPECT_EQ(bios::Read_Key(), 0x011B) << bad;
    EXPECT_EQ(bios::Read_Key() & 0xFF, '!') << bad;
  }
}

TEST(Keyboard, LockChangesArriveWhileWaiting) {
  Test_Machine m;   // the fixture forces both locks off
  EXPECT_EQ(bios::Shift_Flags() & 0x60, 0);
  headless::Set_Script({{headless::Event::Locks, 1}, {headless::Event::Locks, 3},
                        {headless::Event::Key, 0x011B}});
  bios::Wait_For_Input(100);   // one step: caps on, no key yet
  EXPECT_EQ(bios::Shift_Flags() & 0x60, 0x40);
  EXPECT_FALSE(bios::Key_Available());
  bios::Wait_For_Input(100);
  EXPECT_EQ(bios::Shift_Flags() & 0x60, 0x60);
  EXPECT_EQ(mem::Peek_Byte(0x417) & 0x60, 0x60);
  EXPECT_EQ(bios::Read_Key(), 0x011B);
  bios::Set_Lock_Flags(false, true);
  EXPECT_EQ(bios::Shift_Flags() & 0x60, 0x20);
}

TEST(Keyboard, LocksFromTheConfiguration) {
  Test_Machine m({"DOSLOCKS=caps,num"});
  EXPECT_EQ(bios::Shift_Flags() & 0x60, 0x60);
}

TEST(Keyboard, ConsoleGivesExtendedKeysInTwoReads) {
  Test_Machine m;
  m.Key(0x3B00);   // F1
  m.Key(0x1200);   // Alt-E
  m.Keys("a");
  EXPECT_EQ(con::Read_Key(), 0);
  EXPECT_TRUE(con::Key_Pressed());   // the scan code waits
  EXPECT_EQ(con::Read_Key(), 0x3B);
  EXPECT_EQ(con::Read_Key(), 0);
  EXPECT_EQ(con::Read_Key(), 0x12);
  EXPECT_EQ(con::Read_Key(), 'a');
}

TEST(Keyboard, CtrlBreakEndsTheProgramOnlyWhenTheSwitchIsOn) {
  Test_Machine m;
  m.Run_Body_Ending(255, [] {
    con::Set_Check_Break(false);
    headless::Push_Key(0x0000);
    EXPECT_EQ(con::Read_Key(), 3);   // read as character 3
    con::Set_Check_Break(true);
    headless::Push_Key(0x0000);
    con::Read_Key();
    ADD_FAILURE() << "Ctrl-Break did not end the program";
  });
}

TEST(Keyboard, MouseEventsQueueAsCodes) {
  Test_Machine m;
  EXPECT_TRUE(bios::Mouse_Present());
  headless::Set_Script({{headless::Event::Mouse, 129}, {headless::Event::Mouse, 133}});
  bios::Wait_For_Input(10);
  EXPECT_TRUE(bios::Mouse_Event_Available());
  bios::Wait_For_Input(10);   // returns at once: an event is waiting
  EXPECT_EQ(bios::Read_Mouse_Event(), 129);
  EXPECT_EQ(bios::Read_Mouse_Event(), 0);
  bios::Wait_For_Input(10);
  EXPECT_EQ(bios::Read_Mouse_Event(), 133);
  EXPECT_THROW(bios::Wait_For_Input(10), headless::Out_Of_Keys);
}

}  // namespace
