// Find first and find next, and the match of names against masks.
#include "machine/dos.h"


#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "machine/dos_state.h"

namespace dos {

// ---- Find ---------------------------------------------------------------------------------------------
namespace {

void Dos_Time(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  date = std::uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// DOS's match of a name against a mask, field by field as in an FCB: "*"
// fills the rest of the field with "?".
void Fcb_Form(const std::string& n, char out[11]) {
  std::memset(out, ' ', 11);
  std::string name = n, ext;
  auto dot = n.rfind('.');
  if (dot != std::string::npos && dot != 0) { name = n.substr(0, dot); ext = n.substr(dot + 1); }
  auto fill = [](const std::string& src, char* dst, int len) {
    for (int i = 0, j = 0; i < len && j < int(src.size()); ++j) {
      char c = src[j];
      if (c == '*') { while (i < len) dst[i++] = '?'; break; }
      dst[i++] = c;
    }
  };
  fill(Upper(name), out, 8);
  fill(Upper(ext), out + 8, 3);
}

}  // namespace

bool Is_8_3(const std::string& n) {
  if (n == "." || n == "..") return true;
  auto dot = n.find('.');
  std::string name = n.substr(0, dot), ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  for (unsigned char c : n)
    if (c <= ' ' || c == '*' || c == '?' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' ||
        c == ']' || c >= 0x7F)
      return false;
  return true;
}

namespace {

bool Glob(const char* m, const char* n) {
  for (; *m; ++m, ++n) {
    if (*m == '*') {
      while (*m == '*') ++m;
      if (!*m) return true;
      for (; *n; ++n)
        if (Glob(m, n)) return true;
      return Glob(m, n);
    }
    if (!*n) return false;
    if (*m != '?' && std::toupper((unsigned char)*m) != std::toupper((unsigned char)*n)) return false;
  }
  return !*n;
}

bool Matches(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*") return mask == "*.*" || name.find('.') == std::string::npos || !Is_8_3(name);
  if (!Is_8_3(name)) return Glob(mask.c_str(), name.c_str());
  if (name == "." || name == "..") return mask == name;
  char m[11], f[11];
  Fcb_Form(mask, m);
  Fcb_Form(name, f);
  for (int i = 0; i < 11; ++i)
    if (m[i] != '?' && m[i] != f[i]) return false;
  return true;
}

void Fill_Search(Search& s, std::uint32_t id, const Search_State& st) {
  std::memset(s.reserved, 0, sizeof s.reserved);
  s.reserved[0] = 0xD5;  // ours
  std::memcpy(s.reserved + 1, &id, 4);
  std::uint32_t idx = std::uint32_t(st.next);
  std::memcpy(s.reserved + 5, &idx, 4);
  const Search_State::Entry& e = st.entries[st.next - 1];
  s.attribute = e.attr;
  s.time = e.time;
  s.date = e.date;
  s.size = e.size;
  std::memset(s.name, 0, sizeof s.name);
  std::memcpy(s.name, e.shown.data(), std::min<std::size_t>(12, e.shown.size()));
}

}  // namespace

// =====================================================================================================
// Find first / next

int Find_First(std::string_view mask, std::uint16_t attributes, Search& s) {
  std::memset(&s, 0, sizeof s);
  Path p;
  if (int e = Parse_Path(mask, p, true)) return e == kInvalidDrive ? kPathNotFound : e;
  if (int e = Check_Drive(p.drive, false)) return e;
  // A mask with no name in it ("C:\\", "C:\\ED\\", "C:", "") matches nothing,
  // as in DOS: searching for a directory needs its name.
  const bool ends_in_sep = !mask.empty() && (mask.back() == '\\' || mask.back() == '/');
  if (p.comps.empty() || ends_in_sep) return kNoMoreFiles;
  std::string pattern = p.comps.back();
  std::size_t dir_count = p.comps.size() - 1;
  if (Device_Name(p) != Dev::None && pattern.find_first_of("*?") == std::string::npos) return kFileNotFound;
  host::files::Place folder;
  if (Find_Folder(p, dir_count, folder)) return kPathNotFound;
  std::vector<host::files::Entry> entries;
  if (host::files::List(St().drives[p.drive].cfg.root, folder, entries)) return kPathNotFound;
  Search_State st;
  const bool root = dir_count == 0;
  for (const host::files::Entry& entry : entries) {
    const std::string& n = entry.name;
    if (root && (n == "." || n == "..")) continue;
    std::uint8_t a = kDirectory;
    if (n != "." && n != "..") {
      a = std::uint8_t(Attributes_Of(host::files::Entry_Place(folder, n), entry.info));
    }
    // Normal files always match; hidden, system and directory entries only when asked for.
    if ((a & (kHidden | kSystem | kDirectory)) & ~attributes) continue;
    if (!Matches(pattern, n)) continue;
    Search_State::Entry en;
    en.host_name = n;
    en.shown = Is_8_3(n) ? Upper(n) : n;
    en.attr = a;
    Dos_Time(entry.info.mtime, en.time, en.date);
    en.size = entry.info.kind == host::files::Kind::Folder ? 0 : std::uint32_t(std::min<std::uint64_t>(entry.info.size, 0xFFFFFFFFu));
    st.entries.push_back(en);
  }
  if (st.entries.empty()) return kNoMoreFiles;
  State& S = St();
  if (S.searches.size() > 64) S.searches.erase(S.searches.begin());
  std::uint32_t id = S.next_search++;
  st.next = 1;
  Fill_Search(s, id, st);
  S.searches[id] = std::move(st);
  return kOk;
}

int Find_Next(Search& s) {
  if (s.reserved[0] != 0xD5) return kNoMoreFiles;
  std::uint32_t id;
  std::memcpy(&id, s.reserved + 1, 4);
  auto it = St().searches.find(id);
  if (it == St().searches.end()) return kNoMoreFiles;
  Search_State& st = it->second;
  std::uint32_t idx;
  std::memcpy(&idx, s.reserved + 5, 4);
  st.next = idx;
  if (st.next >= st.entries.size()) {
    St().searches.erase(it);
    return kNoMoreFiles;
  }
  ++st.next;
  Fill_Search(s, id, st);
  return kOk;
}

std::string Found_Long_Name(const Search& s) {
  std::uint32_t id, idx;
  std::memcpy(&id, s.reserved + 1, 4);
  std::memcpy(&idx, s.reserved + 5, 4);
  auto it = St().searches.find(id);
  if (s.reserved[0] == 0xD5 && it != St().searches.end() && idx >= 1 && idx <= it->second.entries.size())
    return it->second.entries[idx - 1].shown;
  return std::string(s.name, strnlen(s.name, sizeof s.name));
}

}  // namespace dos
