#include "host/view.h"

#include <cstring>
#include <string>

namespace host {

namespace {
// A start line past the end line also hides the cursor, e.g. start 7, end 6.
bool Cursor_Visible(const Screen_Image& s) {
  return !(s.cursor_start & 0x20) && (s.cursor_start & 0x1F) <= (s.cursor_end & 0x1F) && s.cursor_row >= 0 &&
         s.cursor_row < kScreenRows;
}

bool Row_Is_Plain(const Screen_Image& s, int row) {
  const std::uint8_t* a = s.cells + row * s.columns * 2;
  for (int c = 1; c < s.columns; ++c)
    if (a[2 * c] != a[0] || a[2 * c + 1] != a[1]) return false;
  return true;
}
}  // namespace

int Short_View_Top(const Screen_Image& s) {
  constexpr int kLast = kScreenRows - 1;
  // Each rule names the row it needs in view, or the row it gives up.
  // A cursor at the first cell, where a clear screen leaves it, is where
  // nothing is typed (a program drawing into video memory never moves it):
  // it keeps no row in view.
  const bool cursor_home = s.cursor_row == 0 && s.cursor_column == 0;
  if (Cursor_Visible(s) && !cursor_home && (s.cursor_row == 0 || s.cursor_row == kLast))
    return s.cursor_row == 0 ? 0 : 1;
  if (s.window_top >= 0) {
    const bool needs_first = s.window_top == 0, needs_last = s.window_bottom >= kLast;
    if (needs_first != needs_last) return needs_first ? 0 : 1;
  }
  if (s.clock_row == 0 || s.clock_row == kLast) return s.clock_row == kLast ? 0 : 1;
  const bool first_plain = Row_Is_Plain(s, 0), last_plain = Row_Is_Plain(s, kLast);
  if (first_plain != last_plain) return first_plain ? 1 : 0;
  return 1;
}

Screen_Image Short_View(const Screen_Image& s, int top) {
  Screen_Image v = s;
  const std::size_t row_bytes = std::size_t(s.columns) * 2;
  std::memmove(v.cells, s.cells + top * row_bytes, kShortRows * row_bytes);
  // The whole-image copy left the old row here, below the 24 shown.
  std::memset(v.cells + kShortRows * row_bytes, 0, row_bytes);
  v.rows = kShortRows;
  v.cursor_row = s.cursor_row - top;
  // With top 1, a cursor on row 0 becomes -1.
  if (v.cursor_row < 0 || v.cursor_row >= kShortRows) v.cursor_start |= 0x20;
  return v;
}

std::string Too_Small_Notice(int columns, int rows) {
  // A size is one word: \x01 is its blank, which never breaks.
  const std::string sentences[] = {
      "This screen needs a terminal of at least 80\x01x\x01" "24;",
      "this one is " + std::to_string(columns) + "\x01x\x01" + std::to_string(rows) + ". Make it larger to go on,",
      "or press Esc to leave.",
  };
  const std::size_t width = std::size_t(columns > 0 ? columns : 1);
  std::string out;
  for (const std::string& sentence : sentences) {
    // A sentence on a line of its own where it fits, else broken between
    // words; a word wider than the terminal alone is cut.
    std::string line;
    std::size_t at = 0;
    while (at < sentence.size()) {
      std::size_t end = sentence.find(' ', at);
      if (end == std::string::npos) end = sentence.size();
      std::string word = sentence.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        out += line + "\r\n";
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word.substr(0, width);
    }
    out += line + "\r\n";
  }
  out.resize(out.size() - 2);   // no line break after the last line
  for (char& c : out)
    if (c == '\x01') c = ' ';
  return out;
}

}  // namespace host
