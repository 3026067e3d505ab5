// Bytes the presenter sends to the terminal per frame, against the least
// encoding of the same change (the reference encoder of tests/support,
// replayed on the model terminal), and the time to build a frame, for a
// scripted session over a menu-like screen: the first full draw, one cell
// (the clock's seconds), and a highlight moving from one item to the next.
// Reported, never asserted.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/presenter.h"
#include "support/least_encoding.h"
#include "support/model_terminal.h"

namespace {

using host::Screen_Image;

// Columns and rows count from 1, and each cell takes two bytes, the character and then its
// attribute: column 9 of row 25 is byte ((25 - 1) * 80 + 9 - 1) * 2 = 3856. Text that passes
// column 80 is cut and does not wrap: "abc" at column 79 leaves only "ab". The row is not checked,
// so callers must keep it within 1 to 25.
void Put(Screen_Image& s, int col, int row, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + int(i) <= 80; ++i) {
    const int at = ((row - 1) * 80 + col - 1 + int(i)) * 2;
    s.cells[at] = std::uint8_t(text[i]);
    s.cells[at + 1] = attr;
  }
}

// Both corners belong to the rectangle, so one row or one column is drawn by giving the same
// number twice.
void Fill(Screen_Image& s, int l, int t, int r, int b, std::uint8_t ch, std::uint8_t attr) {
  for (int row = t; row <= b; ++row)
    for (int col = l; col <= r; ++col) Put(s, col, row, std::string(1, char(ch)), attr);
}

constexpr int kLeft = 17, kRight = 64, kTop = 8, kBottom = 22;
constexpr std::uint8_t kNormal = 0x1F, kHigh = 0x4E, kFrame = 0x1B;

// `k` must be 0 to 15, the range of `names`. The padding to 18 characters gives every entry the
// same width, so the highlight is one even bar and an entry with an empty name still fills its
// place.
std::string Item(int k) {
  static const char* names[] = {"Word processor", "Spreadsheet", "Database", "Games sub-menu",
                                "Communications", "Backup", "Disk utilities", "Editor",
                                "Compiler", "Debugger", "Mail", "News", "", "", "", "Shell"};
  std::string s = std::string(1, char('A' + k)) + " " + names[k];
  s.resize(18, ' ');
  return s;
}

// Entries run in two columns, even `k` on the left and odd on the right: 0 is at row 12, column
// 21, 1 at row 12, column 42, and 15 at row 19, column 42. The cell before the text holds the
// marker; drawing with `high` false puts a blank there, which is what takes an old marker away.
void Draw_Item(Screen_Image& s, int k, bool high) {
  const int row = 12 + k / 2, col = kLeft + 4 + (k % 2) * 21;
  Put(s, col - 1, row, std::string(1, char(high ? 16 : ' ')), high ? std::uint8_t(0x4B) : kNormal);
  Put(s, col, row, Item(k), high ? kHigh : kNormal);
}

// Later calls overwrite earlier ones, so the order matters: background, box, then edges and text.
Screen_Image Main_Screen() {
  Screen_Image s;
  Fill(s, 1, 1, 80, 2, ' ', 0x0F);
  Fill(s, 1, 3, 80, 25, 176, 0x17);
  Put(s, 26, 1, "Quenbys' TOLVANE  Version 2.4", 0x1E);
  Put(s, 1, 2, "Monday March 2, 1992", 0x1E);
  Put(s, 65, 2, "DOS Version 5.0", 0x0F);
  Fill(s, kLeft, kTop, kRight, kBottom, ' ', kNormal);
  Fill(s, kLeft, kTop, kRight, kTop, 205, kFrame);
  Fill(s, kLeft, kBottom, kRight, kBottom, 205, kFrame);
  Fill(s, kLeft, kTop, kLeft, kBottom, 186, kFrame);
  Fill(s, kRight, kTop, kRight, kBottom, 186, kFrame);
  // The horizontal and vertical edges both wrote the corner cells, so the corner characters have
  // to come after them.
  Put(s, kLeft, kTop, "\xC9", kFrame); Put(s, kRight, kTop, "\xBB", kFrame);
  Put(s, kLeft, kBottom, "\xC8", kFrame); Put(s, kRight, kBottom, "\xBC", kFrame);
  Put(s, 33, 9, "Main menu of the office", 0x1E);
  Put(s, 35, 10, "Choose an entry", 0x1E);
  for (int k = 0; k < 16; ++k) Draw_Item(s, k, k == 0);
  Put(s, 1, 25, " 1:05:09 p.m.", 0x70);
  Put(s, 65, 25, "CAPS", 0x70);
  Put(s, 71, 25, "   ", 0x70);
  s.cursor_start = 0x20;
  return s;
}

// The terminals the frames go to: xterm-256color's repeat and late wrap,
// and what tmux and GNU screen leave of them; the least encoding for each
// uses what that terminal does.
struct Terminal_Kind {
  const char* name;
  // `caps` is what the presenter is told and `least` what the model and the reference encoder go
  // by; the two must describe the same terminal or the ratio compares unlike things.
  host::Terminal_Caps caps;
  Least_Terminal least;
};
// The values are matched to members by position, so a change in the member order of either type
// changes what these lines mean.
constexpr Terminal_Kind kXterm{"xterm", {true, false, false, false, true}, {true, true}};
constexpr Terminal_Kind kInTmux{"tmux", {true, false, false, true, true, true}, {true, true, true, true}};
constexpr Terminal_Kind kInScreen{"screen", {false, false, false, false, true}, {false, true}};

