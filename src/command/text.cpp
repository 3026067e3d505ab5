// Text helpers: case, blanks, DOS's word splitting, number columns.
#include <cctype>

#include "command/command.h"

namespace cmd {

// Only a to z change; bytes above 127, such as accented letters of a DOS code page, stay as they
// are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

bool Is_Blank(char c) { return c == ' ' || c == '\t'; }
bool Is_Separator(char c) { return Is_Blank(c) || c == ',' || c == ';' || c == '='; }

// The result points into the caller's text and must not outlive it; Trim makes a copy. Line ends
// are removed only at the back.
std::string_view Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Is_Blank(s[b])) ++b;
  while (e > b && (Is_Blank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(Trimmed(s)); }

// Quotes protect separators but stay in the word, and runs of separators make no empty words:
// a,,"b c" gives a and "b c". An unclosed quote runs to the end.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (!quoted && Is_Separator(c)) {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// Switches come back in upper case with their slash; `words` keeps only what stood before the
// first slash of each word.
std::vector<std::string> Take_Switches(std::vector<std::string>& words) {
  std::vector<std::string> switches, rest;
  for (const std::string& w : words) {
    // "*.TXT/W/P": every slash starts a switch of its own.
    std::size_t at = w.find('/');
    if (at != 0 && at != std::string::npos) rest.push_back(w.substr(0, at));
    else if (at == std::string::npos) { rest.push_back(w); continue; }
    while (at != std::string::npos) {
      const std::size_t next = w.find('/', at + 1);
      switches.push_back(Upper(w.substr(at, next == std::string::npos ? std::string::npos : next - at)));
      at = next;
    }
  }
  words = rest;
  return switches;
}

std::string Two(int n) { return std::string{char('0' + n / 10 % 10), char('0' + n % 10)}; }

// Pads with blanks on the left and never cuts: width 2 gives " 7" for 7 and "123" for 123.
std::string Decimal(std::uint64_t n, int width) {
  std::string s = std::to_string(n);
  if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), ' ');
  return s;
}

}  // namespace cmd
