// Bytes the presenter sends to the terminal per frame, against the least a
// terminal needs for the same cells, and the time to build a frame, for a
// scripted session over a menu-like screen: the first full draw, one cell
// (the clock's seconds), and a highlight moving from one item to the next.
// Reported, never asserted.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/cp437.h"
#include "host/presenter.h"

namespace {

using host::Screen_Image;

void Put(Screen_Image& s, int col, int row, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + int(i) <= 80; ++i) {
    const int at = ((row - 1) * 80 + col - 1 + int(i)) * 2;
    s.cells[at] = std::uint8_t(text[i]);
    s.cells[at + 1] = attr;
  }
}

void Fill(Screen_Image& s, int l, int t, int r, int b, std::uint8_t ch, std::uint8_t attr) {
  for (int row = t; row <= b; ++row)
    for (int col = l; col <= r; ++col) Put(s, col, row, std::string(1, char(ch)), attr);
}

constexpr int kLeft = 17, kRight = 64, kTop = 8, kBottom = 22;
constexpr std::uint8_t kNormal = 0x1F, kHigh = 0x4E, kFrame = 0x1B;

std::string Item(int k) {
  static const char* names[] = {"Word processor", "Spreadsheet", "Database", "Games sub-menu",
                                "Communications", "Backup", "Disk utilities", "Editor",
                                "Compiler", "Debugger", "Mail", "News", "", "", "", "Shell"};
  std::string s = std::string(1, char('A' + k)) + " " + names[k];
  s.resize(18, ' ');
  return s;
}

void Draw_Item(Screen_Image& s, int k, bool high) {
  const int row = 12 + k / 2, col = kLeft + 4 + (k % 2) * 21;
  Put(s, col - 1, row, std::string(1, char(high ? 16 : ' ')), high ? std::uint8_t(0x4B) : kNormal);
  Put(s, col, row, Item(k), high ? kHigh : kNormal);
}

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

// The shortest colour code for a change from attribute `from` (-1: unknown) to `to`.
std::size_t Least_Sgr(int from, std::uint8_t to, host::Colour_Depth depth) {
  auto colour_len = [&](bool bg, int c) -> std::size_t {
    static const int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    switch (depth) {
      case host::Colour_Depth::True_Colour: {
        static const int rgb[16][3] = {{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170}, {170, 0, 0},
                                       {170, 0, 170}, {170, 85, 0}, {170, 170, 170}, {85, 85, 85},
                                       {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85},
                                       {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
        std::size_t n = 5;   // "38;2;"
        for (int v : rgb[c]) n += std::to_string(v).size();
        return n + 2;        // two ';'
      }
      case host::Colour_Depth::Colours_256: return 5 + std::to_string(k256[c]).size();
      default: (void)bg; return 2;
    }
  };
  if (from == to) return 0;
  std::size_t params = 0, count = 0;
  const int fg = to & 15, bg = (to >> 4) & 7;
  if (from < 0 || (from & 15) != fg) { params += colour_len(false, fg); ++count; }
  if (from < 0 || ((from >> 4) & 7) != bg) { params += colour_len(true, bg); ++count; }
  if (from >= 0 && (from & 0x80) != (to & 0x80)) { params += 2; ++count; }
  return count ? 3 + params + (count - 1) : 0;   // ESC [ ... m
}

std::size_t Move_Len(int row, int col) {
  return 3 + std::to_string(row + 1).size() + (col ? 1 + std::to_string(col + 1).size() : 0);
}

// The least bytes for the cells that differ between two frames (a full
// draw when `before` is null): every changed cell's glyph, one cursor move
// per run of changed cells, and a colour code wherever the colour changes.
std::size_t Least_Bytes(const Screen_Image* before, const Screen_Image& now, host::Colour_Depth depth) {
  std::size_t n = before ? 0 : 3;   // a full draw starts at home: ESC [ H
  int attr = -1, at_row = before ? -1 : 0, at_col = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const int i = (r * 80 + c) * 2;
      if (before && std::memcmp(before->cells + i, now.cells + i, 2) == 0) continue;
      if (r != at_row || c != at_col) {
        if (r == at_row + 1 && c == 0) n += 2;
        else if (r == at_row && c > at_col) n += std::min<std::size_t>(Move_Len(r, c), 3 + std::to_string(c - at_col).size());
        else n += Move_Len(r, c);
      }
      n += Least_Sgr(attr, now.cells[i + 1], depth);
      attr = now.cells[i + 1];
      n += host::Cp437_Utf8(now.cells[i]).size();
      at_row = r;
      at_col = c + 1;
    }
  return n;
}

struct Result { std::size_t bytes, least; double us; };

Result Measure(host::Presenter& p, const Screen_Image* before, const Screen_Image& now, host::Colour_Depth depth) {
  std::string out;
  p.Render(now, out);
  return {out.size(), Least_Bytes(before, now, depth), 0};
}

double Time_Per_Frame(host::Colour_Depth depth, const Screen_Image& a, const Screen_Image& b, bool full) {
  host::Presenter p;
  p.Configure(depth, host::Cursor_Control::Decscusr);
  std::string out;
  const int n = full ? 2000 : 20000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    if (full) p.Invalidate();
    out.clear();
    p.Render((i & 1) ? b : a, out);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

}  // namespace

int main() {
  const struct { host::Colour_Depth depth; const char* name; } depths[] = {
      {host::Colour_Depth::Colours_256, "256 colours"},
      {host::Colour_Depth::True_Colour, "true colour"},
      {host::Colour_Depth::Colours_16, "16 colours"},
  };
  const Screen_Image first = Main_Screen();
  Screen_Image one = first;
  Put(one, 9, 25, "8", 0x70);      // the clock's last digit: 1:05:09 -> 1:05:08
  Screen_Image moved = first;
  Draw_Item(moved, 0, false);
  Draw_Item(moved, 1, true);

  std::printf("%-12s %-22s %8s %8s %7s %10s\n", "terminal", "frame", "bytes", "least", "ratio", "us/frame");
  for (const auto& d : depths) {
    host::Presenter p;
    p.Configure(d.depth, host::Cursor_Control::Decscusr);
    const Result full = Measure(p, nullptr, first, d.depth);
    const Result again = Measure(p, &first, first, d.depth);
    const Result cell = Measure(p, &first, one, d.depth);
    Measure(p, &one, first, d.depth);
    const Result move = Measure(p, &first, moved, d.depth);
    const struct { const char* what; Result r; double us; } rows[] = {
        {"first full draw", full, Time_Per_Frame(d.depth, first, first, true)},
        {"unchanged frame", again, Time_Per_Frame(d.depth, first, first, false)},
        {"single cell", cell, Time_Per_Frame(d.depth, first, one, false)},
        {"highlight move", move, Time_Per_Frame(d.depth, first, moved, false)},
    };
    for (const auto& row : rows) {
      const double ratio = row.r.least ? double(row.r.bytes) / double(row.r.least) : (row.r.bytes ? 99.0 : 1.0);
      std::printf("%-12s %-22s %8zu %8zu %7.2f %10.2f\n", d.name, row.what, row.r.bytes, row.r.least, ratio, row.us);
    }
  }
  std::printf("aim: within 1.5 x the least bytes; 60-160 bytes per highlight move; 4,500-5,500 for a first full draw\n");
  return 0;
}
