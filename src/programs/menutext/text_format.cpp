/*
 * Parses and prints the text form and does the file and console work for the converters. A text
 * comes in through Take_Text_Lines, which reads it whole before it passes the first line on;
 * Parse_Line then splits a line and Unquote decodes a quoted value. Quoted and Unquote are no
 * exact mirrors: Quoted leaves codes 128 to 254 as code page 437 bytes, while Unquote takes UTF-8.
 * File errors are said here, except by Read_Last_Record, which hands the reason back.
 */
#include "programs/menutext/text_format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/code_page.h"
#include "machine/dos.h"
#include "machine/runtime.h"

namespace {

constexpr std::uint8_t kReadAccess = 0;
constexpr std::uint32_t kLongestText = 1u << 20;  // far more than any menu's text

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

int Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One UTF-8 character from the front of `s`; false for a malformed sequence.
bool Next_Utf8(std::string_view s, std::size_t& i, char32_t& c) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  // The top bits of the first byte tell how many bytes follow. C3 starts with 110, so one does;
  // 0x3F >> 1 keeps its low five bits, and with A9 next the result is (3 << 6) | 0x29 = 0xE9.
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0) return false;
  c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) return false;
    const unsigned char n = static_cast<unsigned char>(s[i + k]);
    if ((n >> 6) != 2) return false;
    c = (c << 6) | (n & 0x3F);
  }
  // The least value that needs each length: C0 80 decodes to 0, below 0x80, and is refused.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;  // overlong, surrogate
  i += extra + 1;
  return true;
}

// Reads a whole text file through DOS, split into lines (LF or CR LF). False
// with a DOS error number in `error` when it cannot be read.
bool Read_Text_File(std::string_view name, std::vector<std::string>& lines, int& error) {
  std::uint16_t h = 0;
  if ((error = dos::Open(name, kReadAccess, h)) != 0) return false;
  std::string all;
  char buf[4096];
  for (;;) {
    std::uint16_t done = 0;
    if ((error = dos::Read(h, buf, sizeof buf, done)) != 0) break;
    if (done == 0) break;
    all.append(buf, done);
    // Checked after each piece, so the text held exceeds the limit by one buffer at most.
    if (all.size() > kLongestText) {
      error = dos::kNotEnoughMemory;  // no menu's text is this long
      break;
    }
  }
  dos::Close(h);
  if (error) return false;
  lines.clear();
  std::size_t start = 0;
  // A line feed at the very end starts no further line, and an empty file gives no lines without
  // being an error.
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (Printable(c) || (c >= 0x80 && c < 0xFF)) {
      out += char(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

bool Unquote(std::string_view text, std::string& bytes, std::string& why) {
  bytes.clear();
  if (text.size() < 2 || text.front() != '"') {
    why = "a value must be a string in double quotes";
    return false;
  }
  std::size_t i = 1;
  while (i < text.size() && text[i] != '"') {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      // A backslash at the very end gives '\0' here and so ends as an unknown escape.
      const char e = i + 1 < text.size() ? text[i + 1] : '\0';
      if (e == '"' || e == '\\') {
        bytes += e;
        i += 2;
      } else if (e == 'x' && i + 3 < text.size() && Hex_Digit(text[i + 2]) >= 0 && Hex_Digit(text[i + 3]) >= 0) {
        bytes += char(Hex_Digit(text[i + 2]) * 16 + Hex_Digit(text[i + 3]));
        i += 4;
      } else {
        why = "unknown escape (only \\\", \\\\ and \\xHH are known)";
        return false;
      }
    } else if (c < 0x20 || c == 0x7F) {
      why = "a control character in a string must be written as \\xHH";
      return false;
    } else {
      char32_t u = 0;
      if (!Next_Utf8(text, i, u)) {
        why = "the text is not UTF-8";
        return false;
      }
      const int code = cp::Code_Of(u);
      if (code < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(u));
        why = std::string("character ") + hex + " has no code page 437 form";
        return false;
      }
      bytes += char(code);
    }
  }
  if (i >= text.size()) {
    why = "the string has no closing quote";
    return false;
  }
  // `i` stands on the closing quote, which must be the last character; a # remark after a value is
  // refused too.
  if (i + 1 != text.size()) {
    why = "text after the closing quote";
    return false;
  }
  return true;
}

Text_Line Parse_Line(std::string_view raw) {
  const std::string line = Trim(raw);
  if (line.empty() || line[0] == '#') return {Text_Line::Blank, "", ""};
  if (line.front() == '[') {
    if (line.back() != ']') return {Text_Line::Bad, "", ""};
    // The line has at least two characters, as a lone [ was refused above, so size - 2 cannot
    // wrap.
    return {Text_Line::Section, Trim(std::string_view(line).substr(1, line.size() - 2)), ""};
  }
  // The first = splits the line, so the value may hold more of them.
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return {Text_Line::Bad, "", ""};
  return {Text_Line::Pair, Trim(std::string_view(line).substr(0, eq)), Trim(std::string_view(line).substr(eq + 1))};
}

bool Take_Text_Lines(std::string_view name, std::string_view shown,
                     const std::function<bool(const std::string& line, std::string& why)>& take) {
  std::vector<std::string> lines;
  int error = 0;
  if (!Read_Text_File(name, lines, error)) {
    Say(std::string(shown) + ": cannot be read (DOS error " + std::to_string(error) + ")\n");
    return false;
  }
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string why;
    // What `take` stored from earlier lines stays after a refusal, so the caller has to discard
    // it.
    if (!take(lines[n], why)) {
      Say(std::string(shown) + ":" + std::to_string(n + 1) + ": " + why + "\n");
      return false;
    }
  }
  return true;
}

