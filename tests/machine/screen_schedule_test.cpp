// The machine's side of the screen host: whole frames only (at a wait, or
// during long work once a change is 40 ms old), input events into the BIOS,
// and the screen shared with a child around EXEC.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/memory.h"
#include "support/machine_fixture.h"

namespace {

struct Step_Seen { host::Console_Step::Kind kind; std::string text; int row, column; };

// Records what the machine hands it; input comes from a list.
struct Recorder final : host::Screen_Host {
  std::vector<host::Screen_Image> frames;
  std::vector<host::Screen_Image> handed;
  std::vector<Step_Seen> steps;
  std::deque<host::Input_Event> input;
  int child_row = -1, child_column = -1;
  void Present(const host::Screen_Image& image) override { frames.push_back(image); }
  bool Wait_Input(int ms, std::vector<host::Input_Event>& events) override {
    if (input.empty()) {
      if (ms == 0) return false;
      throw headless::Out_Of_Keys{};
    }
    events.push_back(input.front());
    input.pop_front();
    return true;
  }
  void Hand_Over(const host::Screen_Image& image) override { handed.push_back(image); }
  void Take_Back(int& row, int& column) override { row = child_row; column = child_column; }
  void Console_Through(const host::Console_Step& s) override {
    steps.push_back({s.kind, std::string(s.text), s.row, s.column});
  }
  void Ring_Bell() override {}
};

struct Over_Recorder {
  Test_Machine m{{}, false};
  Recorder host;
  Over_Recorder() { machine::Boot(m.config, machine::Presentation::Headless, &host); }
};

std::string Row_Of(const host::Screen_Image& s, int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += char(s.cells[(row * 80 + c) * 2]);
  return text;
}

TEST(Screen_Schedule, AWaitSendsOneWholeFrame) {
  Over_Recorder r;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) bios::Write_Cell(col, row, 'x', 0x1F);
  EXPECT_TRUE(r.host.frames.empty()) << "a quick redraw is not shown half done";
  r.host.input.push_back({host::Input_Event::Key, 0x1E61});
  EXPECT_EQ(bios::Read_Key(), 0x1E61);
  ASSERT_EQ(r.host.frames.size(), 1u);
  EXPECT_EQ(Row_Of(r.host.frames[0], 24), std::string(80, 'x'));
}

TEST(Screen_Schedule, LongWorkShowsOnceAChangeIsStale) {
  Over_Recorder r;
  bios::Write_Cell(1, 1, 'A', 0x07);
  dos::Current_Drive();
  EXPECT_TRUE(r.host.frames.empty()) << "a change of a moment ago waits for more";
  std::this_thread::sleep_for(std::chrono::milliseconds(45));
  dos::Current_Drive();   // any DOS call of long work
  ASSERT_EQ(r.host.frames.size(), 1u);
  EXPECT_EQ(r.host.frames[0].cells[0], 'A');
  dos::Current_Drive();
  EXPECT_EQ(r.host.frames.size(), 1u) << "nothing new, no frame";
}

TEST(Screen_Schedule, DirectWritesToVideoMemoryShowWithinAFrame) {
  Over_Recorder r;
  auto wait_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  bios::hw::Present_If_Stale();
  EXPECT_TRUE(r.host.frames.empty()) << "nothing changed, nothing sent";
  // A program writes B800h itself and tells nobody.
  mem::Poke_Word(mem::Linear(0xB800, 2 * 81), 0x1F41);
  wait_ms(5);
  bios::hw::Present_If_Stale();   // the CPU's run loop between slices
  ASSERT_EQ(r.host.frames.size(), 1u) << "no frame for a while: this one goes out at once";
  EXPECT_EQ(r.host.frames[0].cells[2 * 81], 'A');
  const auto first = std::chrono::steady_clock::now();
  // The next change within the frame time waits for it, then shows.
  mem::Poke_Word(mem::Linear(0xB800, 0), 0x1F42);
  wait_ms(5);
  bios::hw::Present_If_Stale();
  if (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(25)) {   // a loaded host may sleep long
    EXPECT_EQ(r.host.frames.size(), 1u);
  }
  wait_ms(35);
  bios::hw::Present_If_Stale();
  ASSERT_EQ(r.host.frames.size(), 2u);
  EXPECT_EQ(r.host.frames[1].cells[0], 'B');
  // The cursor the program put in the data area counts as a change too.
  wait_ms(35);
  mem::Poke_Byte(0x450, 33);
  wait_ms(5);
  bios::hw::Present_If_Stale();
  ASSERT_EQ(r.host.frames.size(), 3u);
  EXPECT_EQ(r.host.frames[2].cursor_column, 33);
  wait_ms(40);
  bios::hw::Present_If_Stale();
  EXPECT_EQ(r.host.frames.size(), 3u) << "nothing new, no frame";
}

TEST(Screen_Schedule, InputEventsBecomeBiosState) {
  Over_Recorder r;
  r.host.input = {{host::Input_Event::Locks, 3},
                  {host::Input_Event::Mouse, host::kMouseMoved, 10, 5},
                  {host::Input_Event::Mouse, host::kMouseMoved, 10, 4},
                  {host::Input_Event::Key, 0x011B}};
  EXPECT_EQ(bios::Read_Key(), 0x011B);
  EXPECT_EQ(bios::Shift_Flags() & 0x60, 0x60);
  EXPECT_EQ(bios::Read_Mouse_Event(), 128);
}

TEST(Screen_Schedule, TheChildGetsTheScreenAndTheConsoleWritesOnIt) {
  Over_Recorder r;
  con::Clr_Scr();
  con::Write("Swapping out...");
  bios::hw::Hand_Over_Screen();
  ASSERT_EQ(r.host.handed.size(), 1u);
  EXPECT_EQ(Row_Of(r.host.handed[0], 0).substr(0, 15), "Swapping out...");
  EXPECT_EQ(r.host.handed[0].cursor_column, 15);
  EXPECT_TRUE(r.host.frames.empty()) << "no frame of its own before the hand-over";

  r.host.child_row = 6;   // the child's output ended there
  r.host.child_column = 0;
  bios::hw::Take_Back_Screen();
  con::Write("Swapping in...");
  bios::Set_Cursor_Position(6, 0);
  con::Clr_Scr();
  con::Write_Line("Press any key");
  ASSERT_EQ(r.host.steps.size(), 4u);
  EXPECT_EQ(r.host.steps[0].kind, host::Console_Step::Text);
  EXPECT_EQ(r.host.steps[0].text, "Swapping in...");
  EXPECT_EQ(r.host.steps[0].row, 6) << "written where the child left the cursor";
  EXPECT_EQ(r.host.steps[1].kind, host::Console_Step::Cursor);
  EXPECT_EQ(r.host.steps[2].kind, host::Console_Step::Clear);
  EXPECT_EQ(r.host.steps[3].text, "Press any key\r\n");
  EXPECT_EQ(r.host.steps[3].row, 0);

  // A wait with only console text since: the child's screen stays.
  r.host.input.push_back({host::Input_Event::Key, 0x1E61});
  bios::Read_Key();
  EXPECT_TRUE(r.host.frames.empty());
  // Anything else drawn: the next wait takes the screen back in a frame.
  bios::Write_Cell(1, 1, 'M', 0x1F);
  con::Write("late");
  r.host.input.push_back({host::Input_Event::Key, 0x1E61});
  bios::Read_Key();
  EXPECT_EQ(r.host.frames.size(), 1u);
  EXPECT_EQ(r.host.steps.size(), 4u) << "console text after that is drawn, not sent through";
}

}  // namespace
