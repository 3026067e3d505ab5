// The presenter against a model terminal: random sequences of frames, and
// after every frame the model's screen must show what the image holds, cell
// for cell and colour for colour, with the cursor in place. Every colour
// depth, mono, and each shorter form a terminal may offer.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/cp437.h"
#include "host/presenter.h"
#include "support/model_terminal.h"

namespace {

using host::Colour_Depth;
using host::Screen_Image;

constexpr int kCga[16][3] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// The RGB an xterm shows for a colour of the model.
void Rgb_Of(int colour, int rgb[3]) {
  if (colour >= 0x1000000) {
    rgb[0] = (colour >> 16) & 255; rgb[1] = (colour >> 8) & 255; rgb[2] = colour & 255;
  } else if (colour >= 256 + 232) {
    rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (colour - 256 - 232);
  } else if (colour >= 256 + 16) {
    const int n = colour - 256 - 16;
    const int level[6] = {0, 95, 135, 175, 215, 255};
    rgb[0] = level[n / 36]; rgb[1] = level[(n / 6) % 6]; rgb[2] = level[n % 6];
  } else {
    rgb[0] = rgb[1] = rgb[2] = -1000;
  }
}

// The CGA colour a model colour stands for: the nearest one by RGB, or the
// basic ANSI colours (red is bit 0 there, blue bit 0 on a CGA).
int Cga_Of(int colour) {
  if (colour < 0) return -1;
  if (colour < 16) return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8);
  int rgb[3];
  Rgb_Of(colour, rgb);
  int best = 0, best_d = 1 << 30;
  for (int c = 0; c < 16; ++c) {
    const int d = (rgb[0] - kCga[c][0]) * (rgb[0] - kCga[c][0]) + (rgb[1] - kCga[c][1]) * (rgb[1] - kCga[c][1]) +
                  (rgb[2] - kCga[c][2]) * (rgb[2] - kCga[c][2]);
    if (d < best_d) { best = c; best_d = d; }
  }
  return best;
}

// What a cell of the model must look like for the attribute.
std::string Mismatch(const Model_Cell& got, std::uint8_t ch, std::uint8_t a, bool mono, Colour_Depth depth) {
  const Model_Pen& p = got.pen;
  std::string glyph(host::Cp437_Utf8(ch));
  if (mono) {
    const int fg = a & 7, bg = (a >> 4) & 7;
    const bool reverse = fg == 0 && bg == 7, blank = fg == 0 && bg == 0, underline = fg == 1 && bg == 0;
    if (blank) glyph = " ";
    if (p.reverse != reverse || p.underline != underline || p.bold != ((a & 8) && !reverse) ||
        p.blink != bool(a & 0x80) || p.fg != -1 || p.bg != -1)
      return "mono look";
  } else {
    int fg = Cga_Of(p.fg);
    if (depth == Colour_Depth::Colours_8) {
      if (p.fg >= 8) return "8 colours use bright codes";
      if (p.bold) fg |= 8;
    } else if (p.bold) {
      return "bold beyond 8 colours";
    }
    if (fg != (a & 15)) return "foreground";
    if (Cga_Of(p.bg) != ((a >> 4) & 7)) return "background";
    if (p.blink != bool(a & 0x80)) return "blink";
    if (p.underline || p.reverse) return "underline or reverse in colour";
  }
  if (got.glyph != glyph) return "glyph";
  return {};
}

bool Cursor_Shown(const Screen_Image& s) {
  return !(s.cursor_start & 0x20) && (s.cursor_start & 0x1F) <= (s.cursor_end & 0x1F);
}

