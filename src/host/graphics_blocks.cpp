// A graphics frame in colour blocks: each cell the upper half block in the
// top pixel's colour over the bottom pixel's as background (a blank where
// both are one colour), 24-bit colours, only the cells that changed.
#include <string>

#include "host/graphics_output.h"

namespace host {

namespace {
void Append_Number(std::string& out, unsigned n) { out += std::to_string(n); }

void Append_Rgb(std::string& out, std::uint32_t rgb) {
  Append_Number(out, rgb >> 16 & 0xFF);
  out += ';';
  Append_Number(out, rgb >> 8 & 0xFF);
  out += ';';
  Append_Number(out, rgb & 0xFF);
}
}  // namespace

void Graphics_Output::Render_Blocks(const Graphics_Frame& f, std::string& out) {
  const int columns = place_.columns, rows = place_.rows;
  const std::size_t count = std::size_t(columns) * std::size_t(rows);
  if (cells_.size() != count) cells_.assign(count, ~std::uint64_t(0));
  std::int64_t fg = -1, bg = -1;
  int at_row = -1, at_column = -1;   // where the cursor is, -1 unknown
  for (int r = 0; r < rows; ++r) {
    const int top_y = Nearest(2 * r, 2 * rows, f.height), bottom_y = Nearest(2 * r + 1, 2 * rows, f.height);
    for (int c = 0; c < columns; ++c) {
      const int x = Nearest(c, columns, f.width);
      const std::uint32_t top = f.palette[f.pixels[std::size_t(top_y) * std::size_t(f.width) + std::size_t(x)]];
      const std::uint32_t bottom = f.palette[f.pixels[std::size_t(bottom_y) * std::size_t(f.width) + std::size_t(x)]];
      const std::uint64_t key = std::uint64_t(top) << 32 | bottom;
      std::uint64_t& shown = cells_[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
      if (shown == key) continue;
      shown = key;
      if (at_row != r || at_column != c) {
        out += "\x1b[";
        Append_Number(out, unsigned(place_.row + r + 1));
        out += ';';
        Append_Number(out, unsigned(place_.column + c + 1));
        out += 'H';
      }
      const bool blank = top == bottom;
      const bool set_fg = !blank && fg != std::int64_t(top), set_bg = bg != std::int64_t(bottom);
      if (set_fg || set_bg) {
        out += "\x1b[";
        if (set_fg) { out += "38;2;"; Append_Rgb(out, top); }
        if (set_fg && set_bg) out += ';';
        if (set_bg) { out += "48;2;"; Append_Rgb(out, bottom); }
        out += 'm';
        if (set_fg) fg = top;
        bg = bottom;
      }
      out += blank ? " " : "\xE2\x96\x80";   // U+2580, the upper half block
      at_row = r;
      at_column = c + 1;
      // Past the last column the cursor's place is the terminal's own business.
      if (place_.column + at_column >= term_columns_) at_row = -1;
    }
  }
  if (fg >= 0 || bg >= 0) out += "\x1b[0m";
}

}  // namespace host
