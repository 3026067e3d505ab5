// What the terminal is sent for each of the 256 CP437 codes. In a UTF-8
// locale, the code's Unicode glyph. Otherwise the locale's own character
// where its character set has it, the box and block characters from the
// terminal's alternate character set (terminfo's acsc), and the nearest
// printable ASCII form for the rest: no byte of 80h-9Fh, which such a
// terminal reads as control codes, is ever in them.
#pragma once
#include <string>
#include <string_view>

namespace host {

struct Glyph {
  std::string bytes;
  bool alternate = false;   // a character of the alternate set: between acs_on and acs_off
};

struct Glyph_Set {
  bool utf8 = true;
  Glyph glyph[256];
  std::string acs_on, acs_off;   // smacs, rmacs
};

Glyph_Set Utf8_Glyphs();

// The bytes of a Unicode character in the locale's character set, "" when
// it has none.
using Charset_Encoder = std::string (*)(char32_t c);

// The glyphs for a terminal whose character set is not UTF-8: `acsc` is
// terminfo's pairs (standard VT100 name, the terminal's character), with
// `smacs` and `rmacs` around them; an empty `acsc` uses none.
Glyph_Set Charset_Glyphs(Charset_Encoder encode, std::string_view acsc, std::string_view smacs,
                         std::string_view rmacs);

}  // namespace host
