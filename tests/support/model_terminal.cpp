/*
 * Plays terminal output into a grid of cells and counts what it cannot accept. Feed splits the
 * bytes into glyphs, control characters and CSI sequences, and keeps an unfinished tail for the
 * next call. Put writes a glyph at the cursor; Csi moves the cursor, clears, repeats, or passes
 * colours to Sgr. The column may stand one past the last, which is how a wrap still to come is
 * held, so code that uses it has to allow for that.
 */
#include "support/model_terminal.h"

#include <algorithm>
#include <cstdlib>

namespace {
// An empty parameter becomes -1, so "5;;7" gives 5, -1, 7. The loop also runs when k equals the
// size, which gives an empty string or a trailing ';' its own -1.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  std::size_t k = 0;
  while (k <= params.size()) {
    std::size_t end = params.find(';', k);
    if (end == std::string_view::npos) end = params.size();
    out.push_back(end > k ? std::atoi(std::string(params.substr(k, end - k)).c_str()) : -1);
    k = end + 1;
  }
  return out;
}
// Missing, empty and zero parameters all take the fallback, so for the cursor position "H", "0;0H"
// and "1;1H" reach the same cell.
int Arg(const std::vector<int>& n, std::size_t i, int fallback) {
  return i < n.size() && n[i] > 0 ? n[i] : fallback;
}
}  // namespace

