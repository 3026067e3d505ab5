// The machine's side of the screen host: when frames go out, what input
// becomes, and the screen shared with a child around EXEC.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "host/files.h"
#include "host/terminal.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/cpu.h"
#include "machine/memory.h"
#include "machine/vga.h"

namespace bios::hw {

namespace {
constexpr std::int64_t kStaleMs = 40;   // long work reaches the screen 25 times a second

// Direct writes to video memory (a DOS program's) are found by comparing
// it with what the last frame showed, at most this often, and shown at most
// one frame time after they are found.
constexpr std::int64_t kLookMs = 4;
constexpr std::int64_t kFrameMs = 33;

host::Screen_Host* screen = nullptr;
host::Screen_Image image;
bool dirty = false;                     // changed since the last frame
std::int64_t due_ms = 0;                // when the changed screen goes out
std::int64_t last_frame_ms = -kFrameMs;
std::int64_t next_look_ms = 0;
// What the last frame was made of: the shown page's cells and the data area
// of the video state (mode, page, cursors, cursor shape, blink).
constexpr std::uint32_t kStateFrom = kVideoMode, kStateTo = kModeControl + 1;
std::uint8_t presented[kRows * host::kScreenColumns * 2 + (kStateTo - kStateFrom)];
// After a child: the host shows the child's screen, and it stays as long as
// video memory holds only what the console wrote since (`shadow`).
bool child_screen = false;
bool through_at_known = false;          // the host told where the child left the cursor
std::uint8_t shadow[kRows * host::kScreenColumns * 2];
std::vector<host::Input_Event> events;
// A DOS program of a machine that shares the terminal as a stream (COMMAND)
// owns the screen once it draws: the terminal is taken for it and shows
// video memory (`stream_host` keeps the stream's keys meanwhile), and given
// back with what the program left on it when the program ends.
host::Screen_Host* stream_host = nullptr;
bool program_drew = false;
bool terminal_refused = false;          // no terminal to take: stay a stream

// The stream shows console text by itself; video memory follows it.
bool Streaming() { return machine::How() == machine::Presentation::Stream && stream_host == nullptr; }
int window_top = -1, window_bottom = -1, clock_row = -1;   // view hints, rows from 0

std::size_t Screen_Bytes() { return std::size_t(Columns()) * kRows * 2; }
bool Matches_Shadow() { return std::memcmp(Shown_Memory(), shadow, Screen_Bytes()) == 0; }
// The console may still write on the child's screen.
// Never in a graphics mode, whose pixels are not the text memory.
bool Through() { return child_screen && !vga::Graphics() && Matches_Shadow(); }

void Remember_Presented() {
  std::memcpy(presented, Shown_Memory(), Screen_Bytes());
  std::memcpy(presented + sizeof presented - (kStateTo - kStateFrom), mem::Ptr(kStateFrom), kStateTo - kStateFrom);
}

// Whether video memory or the video state differ from what the terminal
// shows, though nothing told (a program wrote B800h or the data area itself).
bool Changed_Unnoted() {
  if (vga::Graphics()) return vga::Changed();
  if (child_screen) return !Matches_Shadow();
  return std::memcmp(presented, Shown_Memory(), Screen_Bytes()) != 0 ||
         std::memcmp(presented + sizeof presented - (kStateTo - kStateFrom), mem::Ptr(kStateFrom),
                     kStateTo - kStateFrom) != 0;
}
void Take_Shadow() { std::memcpy(shadow, Shown_Memory(), Screen_Bytes()); }
}  // namespace

std::int64_t Now_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Attach_Host(host::Screen_Host* s) {
  screen = s;
  stream_host = nullptr;
  program_drew = false;
  terminal_refused = false;
  window_top = window_bottom = clock_row = -1;
  dirty = false;
  child_screen = false;
  events.clear();
  // The screen as booted counts as shown: a program's first frame is its own drawing.
  last_frame_ms = -kFrameMs;
  next_look_ms = 0;
  Remember_Presented();
}

bool Has_Host() { return screen != nullptr; }

void Capture_Screen(host::Screen_Image& out) {
  const int cols = Columns();
  const std::uint8_t* v = Shown_Memory();
  const std::uint8_t page = Active_Page() < Pages() ? Active_Page() : 0;
  out.mono = Video_Mode() == 7;
  out.bright_backgrounds = Bright_Backgrounds();
  out.cursor_column = mem::Peek_Byte(kCursorPos + 2 * page);
  out.cursor_row = mem::Peek_Byte(kCursorPos + 2 * page + 1);
  out.cursor_end = mem::Peek_Byte(kCursorShape);
  out.cursor_start = mem::Peek_Byte(kCursorShape + 1);
  if (cols * 2 == host::kScreenColumns) {
    // A 40-column screen fills the terminal's width as it fills a monitor's.
    out.columns = host::kScreenColumns;
    Widen_Cells(v, out.cells);
    out.cursor_column *= 2;
  } else {
    out.columns = cols;
    std::memcpy(out.cells, v, Screen_Bytes());
  }
  out.window_top = window_top;
  out.window_bottom = window_bottom;
  out.clock_row = clock_row;
}

void Present_Frame() {
  if (!screen) return;
  if (Streaming()) {
    // A wait of a DOS program that drew straight into video memory shows it.
    if (Changed_Unnoted()) Program_Uses_Screen();
    if (Streaming()) {
      Remember_Presented();
      return;
    }
  }
  dirty = false;
  if (Through()) return;   // nothing but console text since the run
  // A frame of a DOS program's screen: when it ends, it stays on the terminal.
  if (cpu::In_Guest()) program_drew = true;
  child_screen = false;
  last_frame_ms = Now_Ms();
  if (vga::Graphics()) {
    static host::Graphics_Frame frame;
    vga::Capture(frame);
    Remember_Presented();
    screen->Present_Graphics(frame);
    return;
  }
  Capture_Screen(image);
  Remember_Presented();
  screen->Present(image);
}

void Present_If_Stale() {
  if (!screen) return;
  const std::int64_t now = Now_Ms();
  if (!dirty && now >= next_look_ms) {
    next_look_ms = now + kLookMs;
    if (Changed_Unnoted()) {
      Program_Uses_Screen();   // only a DOS program writes there unannounced
      if (Streaming()) {   // no terminal to show it on
        Remember_Presented();
        return;
      }
      dirty = true;
      due_ms = std::max(now, last_frame_ms + kFrameMs);
    }
  }
  if (dirty && now >= due_ms) Present_Frame();
}

void Note_Drawing() {
  if (!screen) return;
  // Long work that never waits for a key still ends on a signal.
  static unsigned count = 0;
  if (++count % 64 == 0) Act_On_Signal();
  if (Streaming()) {
    Remember_Presented();   // console text: the stream has shown it
    return;
  }
  if (!dirty) {
    dirty = true;
    due_ms = Now_Ms() + kStaleMs;
  } else {
    Present_If_Stale();
  }
}

bool Take_Input(int ms) {
  Repair_Keyboard_Buffer();
  if (!screen) return false;
  // While the program waits, no folder a look-up kept open holds a drive
  // (the user may unmount it meanwhile).
  if (ms != 0) host::files::Let_Go_Of_Folders();
  events.clear();
  if (!screen->Wait_Input(ms, events)) return false;
  bool came = false;
  for (const host::Input_Event& e : events) {
    switch (e.kind) {
      case host::Input_Event::Key:
        Note_Typed(e.value);
        Put_Key(e.value);
        came = true;
        break;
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
  Remember_Presented();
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

void Through_Text(std::string_view text, int row, int column, bool glyphs) {
  host::Console_Step step{host::Console_Step::Text, text, through_at_known ? row : -1, column, glyphs};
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

void Program_Uses_Screen() {
  // Only a DOS program takes the screen: the machine's own program (COMMAND
  // moving the cursor) stays what it is.
  if (!cpu::In_Guest()) return;
  program_drew = true;
  if (!Streaming() || !screen || terminal_refused) return;
  std::string error;
  host::Screen_Host* terminal = host::Terminal_Open(error);
  if (!terminal) {
    terminal_refused = true;
    return;
  }
  stream_host = screen;
  screen = terminal;
  child_screen = false;
  Present_Frame();
}

void Program_Screen_End() {
  if (!program_drew || !screen) return;
  program_drew = false;
  if (stream_host) {
    // The normal screen keeps what the program left, cursor and all, and
    // the stream goes on below it.
    Capture_Screen(image);
    screen->Hand_Over(image);
    host::Terminal_Close();
    screen = stream_host;
    stream_host = nullptr;
    Remember_Presented();
    dirty = false;
  } else if (machine::How() == machine::Presentation::Terminal) {
    // As after a child: the screen stays the program's until the next full draw.
    Hand_Over_Screen();
    Take_Back_Screen();
  }
}

void Dos_Program_Ended() {
  Reset_Mouse_Driver();
  // A program that ends in a graphics mode leaves its caller the text screen.
  if (vga::Graphics()) Set_Text_Mode(3, true);
  Program_Screen_End();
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

