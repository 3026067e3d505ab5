// The presenter sends only what changed, with no stray control bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "host/presenter.h"

namespace {

using host::Screen_Image;

// Renders small screen images through a presenter and checks the bytes it emits. The presenter
// remembers the frame it drew last, so a test of a change renders a first frame, clears the string
// and renders the edited image to see only the difference. Images start with a hidden cursor,
// which keeps cursor codes out of the compared text. The last test needs no presenter: it checks
// how tmux and GNU screen narrow a terminal's capabilities.
Screen_Image Blank(std::uint8_t attr = 0x07) {
  Screen_Image s;
  for (int i = 0; i < 25 * 80; ++i) { s.cells[2 * i] = ' '; s.cells[2 * i + 1] = attr; }
  s.cursor_start = 0x20;   // hidden
  return s;
}

// Column and row count from 1: column 40 of row 12 is cell 919, bytes 1838 and 1839. Text is not
// clipped, so a string past column 80 goes on in the next row.
void Put(Screen_Image& s, int col, int row, const char* text, std::uint8_t attr) {
  for (int i = 0; text[i]; ++i) {
    s.cells[((row - 1) * 80 + col - 1 + i) * 2] = std::uint8_t(text[i]);
    s.cells[((row - 1) * 80 + col - 1 + i) * 2 + 1] = attr;
  }
}

// Only ESC sequences, CR, LF and BS may carry control bytes.
void Expect_No_Stray_Controls(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = std::uint8_t(out[i]);
    if (b == 0x1B) {
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[i + 1], '[');
      // Steps over the bracket as well, since '[' is 0x5B and would itself pass for the final
      // byte, 0x40 to 0x7E, that ends the sequence.
      i += 2;
      while (i < out.size() && (std::uint8_t(out[i]) < 0x40 || std::uint8_t(out[i]) > 0x7E)) ++i;
      continue;
    }
    EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n' || b == '\b') << "byte " << int(b) << " at " << i;
    EXPECT_NE(b, 0x7F);
  }
}

TEST(Presenter, IdenticalFrameSendsNothingAndOneCellFew) {
  host::Presenter p;
  p.Configure(host::Colour_Depth::Colours_16, host::Cursor_Control::Decscusr);
  Screen_Image s = Blank();
  Put(s, 1, 1, "Hello", 0x1F);
  std::string out;
  p.Render(s, out);
  EXPECT_GT(out.size(), 2000u);
  out.clear();
  p.Render(s, out);
  EXPECT_EQ(out, "");
  Put(s, 40, 12, "X", 0x1F);
  p.Render(s, out);
  EXPECT_EQ(out, "\x1b[12;40H\x1b[97;44mX");
  // Back to the old colour nearby: a short move and only the colour that changed.
  out.clear();
  Put(s, 43, 12, "Y", 0x17);
  p.Render(s, out);
  // Writing X left the cursor in column 41, so column 43 is two to the right. Both attributes have
  // a blue background, so 44 is not sent again.
  EXPECT_EQ(out, "\x1b[2C\x1b[37mY");
}

// From one colour to the next: only what changed, or a reset (the empty
// first parameter) and the new colour where that is shorter.
TEST(Presenter, ColourChangeTakesTheShorterForm) {
  // With 8 colours brightness is shown as bold, so 0x1F to 0x70 must turn bold off: 22;30;47 is
  // one byte longer than the reset ;30;47. From 0x1F to 0x14 the blue background stays, and 22;31
  // beats ;31;44, which would have to set it again.
  const struct { host::Colour_Depth depth; std::uint8_t from, to; const char* want; } cases[] = {
      {host::Colour_Depth::Colours_16, 0x1F, 0x17, "\x1b[37m"},
      {host::Colour_Depth::Colours_8, 0x1F, 0x14, "\x1b[22;31m"},
      {host::Colour_Depth::Colours_8, 0x1F, 0x70, "\x1b[;30;47m"},     // bold off, both colours
      {host::Colour_Depth::Colours_16, 0x9F, 0x70, "\x1b[;30;47m"},    // blink off, both colours
  };
  for (const auto& c : cases) {
    // Skips the ESC byte, so a failure message does not send a live colour code to the terminal.
    SCOPED_TRACE(c.want + 1);
    host::Presenter p;
    p.Configure(c.depth, host::Cursor_Control::None);
    Screen_Image s = Blank();
    std::string out;
    p.Render(s, out);
    Put(s, 40, 12, "X", c.from);
    // Next to X, so no cursor move comes between the two and the output ends in the colour change
    // and Y.
    Put(s, 41, 12, "Y", c.to);
    out.clear();
    p.Render(s, out);
    const std::string end = std::string(c.want) + "Y";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << out.substr(1);
  }
}

