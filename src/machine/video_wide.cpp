// A 40-column screen in an 80-column terminal: every cell takes two
// terminal cells, as a 40-column character is twice as wide on a monitor.
// The second cell continues what the character draws across it: a
// horizontal line or a double one, a block or shade, otherwise a blank in
// the same colours.
#include "machine/bios_internal.h"

namespace bios::hw {

namespace {
constexpr std::uint8_t kSingle = 0xC4, kDouble = 0xCD, kFullBlock = 0xDB;

// What the right half of a doubled character shows; the left half may change too
// (a left half block becomes a full block followed by a blank).
void Halves(std::uint8_t ch, std::uint8_t& left, std::uint8_t& right) {
  left = ch;
  right = ' ';
  switch (ch) {
    // Box pieces whose line goes on to the right.
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC7:
    case 0xD0: case 0xD2: case 0xD3: case 0xD6: case 0xD7: case 0xDA:
      right = kSingle; break;
    case 0xC6: case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE:
    case 0xCF: case 0xD1: case 0xD4: case 0xD5: case 0xD8:
      right = kDouble; break;
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF:
      right = ch; break;
    case 0xDD: left = kFullBlock; break;                      // left half block
    case 0xDE: left = ' '; right = kFullBlock; break;         // right half block
    default: break;
  }
}
}  // namespace

void Widen_Cells(const std::uint8_t* narrow, std::uint8_t* wide) {
  for (int i = 0; i < kRows * host::kScreenColumns / 2; ++i) {
    const std::uint8_t attr = narrow[2 * i + 1];
    Halves(narrow[2 * i], wide[4 * i], wide[4 * i + 2]);
    wide[4 * i + 1] = attr;
    wide[4 * i + 3] = attr;
  }
}

}  // namespace bios::hw
