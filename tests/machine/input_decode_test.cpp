// Terminal bytes to BIOS key words and mouse codes, and the key model of the
// keyboard service: which of those words a program is given, as which code.
#include <gtest/gtest.h>

#include "host/input.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "support/machine_fixture.h"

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
      {"\x1b", {K(0x011B)}},          {"\x1b\x1b", {K(0x011B), K(0x011B)}},   // two Esc presses
      {"\x1b\x1b\x1b", {K(0x011B), K(0x011B), K(0x011B)}},
      {"\x1b\x1b[A", {K(0x9800)}},    {"\x1b\x1bx", {K(0x011B), K(0x2D00)}},  // Esc before a sequence is Alt with it
      {"\n", {K(0x1C0D)}},                              // the keypad's Enter inside tmux
      {"\xe4" "a", {K(0x0084), K(0x1E61)}},             // a Latin-1 byte and then ASCII: both
      {"\xe4", {K(0x0084)}},                            // alone, once the wait is over
      {"\xc3\xa4", {K(0x0084)}},                        // the same character in UTF-8
      {"\x85" "a", {K(0x1E61)}},                        // a C1 byte is no character
      {"\xe2\x94" "x", {K(0x0083), K(0x2D78)}},         // a cut UTF-8 character keeps what follows
      {"a\x1b[Bb", {K(0x1E61), K(0x5000), K(0x3062)}},
      {"\x1b[99~x", {K(0x2D78)}},                       // an unknown sequence is dropped whole
      {"\x1bO\x1b[A", {K(0x1800), K(0x4800)}},          // Alt-O, then a sequence of its own
      {"\x1b[?62;4c", {}},                              // a terminal's report is no key
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << testing::PrintToString(std::string(c.bytes));
}