TEST(Presenter, EveryCodeIsAGlyph) {
  host::Presenter p;
  p.Configure(host::Colour_Depth::Colours_256, host::Cursor_Control::None);
  Screen_Image s = Blank();
  for (int i = 0; i < 256; ++i) {
    s.cells[2 * i] = std::uint8_t(i);                   // rows 1 to 4: every code in one colour
    s.cells[2 * (i + 320) + 1] = std::uint8_t(i);       // rows 5 to 8: every attribute
  }
  std::string out;
  p.Render(s, out);
  Expect_No_Stray_Controls(out);
  EXPECT_NE(out.find("☺☻♥"), std::string::npos);
  EXPECT_NE(out.find("⌂"), std::string::npos);
}

TEST(Presenter, ColourByTheTerminalsMeans) {
  // Attribute 0x1E is yellow on blue. In 256 colours, 227 is 16 + 36*5 + 6*5 + 1 and 19 is 16 + 3,
  // the colour cube's entries near 255,255,85 and 0,0,170.
  const struct { host::Colour_Depth depth; bool mono; std::uint8_t attr; const char* want; } cases[] = {
      {host::Colour_Depth::True_Colour, false, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {host::Colour_Depth::Colours_256, false, 0x1E, "\x1b[38;5;227;48;5;19m"},
      {host::Colour_Depth::Colours_16, false, 0x1E, "\x1b[93;44m"},
      {host::Colour_Depth::Colours_8, false, 0x1E, "\x1b[1;33;44m"},
      {host::Colour_Depth::Colours_16, false, 0x84, "\x1b[5;31;40m"},
      {host::Colour_Depth::Colours_16, true, 0x70, "\x1b[7m"},
      {host::Colour_Depth::Colours_16, true, 0x0F, "\x1b[1m"},
      {host::Colour_Depth::Colours_16, true, 0x01, "\x1b[4m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want + 1);
    host::Presenter p;
    p.Configure(c.depth, host::Cursor_Control::None);
    Screen_Image s = Blank(c.attr);
    s.mono = c.mono;
    std::string out;
    p.Render(s, out);
    EXPECT_NE(out.find(c.want), std::string::npos);
    EXPECT_EQ(out.find("\x1b[", out.find(c.want) + 1), std::string::npos) << "one colour code for one colour";
  }
}

TEST(Presenter, CursorPlaceAndShape) {
  host::Presenter p;
  p.Configure(host::Colour_Depth::Colours_16, host::Cursor_Control::Decscusr);
  Screen_Image s = Blank();
  std::string out;
  p.Render(s, out);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  const struct { std::uint8_t start, end; const char* want; } shapes[] = {
      // Each blinks, as the BIOS's cursor does.
      {6, 7, "\x1b[5;10H\x1b[3 q\x1b[?25h"},   // underline
      {4, 7, "\x1b[1 q"},                      // half: a block
      {6, 7, "\x1b[3 q"},                      // underline again
      {0, 7, "\x1b[1 q"},                      // full block
      {0x20, 7, "\x1b[?25l"},                  // hidden
  };
  for (const auto& c : shapes) {
    s.cursor_row = 4;
    s.cursor_column = 9;
    s.cursor_start = c.start;
    s.cursor_end = c.end;
    out.clear();
    p.Render(s, out);
    EXPECT_EQ(out, c.want);
  }
}

// What a terminal in between leaves of an entry with repeat and late wrap.
TEST(Presenter, CapsInsideTmuxAndScreen) {
  const host::Terminal_Caps entry{true, true, true, false, true};
  // TMUX set or a TERM of tmux or screen brings both limits on repeats, while STY or a TERM of
  // screen takes the repeat away. The two add up, as in the last case.
  const struct { bool tmux, sty; const char* term; bool rep, ascii_only, within_row; } cases[] = {
      {false, false, "xterm-256color", true, false, false},
      {true, false, "xterm-256color", true, true, true},    // tmux, whatever TERM says
      {false, false, "tmux-256color", true, true, true},
      {false, true, "xterm-256color", false, false, false}, // GNU screen ignores a repeat
      {false, false, "screen.xterm-256color", false, true, true},
      {true, false, "screen", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.tmux ? " TMUX" : "") + (c.sty ? " STY" : ""));
    const host::Terminal_Caps got = host::Caps_In_Between(entry, c.tmux, c.sty, c.term);
    EXPECT_EQ(got.rep, c.rep);
    EXPECT_EQ(got.rep_ascii_only, c.ascii_only);
    EXPECT_EQ(got.rep_within_row, c.within_row);
    EXPECT_TRUE(got.ech && got.bce && got.autowrap) << "the rest as the entry has it";
  }
}

}  // namespace