struct Result { std::size_t bytes; long least; };

// A frame through the presenter onto the model terminal, against the least
// encoding of the same change (-1 when that did not replay right).
Result Measure(host::Presenter& p, Model_Terminal& term, const Screen_Image& now, bool first, Least_Terminal kind) {
  // Copied before Feed changes the model, because the reference bytes must be replayed from the
  // same starting state.
  const Model_Terminal before_term = term;
  const Screen_Cells before = Cells_Of(term);
  std::string out;
  p.Render(now, out);
  term.Feed(out);
  // The reference aims at what the model shows after the presenter's bytes, not at `now` itself.
  const Screen_Cells after = Cells_Of(term);
  const std::string least = Least_Encoding(first ? nullptr : &before, after, kind);
  const bool right = Wrong_Cells_After(first ? nullptr : &before_term, least, after, kind) == 0;
  return {out.size(), right ? long(least.size()) : -1};
}

double Time_Per_Frame(host::Colour_Depth depth, host::Terminal_Caps caps, const Screen_Image& a, const Screen_Image& b,
                      bool full) {
  // A presenter of its own keeps the timing from disturbing the one whose bytes are being counted.
  host::Presenter p;
  p.Configure(depth, host::Cursor_Control::Decscusr);
  p.Set_Caps(caps);
  std::string out;
  const int n = full ? 2000 : 20000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    // Without Invalidate only the first pass starts from a fresh presenter; its cost is spread
    // over the 20000 passes. Even passes render `a` and odd ones `b`, so a change is timed in both
    // directions.
    if (full) p.Invalidate();
    out.clear();
    p.Render((i & 1) ? b : a, out);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

}  // namespace

int main() {
  const struct { host::Colour_Depth depth; const char* name; Terminal_Kind kind; } terminals[] = {
      {host::Colour_Depth::Colours_256, "256 colours", kXterm},
      {host::Colour_Depth::True_Colour, "true colour", kXterm},
      {host::Colour_Depth::Colours_16, "16 colours", kXterm},
      {host::Colour_Depth::Colours_256, "256 colours", kInTmux},
      {host::Colour_Depth::Colours_256, "256 colours", kInScreen},
  };
  const Screen_Image first = Main_Screen();
  Screen_Image one = first;
  Put(one, 9, 25, "8", 0x70);      // the clock's last digit: 1:05:09 -> 1:05:08
  Screen_Image moved = first;
  // Both entries lie on row 12, and each changes 19 cells, the marker and 18 of text: columns 20
  // to 38 and 41 to 59.
  Draw_Item(moved, 0, false);
  Draw_Item(moved, 1, true);

  std::printf("%-19s %-22s %8s %8s %7s %10s\n", "terminal", "frame", "bytes", "least", "ratio", "us/frame");
  std::printf("(xterm: xterm-256color's repeat and late wrap; tmux and screen: what they leave of it;\n"
              " least: the reference encoder for that terminal, replayed on the model; -1: its replay was wrong)\n");
  for (const auto& d : terminals) {
    host::Presenter p;
    p.Configure(d.depth, host::Cursor_Control::Decscusr);
    p.Set_Caps(d.kind.caps);
    Model_Terminal term;
    // Must come before the first frame is fed, so that every frame meets the same terminal
    // behaviour.
    Behave_As(term, d.kind.least);
    // These calls share one presenter and one model, so each frame is measured as a change from
    // the one before, and their order decides what each row means.
    const Result full = Measure(p, term, first, true, d.kind.least);
    const Result again = Measure(p, term, first, false, d.kind.least);
    const Result cell = Measure(p, term, one, false, d.kind.least);
    // Goes back to the first screen, with the result dropped, so that the highlight move does not
    // also pay for restoring the single cell.
    Measure(p, term, first, false, d.kind.least);
    const Result move = Measure(p, term, moved, false, d.kind.least);
    const std::string name = std::string(d.name) + ", " + d.kind.name;
    const struct { const char* what; Result r; double us; } rows[] = {
        {"first full draw", full, Time_Per_Frame(d.depth, d.kind.caps, first, first, true)},
        {"unchanged frame", again, Time_Per_Frame(d.depth, d.kind.caps, first, first, false)},
        {"single cell", cell, Time_Per_Frame(d.depth, d.kind.caps, first, one, false)},
        {"highlight move", move, Time_Per_Frame(d.depth, d.kind.caps, first, moved, false)},
    };
    for (const auto& row : rows) {
      // A least of 0 or -1 cannot be divided by: the ratio is then 99 if bytes were sent and 1 if
      // none were. Otherwise 51 bytes against 50 give 1.020.
      const double ratio = row.r.least > 0 ? double(row.r.bytes) / double(row.r.least) : (row.r.bytes ? 99.0 : 1.0);
      std::printf("%-19s %-22s %8zu %8ld %7.3f %10.2f\n", name.c_str(), row.what, row.r.bytes, row.r.least, ratio, row.us);
    }
  }
  std::printf("aim: at most 1.02 x the least bytes for the first frame and for each change (xterm)\n");
  return 0;
}
