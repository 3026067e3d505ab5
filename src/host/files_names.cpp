// DOS names of host names. A host name that already is an 8.3 name is its
// own DOS name, in upper case; any other gets a short name made the way
// long-name file systems make them: upper case, blanks and leading dots
// dropped, characters DOS does not take as '_', the name part up to its
// first dot cut short for a numeric tail "~N", the extension the first three
// characters after the last dot (LongFileName.text is LONGFI~1.TEX).
#include "host/files_names.h"

#include <cstring>

namespace host::files {

namespace {

bool Dos_Char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("$%'-_@~`!(){}^#&", c) != nullptr;
}

char Upper_Char(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Splits at the one dot an 8.3 name may hold; false for a second dot or an
// empty name part.
bool Split_8_3(std::string_view n, std::string_view& name, std::string_view& ext) {
  const std::size_t dot = n.find('.');
  name = n.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view() : n.substr(dot + 1);
  return !name.empty() && ext.find('.') == std::string_view::npos;
}

}  // namespace

std::string Upper_Ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper_Char(c);
  return out;
}

bool Is_Dos_Name(std::string_view n) {
  std::string_view name, ext;
  if (!Split_8_3(n, name, ext) || name.size() > 8 || ext.size() > 3) return false;
  for (unsigned char c : n)
    if (c != '.' && !Dos_Char(c)) return false;
  return true;
}

bool Name_For_New(std::string_view typed, std::string& out) {
  out.clear();
  std::string_view name, ext;
  if (!Split_8_3(typed, name, ext)) return false;
  // Bytes above 7Fh are characters of the code page, which DOS takes.
  for (unsigned char c : typed)
    if (c != '.' && !Dos_Char(c) && c < 0x80) return false;
  out = Upper_Ascii(name.substr(0, 8));
  if (!ext.empty()) out += "." + Upper_Ascii(ext.substr(0, 3));
  return true;
}

Short_Basis Basis_Of(std::string_view host) {
  std::string s;
  for (char c : host)
    if (c != ' ') s += Upper_Char(c);
  const std::size_t lead = s.find_first_not_of('.');
  s.erase(0, lead == std::string::npos ? s.size() : lead);
  auto dos = [](char c) { return Dos_Char(static_cast<unsigned char>(c)) ? c : '_'; };
  Short_Basis b;
  for (char c : s) {
    if (c == '.' || b.name.size() == 8) break;
    b.name += dos(c);
  }
  const std::size_t last = s.rfind('.');
  if (last != std::string::npos)
    for (char c : s.substr(last + 1, 3)) b.ext += dos(c);
  if (b.name.empty()) b.name = "_";
  return b;
}

std::string With_Tail(const Short_Basis& b, unsigned n) {
  const std::string tail = "~" + std::to_string(n);
  std::string out = b.name.substr(0, 8 - tail.size()) + tail;
  if (!b.ext.empty()) out += "." + b.ext;
  return out;
}

}  // namespace host::files
