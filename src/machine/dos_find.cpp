// Find first and find next, and the match of names against masks.
#include "machine/dos.h"


#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "host/files_names.h"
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

bool Is_8_3(const std::string& n) { return n == "." || n == ".." || host::files::Is_Dos_Name(n); }

namespace {

// DOS's match of a DOS name against a mask, field by field as in an FCB.
bool Matches(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*") return mask == "*.*" || name.find('.') == std::string::npos;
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

namespace {

// The search entry of the entry at `at` (DOS name `shown`), when its
// attributes pass the search's: normal files always, hidden, system and
// directory entries only when asked for. `at` is a place in the folder the
// search looks at (for "." and "..", that of the folder itself).
bool Entry_Of(host::files::Place& at, const std::string& root, const std::string& shown, std::uint16_t attributes,
              Search_State::Entry& en) {
  host::files::Info info;
  std::uint8_t a = kDirectory;
  const bool dots = shown == "." || shown == "..";
  if (dots) {
    if (host::files::Stat(at, info)) return false;
  } else {
    if (host::files::Entry_Info(root, at, info)) return false;
    a = std::uint8_t(Attributes_Of(at, info));
  }
  if ((a & (kHidden | kSystem | kDirectory)) & ~attributes) return false;
  en.host_name = dots ? shown : at.name;
  en.shown = shown;
  en.attr = a;
  Dos_Time(info.mtime, en.time, en.date);
  en.size = info.kind == host::files::Kind::Folder ? 0 : std::uint32_t(std::min<std::uint64_t>(info.size, 0xFFFFFFFFu));
  return true;
}

// A search for one name finds it as any call on the name does, and reads
// nothing of the folder but that entry.
int Find_One(const Path& p, std::uint16_t attributes, Search_State& st) {
  host::files::Place place;
  const std::string& root = St().drives[p.drive].cfg.root;
  if (host::files::Locate(root, p.comps, place)) return kPathNotFound;
  if (!place.exists) return kNoMoreFiles;
  const std::string shown = host::files::Dos_Name(place);
  if (shown.empty()) return kNoMoreFiles;   // a name the folder has no DOS name for
  Search_State::Entry en;
  if (!Entry_Of(place, root, shown, attributes, en)) return kNoMoreFiles;
  st.entries.push_back(en);
  return kOk;
}

int Find_Many(const Path& p, const std::string& pattern, std::uint16_t attributes, Search_State& st) {
  const std::size_t dir_count = p.comps.size() - 1;
  host::files::Place folder;
  if (Find_Folder(p, dir_count, folder)) return kPathNotFound;
  std::vector<host::files::Folder_Name> names;
  if (host::files::Folder_Names(folder, [&](const std::string& dos) { return Matches(pattern, dos); }, names))
    return kPathNotFound;
  const std::string& root = St().drives[p.drive].cfg.root;
  // "." and ".." lead every folder's entries but the root's.
  if (dir_count > 0)
    for (const char* dot : {".", ".."})
      if (Matches(pattern, dot)) {
        Search_State::Entry en;
        if (Entry_Of(folder, root, dot, attributes, en)) st.entries.push_back(std::move(en));
      }
  // What matches, in byte order of the host names.
  std::sort(names.begin(), names.end(),
            [](const host::files::Folder_Name& a, const host::files::Folder_Name& b) { return a.host < b.host; });
  host::files::Place at = host::files::Entry_Place(folder, "");
  const std::string base = at.path;
  for (const host::files::Folder_Name& n : names) {
    at.name = n.host;
    at.names.back() = n.host;
    at.path = base + n.host;
    Search_State::Entry en;
    if (Entry_Of(at, root, n.dos, attributes, en)) st.entries.push_back(std::move(en));
  }
  return kOk;
}

// A search for the volume label alone (attribute 08h): the label, in the
// root's search, when the mask matches it.
int Find_Label(const Path& p, const std::string& pattern, Search_State& st) {
  const std::string label = Volume_Label(p.drive);
  const std::string shown = label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
  if (!Matches(pattern, shown)) return kNoMoreFiles;
  host::files::Place root;
  host::files::Info info;
  if (host::files::Locate(St().drives[p.drive].cfg.root, {}, root) || host::files::Stat(root, info)) return kNoMoreFiles;
  Search_State::Entry en{shown, shown, std::uint8_t(kVolume), 0, 0, 0};
  Dos_Time(info.mtime, en.time, en.date);
  st.entries.push_back(en);
  return kOk;
}

}  // namespace

std::string Volume_Label(int drive) {
  std::string root = St().drives[drive].cfg.root;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string name = root.substr(root.find_last_of('/') + 1);
  if (name.empty()) name = std::string("DRIVE_") + char('A' + drive);
  std::string label;
  for (char c : name) {
    if (label.size() == 11) break;
    const unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    const bool takes = std::isalnum(u) || std::strchr("!#$%&'()-@^_`{}~", u) != nullptr;
    label += takes && u < 0x80 ? char(u) : '_';
  }
  return label;
}

int Find_First(std::string_view mask, std::uint16_t attributes, Search& s) {
  std::memset(&s, 0, sizeof s);
  Path p;
  if (int e = Parse_Path(mask, p, true)) return e == kInvalidDrive ? kPathNotFound : e;
  if (int e = Check_Drive(p.drive, false)) return e;
  // A mask with no name in it ("C:\\", "C:\\ED\\", "C:", "") matches nothing,
  // as in DOS: searching for a directory needs its name.
  const bool ends_in_sep = !mask.empty() && (mask.back() == '\\' || mask.back() == '/');
  if (p.comps.empty() || ends_in_sep) return kNoMoreFiles;
  const std::string pattern = p.comps.back();
  const bool wild = pattern.find_first_of("*?") != std::string::npos;
  if (Device_Name(p) != Dev::None && !wild) return kFileNotFound;
  Search_State st;
  if (attributes == kVolume) {
    if (int e = Find_Label(p, pattern, st)) return e;
  } else if (int e = wild ? Find_Many(p, pattern, attributes, st) : Find_One(p, attributes, st)) return e;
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
    return it->second.entries[idx - 1].host_name;
  return std::string(s.name, strnlen(s.name, sizeof s.name));
}

}  // namespace dos