Model_Terminal::Model_Terminal(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(std::size_t(rows * columns)) {}

void Model_Terminal::Put(std::string glyph) {
  // Past the last column the next glyph goes to the next row's start
  // (xterm's late wrap), where the terminal wraps at all; never below the
  // last row (the screen would scroll).
  if (column_ >= columns_ && autowrap && row_ + 1 < rows_) {
    ++row_;
    column_ = 0;
  }
  if (column_ >= columns_ || row_ >= rows_) {
    ++faults;
    return;
  }
  const int at = row_ * columns_ + column_;
  if (row_ < ignore_from_row) {
    // Cells are numbered in reading order: on 80 columns, row 2 and column 5, counted from 0, is
    // 165. After a write there, another to 165 or to a lower number is a restart.
    if (at <= last_write_) ++restarts;
    last_write_ = at;
    ++frame_writes;
  }
  cells_[std::size_t(at)] = {glyph, pen_};
  last_glyph_ = std::move(glyph);
  ++writes;
  ++column_;
  if (early_wrap && column_ >= columns_) {
    if (row_ + 1 >= rows_) {
      ++faults;
    } else {
      ++row_;
      column_ = 0;
    }
  }
}

void Model_Terminal::Sgr(std::string_view params) {
  const std::vector<int> n = Numbers(params);
  for (std::size_t i = 0; i < n.size(); ++i) {
    // An empty parameter means 0 here, so a bare CSI m resets the pen.
    const int p = n[i] < 0 ? 0 : n[i];
    if (p == 0) pen_ = {};
    else if (p == 1) pen_.bold = true;
    else if (p == 22) pen_.bold = false;
    else if (p == 4) pen_.underline = true;
    else if (p == 24) pen_.underline = false;
    else if (p == 5) pen_.blink = true;
    else if (p == 25) pen_.blink = false;
    else if (p == 7) pen_.reverse = true;
    else if (p == 27) pen_.reverse = false;
    else if (p >= 30 && p <= 37) pen_.fg = p - 30;
    else if (p >= 90 && p <= 97) pen_.fg = p - 90 + 8;
    else if (p >= 40 && p <= 47) pen_.bg = p - 40;
    else if (p == 39) pen_.fg = -1;
    else if (p == 49) pen_.bg = -1;
    else if ((p == 38 || p == 48) && i + 1 < n.size()) {
      int& colour = p == 38 ? pen_.fg : pen_.bg;
      if (n[i + 1] == 5 && i + 2 < n.size()) {
        // Table colours start at 256 to stay apart from the basic sixteen: 38;5;196 gives 452. The
        // two numbers used are skipped, or the 5 would be read again as blink.
        colour = 256 + n[i + 2];
        i += 2;
      } else if (n[i + 1] == 2 && i + 4 < n.size()) {
        colour = 0x1000000 + (n[i + 2] << 16) + (n[i + 3] << 8) + n[i + 4];
        i += 4;
      } else {
        ++faults;
        // How many numbers belong to an unknown colour form cannot be told, so the rest of the
        // sequence is dropped rather than misread.
        return;
      }
    } else {
      ++faults;
    }
  }
}

void Model_Terminal::Csi(char final, std::string_view params, char marker, char intermediate) {
  const std::vector<int> n = Numbers(params);
  if (marker == '?') {
    if (final == 'h' || final == 'l') {
      for (int p : n)
        if (p == 25) cursor_visible_ = final == 'h';
    } else if (final != 'c' && final != 'u') {
      ++faults;
    }
    return;
  }
  if (marker != 0) return;   // queries and the kitty protocol: no effect on the screen
  if (intermediate == ' ' && final == 'q') {
    cursor_style_ = Arg(n, 0, 0);
    return;
  }
  switch (final) {
    case 'H':
      row_ = Arg(n, 0, 1) - 1;
      column_ = Arg(n, 1, 1) - 1;
      if (row_ >= rows_ || column_ >= columns_) ++faults;
      break;
    case 'C': column_ += Arg(n, 0, 1); if (column_ > columns_) ++faults; break;
    // A cursor past the last column counts as standing on it: from 80 on an 80-column screen, one
    // step left gives 78.
    case 'D': column_ = std::max(std::min(column_, columns_ - 1) - Arg(n, 0, 1), 0); break;
    case 'G':
      column_ = Arg(n, 0, 1) - 1;
      if (column_ >= columns_) ++faults;
      break;
    case 'J':
      if (Arg(n, 0, 0) != 2) { ++faults; break; }
      for (Model_Cell& c : cells_) c = {" ", pen_};
      ++clears;
      // A clear begins a frame of its own, so the next write is no restart.
      last_write_ = -1;
      break;
    case 'm': Sgr(params); break;
    case 'b': {
      if (!rep) break;
      if (last_glyph_.empty()) { ++faults; break; }
      if (rep_ascii_only && last_glyph_.size() != 1) break;
      const std::string g = last_glyph_;
      int count = Arg(n, 0, 1);
      // At column 78 of 80 a repeat of 5 is cut to 2. The cursor then stands at 80 and is put back
      // to 79 below.
      if (rep_within_row) count = std::min(count, std::max(columns_ - column_, 0));
      for (int k = count; k > 0; --k) Put(g);
      if (rep_within_row && count > 0 && column_ >= columns_) column_ = columns_ - 1;
      break;
    }
    case 'X':
      for (int k = 0; k < Arg(n, 0, 1) && column_ + k < columns_; ++k) {
        // Erasing leaves the cursor, last_glyph_ and last_write_ alone, so it cannot cause a
        // restart or change what a repeat writes.
        cells_[std::size_t(row_ * columns_ + column_ + k)] = {" ", pen_};
        ++writes;
      }
      break;
    case 't': break;   // window operations (the title saved with the alternate screen)
    case 'n':
      if (Arg(n, 0, 0) == 6) replies += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
      break;
    default: ++faults; break;
  }
}

void Model_Terminal::Feed(std::string_view bytes) {
  std::string data = pending_ + std::string(bytes);
  pending_.clear();
  std::size_t i = 0;
  while (i < data.size()) {
    const unsigned char b = std::uint8_t(data[i]);
    if (b == 0x1B) {
      if (i + 1 >= data.size()) { pending_ = data.substr(i); return; }
      if (data[i + 1] != '[') {
        // ESC 7, ESC 8, charset selections and the like: two or three bytes.
        i += (data[i + 1] == '(' || data[i + 1] == ')') ? 3 : 2;
        continue;
      }
      std::size_t k = i + 2;
      char marker = 0, intermediate = 0;
      if (k < data.size() && (data[k] == '?' || data[k] == '>' || data[k] == '<' || data[k] == '=')) marker = data[k++];
      const std::size_t from = k;
      while (k < data.size() && ((data[k] >= '0' && data[k] <= '9') || data[k] == ';' || data[k] == ':')) ++k;
      const std::size_t to = k;
      while (k < data.size() && data[k] >= 0x20 && data[k] <= 0x2F) intermediate = data[k++];
      if (k >= data.size()) { pending_ = data.substr(i); return; }
      Csi(data[k], std::string_view(data).substr(from, to - from), marker, intermediate);
      i = k + 1;
    } else if (b == '\r') {
      column_ = 0; ++i;
    } else if (b == '\n') {
      if (row_ + 1 < rows_) ++row_;
      ++i;
    } else if (b == 7) {
      ++i;
    } else if (b == 8) {   // BS; past the last column it goes from the last one
      column_ = column_ >= columns_ ? columns_ - 2 : std::max(column_ - 1, 0);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      ++faults; ++i;
    } else {
      const int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      // A character cut by the end of the data waits for its remaining bytes; a first byte of
      // 0xE2, for instance, announces three.
      if (i + std::size_t(len) > data.size()) { pending_ = data.substr(i); return; }
      Put(data.substr(i, std::size_t(len)));
      i += std::size_t(len);
    }
  }
}