bool Writable_Target(std::string_view name, std::string_view shown, bool& exists) {
  std::uint16_t attributes = 0;
  // A failed query counts as no file, which lets an import create one.
  exists = dos::Get_Attributes(name, attributes) == 0;
  if (exists && (attributes & (dos::kReadOnly | dos::kDirectory))) {
    Say(std::string(shown) + ": is read-only or a directory; nothing written\n");
    return false;
  }
  return true;
}

bool Replace_Whole_File(std::string_view name, std::string_view shown, const void* bytes, std::uint32_t size,
                        bool secret) {
  // With checking off, a failure is left for IO_Result to pick up and can be told below; checking
  // is on again before either return.
  rt::Set_IO_Checking(false);
  rt::Replace_File(name, bytes, size, secret);
  const int result = rt::IO_Result();
  rt::Set_IO_Checking(true);
  if (result != 0) {
    Say(std::string(shown) + ": cannot be written (DOS error " + std::to_string(result) + "); left as it was\n");
    return false;
  }
  return true;
}

// `size` must not be 0, as the length is divided by it. An empty file is a success with `found`
// false and `record` untouched, so the caller fills `record` beforehand.
bool Read_Last_Record(std::string_view name, void* record, std::uint16_t size, bool& found, std::string& why) {
  found = false;
  std::uint16_t h = 0;
  if (int e = dos::Open(name, kReadAccess, h)) {
    why = e == 2 ? "no such file" : "cannot be opened (DOS error " + std::to_string(e) + ")";
    return false;
  }
  std::uint32_t length = 0, at = 0;
  // Seeking to the end gives the length. With 100-byte records, 300 bytes put the last record at
  // 200, and 250 bytes are refused.
  int e = dos::Seek(h, 2, 0, length);
  if (!e && length % size != 0) {
    dos::Close(h);
    why = "is " + std::to_string(length) + " bytes long, no whole number of " + std::to_string(size) + "-byte records";
    return false;
  }
  std::uint16_t done = 0;
  if (!e && length > 0) {
    e = dos::Seek(h, 0, std::int32_t(length - size), at);
    if (!e) e = dos::Read(h, record, size, done);
    // A short read counts as an error, so that a partly filled record is not reported as found.
    if (!e && done != size) e = 30;  // read fault
    found = !e;
  }
  dos::Close(h);
  if (e) why = "cannot be read (DOS error " + std::to_string(e) + ")";
  return !e;
}

void Say(std::string_view text) {
  std::uint16_t done = 0;
  while (!text.empty()) {
    // The count is 16 bits wide, so 70000 bytes go out as 32768, 32768 and 4464.
    const std::uint16_t piece = std::uint16_t(std::min<std::size_t>(text.size(), 32768));
    dos::Write(1, text.data(), piece, done);
    text.remove_prefix(piece);
  }
}
