// A graphics frame as sixel: the picture scaled to the cells it fills,
// whole the first time and afterwards only the rectangle of cells that
// changed, drawn at its cell.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/graphics_output.h"

namespace host {

namespace {
// Turns an indexed-colour frame into sixel text appended to a caller's string. Render_Sixel scales
// the frame to the pixel size of its cells, compares the result with the copy kept from the last
// output, moves the cursor to the first changed cell and hands that rectangle to Sixel_Encode. The
// encoder writes the colours in use, then the pixels in bands of six rows, one pass per colour.
// The kept picture and palette are replaced only after output, so they mirror what was last
// written.
void Append_Number(std::string& out, int n) { out += std::to_string(n); }

// A run of one sixel character: repeated below four, else "!n".
void Append_Run(std::string& out, char sixel, int n) {
  // At four the short form begins to win: "!4x" takes three bytes, while three repeats cost no
  // more than "!3x".
  if (n >= 4) {
    out += '!';
    Append_Number(out, n);
    out += sixel;
  } else {
    out.append(std::size_t(n), sixel);
  }
}

// Sixel colour parts run from 0 to 100; adding 127 rounds to nearest, so 128 gives 12927 / 255 =
// 50 and 255 gives 100.
int Percent(std::uint32_t eight_bits) { return int((eight_bits * 100 + 127) / 255); }
}  // namespace

// The ranges are half-open and in pixels of `image`; an empty one writes nothing. Palette entries
// hold red in bits 16-23, green in 8-15 and blue in 0-7.
void Sixel_Encode(const std::vector<std::uint8_t>& image, int image_width, int x_from, int x_to, int y_from, int y_to,
                  const std::uint32_t (&palette)[256], std::string& out) {
  if (x_to <= x_from || y_to <= y_from) return;
  const int width = x_to - x_from;
  auto pixel = [&](int x, int y) { return image[std::size_t(y) * std::size_t(image_width) + std::size_t(x_from + x)]; };
  // P2 = 1: pixels no colour paints stay as they are.
  out += "\x1bP0;1;0q\"1;1;";
  Append_Number(out, width);
  out += ';';
  Append_Number(out, y_to - y_from);
  bool used[256] = {};
  for (int y = y_from; y < y_to; ++y)
    for (int x = 0; x < width; ++x) used[pixel(x, y)] = true;
  for (int c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    out += '#';
    Append_Number(out, c);
    out += ";2;";
    Append_Number(out, Percent(palette[c] >> 16 & 0xFF));
    out += ';';
    Append_Number(out, Percent(palette[c] >> 8 & 0xFF));
    out += ';';
    Append_Number(out, Percent(palette[c] & 0xFF));
  }
  // One byte per column; bit k stands for row k of the band, the top row being bit 0.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
  for (int band = y_from; band < y_to; band += 6) {
    const int rows = std::min(6, y_to - band);
    bool in_band[256] = {};
    for (int k = 0; k < rows; ++k)
      for (int x = 0; x < width; ++x) in_band[pixel(x, band + k)] = true;
    bool first = true;
    for (int c = 0; c < 256; ++c) {
      if (!in_band[c]) continue;
      std::memset(bits.data(), 0, bits.size());
      // The last column this colour paints: blanks after it are not written.
      int last = -1;
      for (int k = 0; k < rows; ++k) {
        for (int x = 0; x < width; ++x)
          if (pixel(x, band + k) == c) {
            bits[std::size_t(x)] = std::uint8_t(bits[std::size_t(x)] | (1 << k));
            if (x > last) last = x;
          }
      }
      if (!first) out += '$';   // back to the band's start for the next colour
      first = false;
      out += '#';
      Append_Number(out, c);
      for (int x = 0; x <= last;) {
        int n = 1;
        while (x + n <= last && bits[std::size_t(x + n)] == bits[std::size_t(x)]) ++n;
        // Six bits plus 63 give '?' to '~': rows 0 and 2 set make 5, so 68, 'D'.
        Append_Run(out, char(63 + bits[std::size_t(x)]), n);
        x += n;
      }
    }
    if (band + 6 < y_to) out += '-';
  }
  out += "\x1b\\";
}

void Graphics_Output::Render_Sixel(const Graphics_Frame& f, std::string& out) {
  const int w = place_.columns * cell_width_, h = place_.rows * cell_height_;
  std::vector<std::uint8_t> scaled(std::size_t(w) * std::size_t(h));
  std::vector<int> source_x(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) source_x[std::size_t(x)] = Nearest(x, w, f.width);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* from = &f.pixels[std::size_t(Nearest(y, h, f.height)) * std::size_t(f.width)];
    std::uint8_t* to = &scaled[std::size_t(y) * std::size_t(w)];
    for (int x = 0; x < w; ++x) to[x] = from[source_x[std::size_t(x)]];
  }
  // New colours change every pixel of theirs: the whole picture again.
  const bool same_palette = sent_.size() == 256 && std::memcmp(sent_.data(), f.palette, sizeof f.palette) == 0;
  // The cells whose pixels changed, as one rectangle of whole cells.
  int first = 0, last = place_.rows - 1, left = 0, right = place_.columns - 1;
  if (same_palette && scaled_.size() == scaled.size()) {
    // Starts as an inverted, empty range so that min and max can grow it; `last` still at -1 means
    // no row differed.
    first = place_.rows;
    last = -1;
    left = place_.columns;
    right = -1;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* now = &scaled[std::size_t(y) * std::size_t(w)];
      const std::uint8_t* was = &scaled_[std::size_t(y) * std::size_t(w)];
      if (std::memcmp(now, was, std::size_t(w)) == 0) continue;
      first = std::min(first, y / cell_height_);
      last = y / cell_height_;
      for (int x = 0; x < w; ++x)
        if (now[x] != was[x]) {
          left = std::min(left, x / cell_width_);
          right = std::max(right, x / cell_width_);
        }
    }
    if (last < 0) return;
  }
  // Cursor positions count from 1, hence the + 1 on both.
  out += "\x1b[";
  Append_Number(out, place_.row + first + 1);
  out += ';';
  Append_Number(out, place_.column + left + 1);
  out += 'H';
  // `right` and `last` are inclusive cells, the encoder's ends exclusive pixels: with cells 10
  // wide, columns 2 to 3 become 20 to 40.
  Sixel_Encode(scaled, w, left * cell_width_, (right + 1) * cell_width_, first * cell_height_, (last + 1) * cell_height_,
               f.palette, out);
  scaled_ = std::move(scaled);
  sent_.assign(f.palette, f.palette + 256);
}

}  // namespace host
