// The mouse driver counts pointer moves, buttons and the wheel into the
// toolkit's codes 128 to 133.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "support/machine_fixture.h"

namespace {

// Each test feeds pointer reports straight to the driver, then empties its event queue and
// compares the codes in arrival order. A report may yield no code, one or two, so the lists need
// not match in length.
struct Report { std::uint16_t what; int x, y; };

// A fresh machine for each call keeps one case's pointer position and queued codes out of the
// next.
std::vector<int> Codes(const std::vector<Report>& reports) {
  Test_Machine m;
  for (const Report& r : reports) bios::hw::Mouse_Report(r.what, r.x, r.y);
  std::vector<int> codes;
  while (bios::Mouse_Event_Available()) codes.push_back(bios::Read_Mouse_Event());
  return codes;
}

TEST(Mouse, ReportsBecomeCodes) {
  using host::kMouseLeft, host::kMouseRight, host::kWheelUp, host::kWheelDown, host::kMouseMoved;
  // Moves are judged against the last reported cell, which a click sets too: from 9,6 to 9,4 is
  // two rows but a single 128.
  const struct { const char* what; std::vector<Report> reports; std::vector<int> want; } cases[] = {
      {"buttons", {{kMouseLeft, 10, 5}, {kMouseRight, 10, 5}}, {133, 132}},
      {"wheel", {{kWheelUp, 10, 5}, {kWheelDown, 10, 5}}, {128, 129}},
      {"first move: no direction yet", {{kMouseMoved, 10, 5}}, {}},
      {"moves after a click", {{kMouseLeft, 10, 5}, {kMouseMoved, 10, 6}, {kMouseMoved, 9, 6}, {kMouseMoved, 9, 4}},
       {133, 129, 130, 128}},
      {"a diagonal move gives both", {{kMouseMoved, 10, 5}, {kMouseMoved, 11, 4}}, {128, 131}},
      {"no move, no code", {{kMouseMoved, 10, 5}, {kMouseMoved, 10, 5}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Codes(c.reports), c.want) << c.what;
}

// Each code keeps the cell the pointer was on, a place beside the screen
// too; the wheel has none.
TEST(Mouse, CodesKeepThePointersCell) {
  using host::kMouseLeft, host::kWheelDown, host::kMouseMoved;
  Test_Machine m;
  for (const Report& r : std::vector<Report>{{kMouseLeft, 10, 5}, {kMouseMoved, 11, 6}, {kWheelDown, 11, 6},
                                             {kMouseLeft, 120, 40}})
    bios::hw::Mouse_Report(r.what, r.x, r.y);
  std::vector<std::string> seen;
  while (bios::Mouse_Event_Available()) {
    std::string code = std::to_string(bios::Read_Mouse_Event());
    // Asked after the read, so the cell belongs to the code just taken; a wheel code gets no
    // suffix.
    if (int column, row; bios::Mouse_Event_Cell(column, row))
      code += " at " + std::to_string(column) + "," + std::to_string(row);
    seen.push_back(code);
  }
  // The diagonal step gives two codes with the same cell, and the click far from 11,6 adds no move
  // codes.
  EXPECT_EQ(seen, (std::vector<std::string>{"133 at 10,5", "129 at 11,6", "131 at 11,6", "129", "133 at 120,40"}));
}

TEST(Mouse, AFullQueueDropsMovesBeforeClicks) {
  std::vector<Report> reports;
  // Columns alternate 1, 2, so after the first report each is a move: 99 codes for 64 places.
  for (int k = 0; k < 100; ++k) reports.push_back({host::kMouseMoved, 1 + k % 2, 5});
  reports.push_back({host::kMouseLeft, 2, 5});
  reports.push_back({host::kMouseMoved, 1, 5});   // no room: a move after the click is dropped
  const std::vector<int> codes = Codes(reports);
  // Stops here on an empty list, since back() needs an element.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 133);
  EXPECT_EQ(codes.size(), 64u);
}

}  // namespace
