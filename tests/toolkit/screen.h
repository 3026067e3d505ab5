// Helpers of the toolkit tests: the shared whole-screen snapshots, and a
// screen pattern that shows a misplaced restore.
#pragma once
#include <string>

#include "support/machine_fixture.h"
#include "support/screen_snapshot.h"
#include "toolkit/toolkit.h"

// Fills the screen with a pattern in which every cell differs from its
// neighbours, so a misplaced restore shows.
inline void Fill_Pattern() {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      Put_Text(c, r, static_cast<Byte>((c + r) % 16), static_cast<Byte>(r % 8),
               std::string(1, static_cast<char>('!' + (c * 7 + r) % 90)));
}
