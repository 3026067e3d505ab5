/*
 * Rewrites text byte by byte, so a UTF-8 character passes whole without `ascii` and becomes one
 * escape per byte with it.
 */
#include "escape.h"

#include <cstdio>

namespace cli {

std::string Escaped(std::string_view text, bool ascii) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || (c >= 0x20 && c != 0x7F && (c < 0x80 || !ascii))) {
      out += ch;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
    out += hex;
  }
  return out;
}

}  // namespace cli
