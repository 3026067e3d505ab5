// Every code page 437 code has a printable glyph: nothing a program puts in
// video memory reaches the terminal as a control character.
#include <gtest/gtest.h>

#include "host/cp437.h"

namespace {

TEST(Cp437, NoCodeGivesAControlCharacter) {
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const char32_t u = host::Cp437_To_Unicode(std::uint8_t(i));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << std::hex << unsigned(u);
    const std::string_view s = host::Cp437_Utf8(std::uint8_t(i));
    ASSERT_FALSE(s.empty());
    for (unsigned char b : s) EXPECT_FALSE(b < 0x20 || b == 0x7F);
    std::string again;
    host::Append_Utf8(again, u);
    EXPECT_EQ(again, s);
  }
}

TEST(Cp437, GlyphsTheScreensUse) {
  const struct { std::uint8_t code; const char* utf8; } cases[] = {
      {1, "☺"}, {15, "☼"}, {16, "►"}, {127, "⌂"}, {176, "░"}, {179, "│"}, {186, "║"},
      {196, "─"}, {201, "╔"}, {205, "═"}, {219, "█"}, {250, "·"}, {130, "é"}, {225, "ß"},
      {'A', "A"}, {0, " "}, {255, "\u00A0"}};
  for (const auto& c : cases) EXPECT_EQ(host::Cp437_Utf8(c.code), c.utf8) << int(c.code);
}

TEST(Cp437, ReverseMappingForTypedCharacters) {
  EXPECT_EQ(host::Unicode_To_Cp437(U'é'), 130);
  EXPECT_EQ(host::Unicode_To_Cp437(U'a'), 'a');
  EXPECT_EQ(host::Unicode_To_Cp437(U'€'), -1);
  for (int i = 1; i < 256; ++i) {
    if (i != 32) {
      EXPECT_EQ(host::Unicode_To_Cp437(host::Cp437_To_Unicode(std::uint8_t(i))), i);
    }
  }
}

}  // namespace