void Change(Screen_Image& s, std::mt19937& rng) {
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  // A few attributes and characters, so that runs, gaps and repeats happen.
  const std::uint8_t attrs[] = {0x07, 0x1F, 0x1E, 0x70, 0x0F, 0x01, 0x00, 0x8C, 0x4F, 0x2A, 0xF0};
  const std::uint8_t chars[] = {' ', 'A', 'x', 176, 205, 186, 0, 255, 7, 27, 127, 15, 16, 250};
  auto cell = [&](int r, int c, std::uint8_t ch, std::uint8_t a) {
    s.cells[(r * 80 + c) * 2] = ch;
    s.cells[(r * 80 + c) * 2 + 1] = a;
  };
  switch (pick(6)) {
    case 0:   // scattered cells
      for (int k = pick(20); k >= 0; --k) cell(pick(25), pick(80), chars[pick(14)], attrs[pick(11)]);
      break;
    case 1: { // a run of one cell, as frames and shading draw
      const int r = pick(25), c = pick(80), n = 1 + pick(80 - c);
      const std::uint8_t ch = chars[pick(14)], a = attrs[pick(11)];
      for (int k = 0; k < n; ++k) cell(r, c + k, ch, a);
      break;
    }
    case 2: { // changes a short gap apart in one colour (the gap is written again)
      const int r = pick(25), c = pick(70);
      const std::uint8_t a = attrs[pick(11)];
      for (int k = 0; k < 6; k += 1 + pick(4)) cell(r, c + k, 'a' + std::uint8_t(pick(26)), a);
      break;
    }
    case 3:   // a whole screen anew
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) cell(r, c, chars[pick(14)], attrs[pick(11)]);
      break;
    case 4:   // the cursor moves or changes shape
      s.cursor_row = pick(25);
      s.cursor_column = pick(80);
      s.cursor_start = std::uint8_t(pick(3) == 0 ? 0x20 : pick(8));
      s.cursor_end = std::uint8_t(pick(8));
      break;
    default:  // nothing changes
      break;
  }
}

TEST(Presenter_Model, RandomFramesShowVideoMemory) {
  const struct { Colour_Depth depth; bool mono; } looks[] = {
      {Colour_Depth::True_Colour, false}, {Colour_Depth::Colours_256, false}, {Colour_Depth::Colours_16, false},
      {Colour_Depth::Colours_8, false},   {Colour_Depth::Colours_16, true}};
  const host::Terminal_Caps caps[] = {
      {}, {true, false, false, false}, {false, true, true, false}, {true, true, true, false}, {true, true, true, true},
      {false, false, false, false, true}, {true, false, false, false, true}, {true, true, true, false, true},
      {true, false, false, true, true, true}, {true, true, true, true, true, true},
      {true, true, true, false, false, false, true}};
  unsigned seed = 1;
  for (const auto& look : looks) {
    for (const host::Terminal_Caps& cap : caps) {
      SCOPED_TRACE("depth " + std::to_string(int(look.depth)) + (look.mono ? " mono" : "") + " rep " +
                   std::to_string(cap.rep) + " ech " + std::to_string(cap.ech) + " wrap " +
                   std::to_string(cap.autowrap) + " tmux " + std::to_string(cap.rep_within_row) + " early " +
                   std::to_string(cap.early_wrap));
      std::mt19937 rng(seed++);
      host::Presenter p;
      p.Configure(look.depth, host::Cursor_Control::Decscusr);
      p.Set_Caps(cap);
      Model_Terminal term;
      term.autowrap = cap.autowrap;   // no wrap to rely on where it is not offered
      term.rep_ascii_only = cap.rep_ascii_only;
      term.rep_within_row = cap.rep_within_row;
      term.early_wrap = cap.early_wrap;
      Screen_Image s;
      s.mono = look.mono;
      for (int i = 0; i < 25 * 80; ++i) { s.cells[2 * i] = ' '; s.cells[2 * i + 1] = 0x07; }
      for (int frame = 0; frame < 150; ++frame) {
        Change(s, rng);
        if (rng() % 40 == 0) p.Invalidate();
        std::string out;
        p.Render(s, out);
        term.Feed(out);
        ASSERT_EQ(term.faults, 0) << "frame " << frame;
        for (int r = 0; r < 25; ++r)
          for (int c = 0; c < 80; ++c) {
            if (cap.early_wrap && r == 24 && c == 79) continue;   // never written there: it would scroll
            const std::uint8_t ch = s.cells[(r * 80 + c) * 2], a = s.cells[(r * 80 + c) * 2 + 1];
            const std::string bad = Mismatch(term.At(r, c), ch, a, look.mono, look.depth);
            ASSERT_EQ(bad, "") << "frame " << frame << " row " << r + 1 << " column " << c + 1 << " char " << int(ch)
                               << " attribute " << int(a);
          }
        ASSERT_EQ(term.Cursor_Visible(), Cursor_Shown(s)) << "frame " << frame;
        if (Cursor_Shown(s)) {
          ASSERT_EQ(term.Cursor_Row(), s.cursor_row) << "frame " << frame;
          ASSERT_EQ(term.Cursor_Column(), s.cursor_column) << "frame " << frame;
        }
      }
    }
  }
}

