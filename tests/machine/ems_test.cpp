// The expanded memory manager and its device.
#include <gtest/gtest.h>

#include <cstring>

#include "support/machine_fixture.h"
#include "support/machine_probes.h"
#include "machine/dos.h"
#include "machine/ems.h"

namespace {

// Exercises the expanded memory calls directly, and the device through dos::Open, with a fresh
// machine for each test or setting. The handle from Allocate is what Map, the page map calls and
// Release work on, so a test allocates first and releases last.
TEST(Ems, PagesHoldTheirBytesThroughTheFrame) {
  Test_Machine m;
  std::uint16_t frame, h, free, total;
  ASSERT_EQ(ems::Page_Frame(frame), 0);
  EXPECT_EQ(frame, 0xE000);
  ASSERT_EQ(ems::Unallocated_Pages(free, total), 0);
  EXPECT_EQ(total, 256) << "4096 KiB";
  for (std::uint32_t bytes : {16384u, 16385u}) {
    // Rounds up to whole pages: 16384 bytes need 1 page, 16385 need 2.
    std::uint16_t pages = std::uint16_t((bytes + ems::kPageSize - 1) / ems::kPageSize);
    ASSERT_EQ(ems::Allocate(pages, h), 0);
    EXPECT_EQ(probes::Ems_Pages_Allocated(), pages) << bytes;
    ASSERT_EQ(ems::Release(h), 0);
  }
  ASSERT_EQ(ems::Allocate(3, h), 0);
  std::uint8_t* window = mem::Ptr(frame, 0);
  for (std::uint16_t page = 0; page < 3; ++page) {
    ASSERT_EQ(ems::Map(0, page, h), 0);
    // Each pass writes to the same addresses, physical page 0; only the mapping decides which
    // logical page receives the letter.
    std::memset(window, 'a' + page, ems::kPageSize);
  }
  // Logical page 2, filled with 'c', is mapped at this point, so that is what the restore must
  // bring back.
  ASSERT_EQ(ems::Save_Page_Map(h), 0);
  ASSERT_EQ(ems::Map(0, 0, h), 0);
  EXPECT_EQ(window[ems::kPageSize - 1], 'a');
  ASSERT_EQ(ems::Map(0, 1, h), 0);
  EXPECT_EQ(window[0], 'b');
  ASSERT_EQ(ems::Restore_Page_Map(h), 0);
  EXPECT_EQ(window[0], 'c') << "the saved mapping is back";
  ASSERT_EQ(ems::Release(h), 0);
  EXPECT_EQ(probes::Ems_Pages_Allocated(), 0);
}

TEST(Ems, RefusedCallsGiveTheirStatus) {
  Test_Machine m;
  std::uint16_t h, other;
  ASSERT_EQ(ems::Allocate(2, h), 0);
  // The calls run in row order while the table is filled, and later rows depend on earlier ones:
  // restore is refused before the first save, and that save makes the second save and the release
  // fail. With 2 of 256 pages held, 254 are free, so 255 exceeds what is free and 257 the total.
  struct Case { const char* what; std::uint8_t got, expect; } cases[] = {
      {"more than there is", ems::Allocate(257, other), 0x87},
      {"more than is free", ems::Allocate(255, other), 0x88},
      {"no pages", ems::Allocate(0, other), 0x89},
      {"bad handle", ems::Map(0, 0, 99), 0x83},
      {"logical page out of range", ems::Map(0, 2, h), 0x8A},
      {"physical page out of range", ems::Map(4, 0, h), 0x8B},
      {"restore without save", ems::Restore_Page_Map(h), 0x8E},
      {"first save", ems::Save_Page_Map(h), 0x00},
      {"second save", ems::Save_Page_Map(h), 0x8D},
      {"release with a saved map", ems::Release(h), 0x86},
      {"release a bad handle", ems::Release(77), 0x83},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expect) << c.what;
}

TEST(Ems, ConfigurationShapesTheDevice) {
  struct Case { const char* setting; bool device; std::uint16_t frame; bool remote; } cases[] = {
      {"DOSEMS=off", false, 0, false},
      {"DOSEMS=1024:noframe", true, 0, false},
      {"DOSEMS=64:remote", true, 0xE000, true},
  };
  for (const auto& c : cases) {
    Test_Machine m({c.setting});
    // Starting frame at 1 shows that the 0 expected for noframe was really written by the call.
    std::uint16_t h, dx, frame = 1;
    int e = dos::Open("EMMXXXX0", 2, h);
    EXPECT_EQ(e == 0, c.device) << c.setting;
    EXPECT_EQ(ems::Installed(), c.device);
    // Without the device there is no open handle to query or close.
    if (!c.device) continue;
    EXPECT_EQ(ems::Page_Frame(frame), 0);
    EXPECT_EQ(frame, c.frame);
    dos::Ioctl_Handle_Remote(h, dx);
    EXPECT_EQ((dx & 0x8000) != 0, c.remote) << c.setting;
    dos::Close(h);
  }
}

}  // namespace
