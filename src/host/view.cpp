/*
 * Fits the 25-row screen image to 24 rows. Short_View_Top weighs only rows 0 and 24, since the
 * rows between are shown either way; its 0 or 1 is the top Short_View copies from.
 */
#include "host/view.h"

#include <cstring>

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
  if (Cursor_Visible(s) && (s.cursor_row == 0 || s.cursor_row == kLast)) return s.cursor_row == 0 ? 0 : 1;
  if (s.window_top >= 0) {
    const bool needs_first = s.window_top == 0, needs_last = s.window_bottom >= kLast;
    // A window touching both edges, or neither, decides nothing here.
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

}  // namespace host
