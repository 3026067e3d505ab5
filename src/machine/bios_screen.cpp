// The machine's side of the screen host: when frames go out, what input
// becomes, and the screen shared with a child around EXEC.
#include <chrono>
#include <cstring>
#include <vector>

#include "machine/bios.h"
#include "machine/bios_internal.h"

namespace bios::hw {

namespace {
constexpr std::int64_t kStaleMs = 40;   // long work reaches the screen 25 times a second

host::Screen_Host* screen = nullptr;
host::Screen_Image image;
bool dirty = false;                     // changed since the last frame
std::int64_t dirty_since = 0;
// After a child: the host shows the child's screen, and it stays as long as
// video memory holds only what the console wrote since (`shadow`).
bool child_screen = false;
bool through_at_known = false;          // the host told where the child left the cursor
std::uint8_t shadow[kRows * host::kScreenColumns * 2];
std::vector<host::Input_Event> events;
int window_top = -1, window_bottom = -1, clock_row = -1;   // view hints, rows from 0

std::int64_t Now_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::size_t Screen_Bytes() { return std::size_t(Columns()) * kRows * 2; }
bool Matches_Shadow() { return std::memcmp(Text_Memory(), shadow, Screen_Bytes()) == 0; }
// The console may still write on the child's screen.
bool Through() { return child_screen && Matches_Shadow(); }
void Take_Shadow() { std::memcpy(shadow, Text_Memory(), Screen_Bytes()); }
}  // namespace

void Attach_Host(host::Screen_Host* s) {
  screen = s;
  window_top = window_bottom = clock_row = -1;
  dirty = false;
  child_screen = false;
  events.clear();
}

bool Has_Host() { return screen != nullptr; }

void Capture_Screen(host::Screen_Image& out) {
  out.columns = Columns();
  out.mono = Video_Mode() == 7;
  std::memcpy(out.cells, Text_Memory(), Screen_Bytes());
  std::uint8_t r, c, s, e;
  Get_Cursor(r, c, s, e);
  out.cursor_row = r;
  out.cursor_column = c;
  out.cursor_start = s;
  out.cursor_end = e;
  out.window_top = window_top;
  out.window_bottom = window_bottom;
  out.clock_row = clock_row;
}

void Present_Frame() {
  if (!screen) return;
  dirty = false;
  if (Through()) return;   // nothing but console text since the run
  child_screen = false;
  Capture_Screen(image);
  screen->Present(image);
}

void Present_If_Stale() {
  if (dirty && Now_Ms() - dirty_since >= kStaleMs) Present_Frame();
}

void Note_Drawing() {
  if (!screen) return;
  // Long work that never waits for a key still ends on a signal.
  static unsigned count = 0;
  if (++count % 64 == 0) Act_On_Signal();
  if (!dirty) {
    dirty = true;
    dirty_since = Now_Ms();
  } else {
    Present_If_Stale();
  }
}

bool Take_Input(int ms) {
  if (!screen) return false;
  events.clear();
  if (!screen->Wait_Input(ms, events)) return false;
  bool came = false;
  for (const host::Input_Event& e : events) {
    switch (e.kind) {
      case host::Input_Event::Key: Put_Key(e.value); came = true; break;
      case host::Input_Event::Mouse: Mouse_Report(e.value, e.x, e.y); came = true; break;
      case host::Input_Event::Locks: Set_Locks(e.value & 1, e.value & 2); break;
      case host::Input_Event::Clock: Advance_Clock(std::int64_t(e.value) * 1000); break;
      case host::Input_Event::Leave: Request_Leave(); came = true; break;
    }
  }
  return came;
}

void Hand_Over_Screen() {
  if (!screen) return;
  // What the child starts on is what video memory shows now: drawn on the
  // normal screen by the host, or, when an earlier child's screen is still
  // shown, that screen as the console left it (unless something else drew).
  if (child_screen && !Matches_Shadow()) Present_Frame();
  Capture_Screen(image);
  screen->Hand_Over(image);
  child_screen = false;
  dirty = false;
}

void Take_Back_Screen() {
  if (!screen) return;
  int row = -1, column = -1;
  screen->Take_Back(row, column);
  child_screen = true;
  through_at_known = row >= 0 && row < kRows && column >= 0 && column < Columns();
  // As on a PC, the cursor is where the child's output left it.
  if (through_at_known) Put_Cursor(std::uint8_t(row), std::uint8_t(column));
  Take_Shadow();
  dirty = false;
}

// Once something else drew, the machine's screen comes back whole with the
// next frame and console text is drawn like any other.
bool Through_Begin() { return Through(); }

void Through_Text(std::string_view text, int row, int column) {
  host::Console_Step step{host::Console_Step::Text, text, through_at_known ? row : -1, column};
  screen->Console_Through(step);
  Take_Shadow();
}

void Through_Clear() {
  screen->Console_Through({host::Console_Step::Clear, {}, 0, 0});
  through_at_known = true;
  Take_Shadow();
}

void Through_Cursor(std::uint8_t row, std::uint8_t column) {
  if (!Through()) return;
  screen->Console_Through({host::Console_Step::Cursor, {}, row, column});
  through_at_known = true;
}

void Ring_Bell() {
  if (screen) screen->Ring_Bell();
}

}  // namespace bios::hw

namespace bios {
void Note_Window_Rows(int top, int bottom) {
  hw::window_top = top >= 1 ? top - 1 : -1;
  hw::window_bottom = top >= 1 ? bottom - 1 : -1;
}
void Note_Clock_Row(int row) { hw::clock_row = row >= 1 ? row - 1 : -1; }
}  // namespace bios

