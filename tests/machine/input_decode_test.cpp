// Terminal bytes to BIOS key words and mouse codes.
#include <gtest/gtest.h>

#include "host/input.h"

namespace {

using host::Input_Event;

std::vector<Input_Event> Decode(const std::string& bytes, bool kitty = false) {
  host::Key_Decoder d;
  d.Set_Kitty(kitty);
  std::vector<Input_Event> out;
  d.Feed(bytes, 0, out);
  d.Timeout(1000, out);
  return out;
}

Input_Event K(std::uint16_t w) { return {Input_Event::Key, w}; }
Input_Event M(std::uint16_t what, int x, int y) { return {Input_Event::Mouse, what, x, y}; }

TEST(Input, KeysFromXtermTmuxScreenAndTheLinuxConsole) {
  const struct { const char* bytes; std::vector<Input_Event> want; } cases[] = {
      {"\x1bOP", {K(0x3B00)}},        {"\x1b[11~", {K(0x3B00)}},     {"\x1b[[A", {K(0x3B00)}},
      {"\x1bOS", {K(0x3E00)}},        {"\x1b[[E", {K(0x3F00)}},      {"\x1b[15~", {K(0x3F00)}},
      {"\x1b[17~", {K(0x4000)}},      {"\x1b[21~", {K(0x4400)}},
      {"\x1b[A", {K(0x4800)}},        {"\x1bOB", {K(0x5000)}},       {"\x1b[D", {K(0x4B00)}},
      {"\x1b[C", {K(0x4D00)}},        {"\x1b[1;5D", {K(0x7300)}},    {"\x1b[1;5C", {K(0x7400)}},
      {"\x1bOd", {K(0x7300)}},        {"\x1b[1;2A", {K(0x4800)}},
      {"\x1b[H", {K(0x4700)}},        {"\x1b[1~", {K(0x4700)}},      {"\x1bOF", {K(0x4F00)}},
      {"\x1b[4~", {K(0x4F00)}},       {"\x1b[5~", {K(0x4900)}},      {"\x1b[6~", {K(0x5100)}},
      {"\x1b[2~", {K(0x5200)}},       {"\x1b[3~", {K(0x5300)}},      {"\x1b[Z", {K(0x0F00)}},
      {"\x1b" "e", {K(0x1200)}},      {"\x1b" "E", {K(0x1200)}},     {"\x1b" "d", {K(0x2000)}},
      {"\x1bp", {K(0x1900)}},         {"\x1b" "1", {K(0x7800)}},
      {"\r", {K(0x1C0D)}},            {"\x7f", {K(0x0E08)}},         {"\b", {K(0x0E08)}},
      {"\t", {K(0x0F09)}},            {"\x03", {K(0x2E03)}},         {" ", {K(0x3920)}},
      {"A", {K(0x1E41)}},             {"é", {K(0x0082)}},            {"€", {}},
      {"\x1b", {K(0x011B)}},          {"\x1b\x1b", {K(0x011B), K(0x011B)}},
      {"\x1b\x1b[A", {K(0x011B), K(0x4800)}},
      {"a\x1b[Bb", {K(0x1E61), K(0x5000), K(0x3062)}},
      {"\x1b[99~x", {K(0x2D78)}},                       // an unknown sequence is dropped whole
      {"\x1b[?62;4c", {}},                              // a terminal's report is no key
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << testing::PrintToString(std::string(c.bytes));
}

TEST(Input, EscAloneWaitsForTheTimeoutAndSequencesMaySplit) {
  host::Key_Decoder d;
  std::vector<Input_Event> out;
  d.Feed("\x1b", 0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Pending_Ms(10), host::kEscTimeoutMs - 10);
  d.Timeout(host::kEscTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  d.Feed("[1", 20, out);   // the rest arrives in pieces, within the timeout
  d.Feed("5~", 30, out);
  EXPECT_EQ(out, std::vector<Input_Event>{K(0x3F00)});
  EXPECT_EQ(d.Pending_Ms(30), -1);
  out.clear();
  d.Feed("\x1b", 100, out);
  d.Timeout(100 + host::kEscTimeoutMs, out);
  EXPECT_EQ(out, std::vector<Input_Event>{K(0x011B)});
}

TEST(Input, SgrMouseReports) {
  using host::kMouseLeft, host::kMouseRight, host::kWheelUp, host::kWheelDown, host::kMouseMoved;
  const struct { const char* bytes; std::vector<Input_Event> want; } cases[] = {
      {"\x1b[<0;10;5M", {M(kMouseLeft, 10, 5)}},                       // left press
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {M(kMouseLeft, 10, 5)}},          // its release is nothing
      {"\x1b[<2;10;5M", {M(kMouseRight, 10, 5)}},                      // right press
      {"\x1b[<1;10;5M", {}},                                           // middle: nothing
      {"\x1b[<64;10;5M", {M(kWheelUp, 10, 5)}},
      {"\x1b[<65;10;5M", {M(kWheelDown, 10, 5)}},
      {"\x1b[<35;11;6M", {M(kMouseMoved, 11, 6)}},                     // motion, no button (any-motion)
      {"\x1b[<32;9;6M", {M(kMouseMoved, 9, 6)}},                       // motion while the left is held
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << testing::PrintToString(std::string(c.bytes));
}

TEST(Input, KittyKeysCarryTheLockKeys) {
  const Input_Event caps_only{Input_Event::Locks, 1}, num_only{Input_Event::Locks, 2};
  EXPECT_EQ(Decode("\x1b[97;65u", true), (std::vector<Input_Event>{caps_only, K(0x1E41)}));
  EXPECT_EQ(Decode("\x1b[49:33;2u", true), (std::vector<Input_Event>{{Input_Event::Locks, 0}, K(0x0221)}));
  EXPECT_EQ(Decode("\x1b[27;129u", true), (std::vector<Input_Event>{num_only, K(0x011B)}));
  EXPECT_EQ(Decode("\x1b[101;3u", true), (std::vector<Input_Event>{{Input_Event::Locks, 0}, K(0x1200)}));
  EXPECT_EQ(Decode("\x1b[1;129A", true), (std::vector<Input_Event>{num_only, K(0x4800)}));
  // The answer to the protocol query is seen, not typed.
  host::Key_Decoder d;
  std::vector<Input_Event> out;
  d.Feed("\x1b[?0u", 0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Kitty_Reply_Seen());
}

TEST(Input, TerminfoSequencesComeFirst) {
  host::Key_Decoder d;
  d.Add_Sequence("\x1b[25~", 0x4400);   // an odd terminal's F10
  std::vector<Input_Event> out;
  d.Feed("\x1b[25~", 0, out);
  EXPECT_EQ(out, std::vector<Input_Event>{K(0x4400)});
}

}  // namespace
