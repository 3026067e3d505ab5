// Text for a program that shares the terminal as a plain stream, written with
// every code page 437 byte as its glyph: a file name carries no control
// character to the terminal, not even CR, LF, BS or BEL.
#pragma once
#include <string_view>

namespace host {

void Stream_Write_Glyphs(std::string_view cp437);

}  // namespace host
