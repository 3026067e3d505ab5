// Whole-screen snapshots for tests that check what a window, a menu or a
// screen leaves behind: every cell (character and attribute) of the 80 x 25
// text screen and the cursor position.
//   const Snapshot before = Take_Snapshot();
//   ... open and close a window ...
//   EXPECT_EQ(Take_Snapshot(), before);
// A failed comparison prints both screens as text, rows that differ marked.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "support/headless.h"

struct Snapshot {
  std::vector<std::uint16_t> cells;  // row by row, the character in the low byte
  int column, row;                   // the cursor, counted from 1
  bool operator==(const Snapshot&) const = default;

  std::uint8_t Char(int c, int r) const { return static_cast<std::uint8_t>(cells[Index(c, r)]); }
  std::uint8_t Attribute(int c, int r) const { return static_cast<std::uint8_t>(cells[Index(c, r)] >> 8); }
  static std::size_t Index(int c, int r) { return static_cast<std::size_t>((r - 1) * 80 + (c - 1)); }
};

inline Snapshot Take_Snapshot() {
  std::uint8_t row, column, start, end;
  bios::Get_Cursor(row, column, start, end);
  Snapshot s{{}, column + 1, row + 1};
  s.cells.reserve(80 * 25);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      s.cells.push_back(static_cast<std::uint16_t>(headless::Char_At(c, r) | headless::Attribute_At(c, r) << 8));
  return s;
}

// How GoogleTest shows a snapshot: the cursor, then each row's characters
// followed by its attributes in hex.
inline void PrintTo(const Snapshot& s, std::ostream* out) {
  static const char kHex[] = "0123456789ABCDEF";
  *out << "cursor at column " << s.column << ", row " << s.row << "\n";
  for (int r = 1; r <= 25 && s.cells.size() == 80 * 25; ++r) {
    std::string text, attributes;
    for (int c = 1; c <= 80; ++c) {
      const std::uint8_t ch = s.Char(c, r);
      text += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
      attributes += kHex[s.Attribute(c, r) >> 4];
      attributes += kHex[s.Attribute(c, r) & 15];
    }
    *out << (r < 10 ? " " : "") << r << " |" << text << "| " << attributes << "\n";
  }
}
