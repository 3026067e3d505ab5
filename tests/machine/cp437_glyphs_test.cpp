// Every code page 437 code has a printable glyph: nothing a program puts in
// video memory reaches the terminal as a control character.
#include <gtest/gtest.h>

#include "host/cp437.h"
#include "host/glyphs.h"
#include "host/input.h"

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

// A terminal whose character set is not UTF-8: the locale's own characters
// where it has them, the alternate set for lines and blocks, ASCII for the
// rest, and never a byte of 80h-9Fh or a control code.
std::string Latin1(char32_t c) { return c < 0x100 ? std::string(1, char(c)) : std::string(); }
std::string Ascii(char32_t) { return {}; }

TEST(Glyphs, OtherCharacterSets) {
  const std::string acsc = "``aaffggjjkkllmmnnqqttuuvvwwxx~~00";
  const struct { const char* what; host::Charset_Encoder encode; bool acs; int code; std::string bytes; bool alternate; }
      cases[] = {
          {"Latin-1 letter", Latin1, true, 0x82, "\xe9", false},        // é
          {"ASCII only: its base letter", Ascii, true, 0x82, "e", false},
          {"single line", Ascii, true, 196, "q", true},
          {"double corner as the single one", Latin1, true, 201, "l", true},
          {"shade", Ascii, true, 177, "a", true},
          {"no alternate set: ASCII lines", Ascii, false, 196, "-", false},
          {"no alternate set: block", Ascii, false, 219, "#", false},
          {"the pad character", Ascii, false, 250, ".", false},
          {"the marker", Ascii, false, 16, ">", false},
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const host::Glyph_Set g =
        host::Charset_Glyphs(c.encode, c.acs ? acsc : "", c.acs ? "\x1b(0" : "", c.acs ? "\x1b(B" : "");
    EXPECT_EQ(g.glyph[c.code].bytes, c.bytes);
    EXPECT_EQ(g.glyph[c.code].alternate, c.alternate);
    for (int i = 0; i < 256; ++i)
      for (unsigned char b : g.glyph[i].bytes) EXPECT_FALSE(b < 0x20 || (b >= 0x7F && b < 0xA0)) << i;
  }
}

TEST(Glyphs, TypedBytesOfASingleByteCharacterSet) {
  char32_t latin1[128];
  for (int i = 0; i < 128; ++i) latin1[i] = char32_t(0x80 + i);
  host::Key_Decoder d;
  d.Set_Byte_Map(latin1);
  std::vector<host::Input_Event> out;
  d.Feed("\xe4" "a\x85", 0, out);   // ä, a, and a C1 code that is no key
  d.Timeout(1000, out);
  EXPECT_EQ(out, (std::vector<host::Input_Event>{{host::Input_Event::Key, 0x0084}, {host::Input_Event::Key, 0x1E61}}));
}

}  // namespace
