// The headless clock: fixed at DOSCLOCK, moved only by the script or a delay.
#include <gtest/gtest.h>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/dos.h"
#include "support/machine_fixture.h"

namespace {

TEST(Clock, StandsAtTheGivenStartAndMovesWhenTold) {
  Test_Machine m({"DOSCLOCK=1992-03-02T23:59:58"});
  const dos::Date d = dos::Get_Date();
  EXPECT_EQ(d.year, 1992);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 2);
  EXPECT_EQ(d.weekday, 1);   // a Monday
  // 23:59:58 is 86,398 s after midnight: 1,573,003 ticks at 18.2065 a second.
  const std::uint32_t t0 = bios::Ticks();
  EXPECT_NEAR(double(t0), 86398 * 1193180.0 / 65536, 1.0);
  EXPECT_EQ(bios::Ticks(), t0);   // headless: it does not run by itself
  bios::hw::Advance_Clock(1000);
  EXPECT_NEAR(double(bios::Ticks() - t0), 18.2, 1.0);
  // The script moves it across midnight: ticks start again from 0.
  headless::Set_Script({{headless::Event::Advance_Clock, 2}, {headless::Event::Key, 0x011B}});
  bios::Wait_For_Input(10);
  EXPECT_LT(bios::Ticks(), 19u);
}

}  // namespace
