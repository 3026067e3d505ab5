// What the machine needs of whatever shows its screen and gives it input:
// the real terminal, or (in tests) a scripted stand-in. The machine hands
// over whole screen images and asks for input events; nothing of the machine
// is known here.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/input.h"

namespace host {

constexpr int kScreenRows = 25, kScreenColumns = 80;

// One whole screen as the machine's video memory and cursor hold it.
struct Screen_Image {
  std::uint8_t cells[kScreenRows * kScreenColumns * 2]{};  // character, attribute; row after row
  int columns = 80;
  bool mono = false;                 // mode 7: attributes as intensity, underline, reverse
  bool bright_backgrounds = false;   // attribute bit 7 makes the background bright, not blinking
  int cursor_row = 0, cursor_column = 0;    // from 0
  std::uint8_t cursor_start = 6, cursor_end = 7;   // scan lines; start bit 5 hides
  // For a terminal one row short, rows from 0 (-1: none): the window being
  // drawn, which stays in view, and the clock's row, the first given up.
  int window_top = -1, window_bottom = -1;
  int clock_row = -1;
  int rows = kScreenRows;            // rows to draw: the terminal's view of them
};

// A graphics mode's frame: one palette index a pixel, row after row, and
// the colour each index stands for (0xRRGGBB). `aspect_*`: the shape the
// picture has on a monitor (4:3), which its pixels need not have.
struct Graphics_Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint32_t palette[256]{};
  int aspect_x = 4, aspect_y = 3;
};

// One step of console output while a child's screen is shown: the machine's
// own console writes reach the screen at once and in place.
struct Console_Step {
  enum Kind { Text, Clear, Cursor } kind;
  std::string_view text;   // Text: CP437 bytes with CR, LF, BS, BEL as the console does them
  int row = 0, column = 0; // where the text starts (Text) or the cursor goes (Cursor), from 0
  // Text: every byte as its glyph, those four too (a file name, which must
  // not move the cursor or ring).
  bool glyphs = false;
};

class Screen_Host {
 public:
  virtual ~Screen_Host() = default;

  // Shows `image` as one frame (the host sends only what changed).
  virtual void Present(const Screen_Image& image) = 0;
  // Waits up to `ms` milliseconds (0: only looks, -1: until something comes)
  // for input and appends what came. True when events were added.
  virtual bool Wait_Input(int ms, std::vector<Input_Event>& events) = 0;

  // A child is about to run: the normal screen shows `image`, with the cursor
  // where it has it, in the terminal's normal mode.
  virtual void Hand_Over(const Screen_Image& image) = 0;
  // The child has ended. The screen stays the child's (console steps go
  // through) until the next Present. Gives where the child left the cursor,
  // when the host can tell (row, column from 0), else -1, -1.
  virtual void Take_Back(int& row, int& column) = 0;
  virtual void Console_Through(const Console_Step& step) = 0;

  virtual void Ring_Bell() = 0;

  // Shows a graphics mode's frame; the next Present puts text back. A host
  // that cannot show one leaves it.
  virtual void Present_Graphics(const Graphics_Frame&) {}
};

}  // namespace host
