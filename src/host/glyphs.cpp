#include "host/glyphs.h"

#include "host/cp437.h"

namespace host {

namespace {
// The nearest printable ASCII form of each code, where nothing better is had.
constexpr char kAscii[257] =
    " ooo****oooo****><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--24!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#_##-"
    "aBGpSsutFTOd8fen=+><||/~o..vn2# ";

// The VT100 alternate character (by its standard name in acsc) that draws a
// code: the double and mixed lines as the single ones, the shades as the
// checker board. 0: none.
char Vt100_Name(int code) {
  switch (code) {
    case 179: case 186: return 'x';
    case 180: case 181: case 182: case 185: return 'u';
    case 183: case 184: case 187: case 191: return 'k';
    case 188: case 189: case 190: case 217: return 'j';
    case 192: case 200: case 211: case 212: return 'm';
    case 193: case 202: case 207: case 208: return 'v';
    case 194: case 203: case 209: case 210: return 'w';
    case 195: case 198: case 199: case 204: return 't';
    case 196: case 205: return 'q';
    case 197: case 206: case 215: case 216: return 'n';
    case 201: case 213: case 214: case 218: return 'l';
    case 176: case 177: case 178: return 'a';
    case 219: case 254: return '0';
    case 7: case 249: case 250: return '~';
    case 4: return '`';
    case 248: return 'f';
    case 241: return 'g';
    case 242: return 'z';
    case 243: return 'y';
    case 227: return '{';
    case 156: return '}';
    case 16: case 26: return '+';
    case 17: case 27: return ',';
    case 24: return '-';
    case 25: return '.';
    default: return 0;
  }
}

// Bytes a terminal of another character set shows as they are: no C0 or C1
// control code, no DEL.
bool Printable_Bytes(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char b : s)
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) return false;
  return true;
}
}  // namespace

Glyph_Set Utf8_Glyphs() {
  Glyph_Set g;
  for (int c = 0; c < 256; ++c) g.glyph[c].bytes = std::string(Cp437_Utf8(std::uint8_t(c)));
  return g;
}

Glyph_Set Charset_Glyphs(Charset_Encoder encode, std::string_view acsc, std::string_view smacs,
                         std::string_view rmacs) {
  Glyph_Set g;
  g.utf8 = false;
  g.acs_on = smacs;
  g.acs_off = rmacs;
  const bool acs = !smacs.empty() && !rmacs.empty();
  for (int c = 0; c < 256; ++c) {
    Glyph& out = g.glyph[c];
    const char32_t u = Cp437_To_Unicode(std::uint8_t(c));
    if (c >= 32 && c < 127) {
      out.bytes = std::string(1, char(c));
      continue;
    }
    if (const std::string local = u >= 0xA0 ? encode(u) : std::string(); Printable_Bytes(local)) {
      out.bytes = local;
      continue;
    }
    const char name = Vt100_Name(c);
    std::size_t at = std::string_view::npos;
    for (std::size_t k = 0; name && acs && k + 1 < acsc.size(); k += 2)
      if (acsc[k] == name) at = k;
    if (at != std::string_view::npos && Printable_Bytes(std::string(1, acsc[at + 1]))) {
      out.bytes = std::string(1, acsc[at + 1]);
      out.alternate = true;
      continue;
    }
    out.bytes = std::string(1, kAscii[c]);
  }
  return g;
}

}  // namespace host
