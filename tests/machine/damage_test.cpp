// Damage tracking on its own: which cells a frame must send.
#include <gtest/gtest.h>

#include <vector>

#include "host/damage.h"

namespace {

using host::Screen_Image;

std::vector<int> Changed(const host::Damage& d, const Screen_Image& now, bool& whole) {
  std::vector<bool> flags;
  whole = d.Changes(now, flags);
  std::vector<int> at;
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) at.push_back(int(i));
  return at;
}

TEST(Damage, WholeWhileUnknownThenOnlyWhatChanged) {
  host::Damage d;
  Screen_Image s;
  bool whole = false;
  EXPECT_EQ(Changed(d, s, whole).size(), 2000u);
  EXPECT_TRUE(whole);
  d.Shown(s);
  EXPECT_TRUE(Changed(d, s, whole).empty());
  EXPECT_FALSE(whole);

  Screen_Image next = s;
  next.cells[(3 * 80 + 7) * 2] = 'x';            // a character
  next.cells[(24 * 80 + 79) * 2 + 1] = 0x1F;     // an attribute, the last cell
  next.cursor_row = 5;                           // the cursor is no cell
  EXPECT_EQ(Changed(d, next, whole), (std::vector<int>{3 * 80 + 7, 24 * 80 + 79}));

  Screen_Image shorter = s;                      // the view of a terminal one row short
  shorter.rows = 24;
  EXPECT_EQ(Changed(d, shorter, whole).size(), 24u * 80u);
  EXPECT_TRUE(whole);
  Screen_Image mono = s;
  mono.mono = true;
  Changed(d, mono, whole);
  EXPECT_TRUE(whole);
  d.Invalidate();
  Changed(d, s, whole);
  EXPECT_TRUE(whole);
}

}  // namespace
