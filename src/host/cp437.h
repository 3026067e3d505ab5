// Code page 437 to Unicode: every one of the 256 codes has a visible glyph
// (0-31 and 127 their PC glyphs, 0 and 255 blanks), so no byte a program puts
// in video memory reaches the terminal as a control character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

char32_t Cp437_To_Unicode(std::uint8_t code);
// The glyph of a code as UTF-8 (1 to 3 bytes).
std::string_view Cp437_Utf8(std::uint8_t code);
// The code whose glyph is `c`; -1 when code page 437 has none.
int Unicode_To_Cp437(char32_t c);
void Append_Utf8(std::string& out, char32_t c);

}  // namespace host
