/*
 * Flags the cells of a new frame that differ from the one last given to Shown, or all of them if
 * that one is invalid or of another shape. Changes records nothing, so Shown must follow once the
 * frame is out.
 */
#include "host/damage.h"

#include <cstring>

namespace host {

bool Damage::Changes(const Screen_Image& now, std::vector<bool>& changed) const {
  const int cells = now.rows * now.columns;
  const bool whole = !valid_ || now.columns != last_.columns || now.mono != last_.mono || now.rows != last_.rows ||
                     now.bright_backgrounds != last_.bright_backgrounds;
  changed.assign(std::size_t(cells), whole);
  if (whole) return true;
  for (int r = 0; r < now.rows; ++r) {
    // A cell takes two bytes, so row 1 of an 80-column frame starts at byte 160.
    const std::size_t row_at = std::size_t(r * now.columns) * 2;
    if (std::memcmp(now.cells + row_at, last_.cells + row_at, std::size_t(now.columns) * 2) == 0) continue;
    for (int c = 0; c < now.columns; ++c) {
      const std::size_t at = row_at + std::size_t(c) * 2;
      changed[std::size_t(r * now.columns + c)] = now.cells[at] != last_.cells[at] || now.cells[at + 1] != last_.cells[at + 1];
    }
  }
  return false;
}

}  // namespace host