// A cell changed just right of the cursor: once it is drawn, the cursor goes
// back by backspaces (up to three, shorter than CSI n D), and the model
// shows the cell and the cursor where the image has them.
TEST(Presenter_Model, TheCursorComesBackByBackspace) {
  const struct { int cells_right; const char* back; } cases[] = {
      {1, "\b"}, {2, "\b\b"}, {3, "\b\b\b"}, {4, "\x1b[4D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells_right);
    Screen_Image s;
    for (int i = 0; i < 25 * 80; ++i) { s.cells[2 * i] = ' '; s.cells[2 * i + 1] = 0x07; }
    s.cursor_row = 11;
    s.cursor_column = 40;
    s.cursor_start = 6;
    s.cursor_end = 7;
    host::Presenter p;
    p.Configure(Colour_Depth::Colours_16, host::Cursor_Control::Decscusr);
    Model_Terminal term;
    std::string out;
    p.Render(s, out);
    term.Feed(out);
    const int column = 40 + c.cells_right - 1;
    s.cells[(11 * 80 + column) * 2] = '7';
    out.clear();
    p.Render(s, out);
    term.Feed(out);
    EXPECT_TRUE(out.ends_with(std::string("7") + c.back)) << out;
    EXPECT_EQ(term.faults, 0);
    EXPECT_EQ(term.At(11, column).glyph, "7");
    EXPECT_EQ(term.Cursor_Row(), 11);
    EXPECT_EQ(term.Cursor_Column(), 40);
  }
}

TEST(Presenter_Model, ShorterFormsOnlyWhenOffered) {
  // A row of one shade: with repeat it is one glyph and one repeat.
  Screen_Image s;
  for (int i = 0; i < 25 * 80; ++i) { s.cells[2 * i] = 176; s.cells[2 * i + 1] = 0x17; }
  s.cursor_start = 0x20;
  std::string plain, repeated, erased;
  {
    host::Presenter p;
    p.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
    p.Render(s, plain);
  }
  {
    host::Presenter p;
    p.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
    p.Set_Caps({true, false, false});
    p.Render(s, repeated);
  }
  EXPECT_EQ(plain.find("b"), std::string::npos);
  EXPECT_EQ(plain.find("X"), std::string::npos);
  EXPECT_NE(repeated.find("░\x1b[79b"), std::string::npos);
  EXPECT_LT(repeated.size() * 10, plain.size());
  std::string ascii_only;
  host::Presenter tmux;
  tmux.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
  tmux.Set_Caps({true, false, false, true});
  tmux.Render(s, ascii_only);
  EXPECT_EQ(ascii_only.find("b"), std::string::npos) << "a shade repeated where only ASCII repeats";
  // A terminal that wraps late: one repeat for the screen.
  std::string wrapped;
  host::Presenter late;
  late.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
  late.Set_Caps({true, false, false, false, true});
  late.Render(s, wrapped);
  EXPECT_NE(wrapped.find("░\x1b[1999b"), std::string::npos);
  // Blanks with erase (and the background kept by the erase).
  for (int i = 0; i < 25 * 80; ++i) s.cells[2 * i] = ' ';
  host::Presenter p;
  p.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
  p.Set_Caps({false, true, true});
  p.Render(s, erased);
  EXPECT_NE(erased.find(" \x1b[79X"), std::string::npos);
  host::Presenter no_bce;
  no_bce.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
  no_bce.Set_Caps({false, true, false});
  std::string out;
  no_bce.Render(s, out);
  EXPECT_EQ(out.find("X"), std::string::npos) << "erase without background colour erase";
}

// Whether `out` repeats the glyph: the glyph, then CSI n b.
bool Repeats(const std::string& out, const std::string& glyph) {
  for (std::size_t at = out.find(glyph); at != std::string::npos; at = out.find(glyph, at + 1)) {
    std::size_t k = at + glyph.size();
    if (out.compare(k, 2, "\x1b[") != 0) continue;
    for (k += 2; k < out.size() && out[k] >= '0' && out[k] <= '9';) ++k;
    if (k < out.size() && out[k] == 'b') return true;
  }
  return false;
}

// A frame of runs that cross row ends (an ASCII one and a shade) and of a
// shade within a row, on each kind of terminal, replayed on a model that
// behaves as that terminal does.
TEST(Presenter_Model, RunsAcrossRowsOnEachTerminal) {
  Screen_Image s;
  for (int i = 0; i < 25 * 80; ++i) { s.cells[2 * i] = ' '; s.cells[2 * i + 1] = 0x07; }
  s.cursor_start = 0x20;
  auto run = [&s](int from, int to, std::uint8_t ch, std::uint8_t a) {
    for (int i = from; i <= to; ++i) { s.cells[2 * i] = ch; s.cells[2 * i + 1] = a; }
  };
  run(2 * 80 + 70, 4 * 80 + 9, 'x', 0x1F);       // rows 3 to 5
  run(6 * 80 + 40, 8 * 80 + 79, 176, 0x17);      // rows 7 to 9, up to the last column
  run(9 * 80, 9 * 80 + 30, 176, 0x17);           // goes on at row 10
  run(20 * 80 + 5, 20 * 80 + 60, 205, 0x1B);     // within row 21
  const struct {
    const char* name;
    host::Terminal_Caps caps;
    bool model_rep, wraps, early;
    const char* want;     // how the frame starts the ASCII run
    bool shade_repeated;
  } kinds[] = {
      {"xterm", {true, false, false, false, true}, true, true, false, "x\x1b[99b", true},
      {"tmux", {true, false, false, true, true, true}, true, true, false, "x\x1b[9b", false},
      {"screen", {false, false, false, false, true}, false, true, false, "xxxxxxxxxxx", false},
      {"no wrap", {true, false, false, false, false}, true, false, false, "x\x1b[9b", true},
      {"am without xenl", {true, false, false, false, false, false, true}, true, false, true, "x\x1b[9b", true},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (const bool change : {false, true}) {
      host::Presenter p;
      p.Configure(Colour_Depth::Colours_16, host::Cursor_Control::None);
      p.Set_Caps(kind.caps);
      Model_Terminal term;
      term.autowrap = kind.wraps;
      term.rep = kind.model_rep;
      term.rep_ascii_only = kind.caps.rep_ascii_only;
      term.rep_within_row = kind.caps.rep_within_row;
      term.early_wrap = kind.early;
      std::string out;
      if (change) {   // the runs drawn over a blank screen already shown
        Screen_Image blank = s;
        for (int i = 0; i < 25 * 80; ++i) { blank.cells[2 * i] = ' '; blank.cells[2 * i + 1] = 0x07; }
        p.Render(blank, out);
        term.Feed(out);
        out.clear();
      }
      p.Render(s, out);
      term.Feed(out);
      ASSERT_EQ(term.faults, 0) << (change ? "change" : "first frame");
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
          if (kind.early && r == 24 && c == 79) continue;   // left as it is: written, it would scroll
          const std::uint8_t ch = s.cells[(r * 80 + c) * 2], a = s.cells[(r * 80 + c) * 2 + 1];
          ASSERT_EQ(Mismatch(term.At(r, c), ch, a, false, Colour_Depth::Colours_16), "")
              << (change ? "change" : "first frame") << " row " << r + 1 << " column " << c + 1;
        }
      EXPECT_NE(out.find(kind.want), std::string::npos);
      EXPECT_EQ(Repeats(out, "░"), kind.shade_repeated);
      if (!kind.model_rep) {
        EXPECT_EQ(out.find('b'), std::string::npos);
      }
    }
  }
}

}  // namespace
