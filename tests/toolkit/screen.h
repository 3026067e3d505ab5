// Helpers of the toolkit tests: whole-screen snapshots to compare what a
// window or a menu leaves behind.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/headless.h"
#include "support/machine_fixture.h"
#include "toolkit/toolkit.h"

struct Snapshot {
  std::vector<std::uint16_t> cells;
  int column, row;
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot Take_Snapshot() {
  Snapshot s{{}, Cursor_Column(), Cursor_Row()};
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      s.cells.push_back(static_cast<std::uint16_t>(headless::Char_At(c, r) | headless::Attribute_At(c, r) << 8));
  return s;
}

// Fills the screen with a pattern in which every cell differs from its
// neighbours, so a misplaced restore shows.
inline void Fill_Pattern() {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      Put_Text(c, r, static_cast<Byte>((c + r) % 16), static_cast<Byte>(r % 8),
               std::string(1, static_cast<char>('!' + (c * 7 + r) % 90)));
}
