// The font of text in graphics modes: eight rows of eight dots a character,
// bit 7 the leftmost.
#pragma once
#include <cstdint>

namespace vga {
void Glyph(std::uint8_t ch, std::uint8_t (&rows)[8]);
}  // namespace vga