// Each key as the terminal sends it, the word the decoder makes of it (as an
// enhanced keyboard gives it; 0: no key at all), and the toolkit's code of
// what the standard keyboard service delivers (ordinary keys their
// character, extended keys 128 + scan code; kNone: not delivered).
TEST(KeyModel, TerminalBytesToWordsAndCodes) {
  constexpr int kNone = -1;
  const struct { const char* bytes; std::uint16_t word; int code; } cases[] = {
      // delivered
      {"a", 0x1E61, 'a'},             {"\r", 0x1C0D, 13},            {"\x1b", 0x011B, 27},
      {"\x03", 0x2E03, 3},            {"\x1b[Z", 0x0F00, 143},       {"\x1bOP", 0x3B00, 187},
      {"\x1b[21~", 0x4400, 196},      {"\x1b[A", 0x4800, 200},       {"\x1b[1;2A", 0x4800, 200},
      {"\x1b[1;2P", 0x5400, 212},     {"\x1bO2P", 0x5400, 212},      {"\x1b[1;2Q", 0x5500, 213},
      {"\x1b[21;2~", 0x5D00, 221},    {"\x1b[1;5P", 0x5E00, 222},    {"\x1b[21;5~", 0x6700, 231},
      {"\x1b[1;3P", 0x6800, 232},     {"\x1b[11;3~", 0x6800, 232},   {"\x1b[21;3~", 0x7100, 241},
      {"\x1b\x1bOP", 0x6800, 232},    {"\x1b[1;5D", 0x7300, 243},    {"\x1bOd", 0x7300, 243},
      {"\x1b[1;5C", 0x7400, 244},     {"\x1b[1;5F", 0x7500, 245},    {"\x1b[4;5~", 0x7500, 245},
      {"\x1b[6;5~", 0x7600, 246},     {"\x1b[1;5H", 0x7700, 247},    {"\x1b" "1", 0x7800, 248},
      {"\x1b!", 0x7800, 248},         {"\x1b" "8", 0x7F00, 255},     {"\x1b" "e", 0x1200, 146},
      {"\x1b" "D", 0x2000, 160},      {"\x1b[112;3u", 0x1900, 153},  {"\x1b\x05", 0x1200, 146},
      {"\x1b[13;5u", 0x1C0A, 10},     {"\x1b[2;2~", 0x5200, 210},    {"\x1b[3~", 0x5300, 211},
      {"\x1b ", 0x3920, ' '},          {"\x1b[11^", 0x5E00, 222},
      // the original keyboard's words above 7Fh: Alt-9, Alt-0, Alt-minus, Alt-=, Ctrl-PgUp
      {"\x1b" "9", 0x8000, 256},      {"\x1b" "0", 0x8100, 257},     {"\x1b-", 0x8200, 258},
      {"\x1b=", 0x8300, 259},         {"\x1b[5;5~", 0x8400, 260},
      // made, but not delivered
      {"\x1b[23~", 0x8500, kNone},    {"\x1b[24~", 0x8600, kNone},   {"\x1b[23;2~", 0x8700, kNone},
      {"\x1b[24;5~", 0x8A00, kNone},  {"\x1b[23;3~", 0x8B00, kNone},
      {"\x1b[1;5A", 0x8D00, kNone},  {"\x1b[1;5B", 0x9100, kNone},
      {"\x1bOa", 0x8D00, kNone},      {"\x1b[1;3A", 0x9800, kNone},  {"\x1b[1;3D", 0x9B00, kNone},
      {"\x1b[1;3H", 0x9700, kNone},   {"\x1b[5;3~", 0x9900, kNone},  {"\x1b[2;5~", 0x9200, kNone},
      {"\x1b\r", 0x1C00, kNone},      {"\x1b[13;3u", 0x1C00, kNone},
      {"\x1b[27;3u", 0x0100, kNone},  {"\x1b\x7f", 0x0E00, kNone},   {"\x1b\t", 0xA500, kNone},
      {"\x1b[9;5u", 0x9400, kNone},   {"\x1b;", 0x2700, kNone},      {"\x1b[E", 0x4C00, kNone},
      {"\x1b[27;3;27~", 0x0100, kNone},
      {"\x1bOM", 0x1C0D, 13},         {"\x1b\x1bOM", 0xA600, kNone},
      // no key at all: unknown sequences go whole, never as Esc and letters
      {"\x1b[99~", 0, kNone},         {"\x1b[1;5X", 0, kNone},       {"\x1b[", 0, kNone},
      {"\x1bé", 0, kNone},            {"\x1b[200~", 0, kNone},       {"\x1b[?1049;2$y", 0, kNone},
  };
  Test_Machine m;
  constexpr std::uint16_t kAfter = 0x2C7A;   // 'z', typed after each key to see what came through
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const std::vector<Input_Event> events = Decode(c.bytes);
    std::vector<Input_Event> want;
    if (c.word) want.push_back(K(c.word));
    EXPECT_EQ(events, want);
    for (const Input_Event& e : events) bios::hw::Put_Key(e.value);
    bios::hw::Put_Key(kAfter);
    const std::uint16_t got = bios::Read_Key();
    if (c.code == kNone) {
      EXPECT_EQ(got, kAfter) << "delivered as " << std::hex << got;
    } else {
      const int code = (got & 0xFF) ? (got & 0xFF) : 128 + (got >> 8);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(bios::Read_Key(), kAfter);
    }
  }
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
      // the old form (X10, normal tracking; GNU screen): ESC [ M and three bytes, each 32 up
      {"\x1b[M *%", {M(kMouseLeft, 10, 5)}},
      {"\x1b[M#*%", {}},                                               // release
      {"\x1b[M\x22*%x", {M(kMouseRight, 10, 5), K(0x2D78)}},         // and a key after it
      {"\x1b[M`*%\x1b[Ma*%", {M(kWheelUp, 10, 5), M(kWheelDown, 10, 5)}},
      {"\x1b[MC+%", {M(kMouseMoved, 11, 5)}},
      {"\x1b[M *", {}},                                                // cut short: nothing typed
      // UTF-8 coordinates (1005): column 200 is 232, two bytes
      {"\x1b[M \xc3\xa8%", {M(kMouseLeft, 200, 5)}},
      // urxvt (1015): CSI button+32 ; column ; row M
      {"\x1b[32;10;5M", {M(kMouseLeft, 10, 5)}},
      {"\x1b[35;10;5M", {}},
      {"\x1b[96;10;5M", {M(kWheelUp, 10, 5)}},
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
