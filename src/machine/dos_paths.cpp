// Drives and paths: resolving DOS paths to host folders, the current drive and
// directories, and making and removing directories.
#include "machine/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine/dos_state.h"
#include "machine/ems.h"

namespace dos {

// ---- Paths ----------------------------------------------------------------------------------------
namespace {

bool Bad_Char(unsigned char c, bool wild_ok) {
  if (c < 0x20 || c == '"' || c == '<' || c == '>' || c == '|' || c == ':') return true;
  if (!wild_ok && (c == '*' || c == '?')) return true;
  return false;
}

}  // namespace

// Splits a DOS path into drive and components. The last component may hold
// wildcards when `wild_ok`.
int Parse_Path(std::string_view p, Path& out, bool wild_ok) {
  State& s = St();
  if (p.size() > 255) return 3;
  out = Path{};
  out.drive = s.current;
  if (p.size() >= 2 && p[1] == ':') {
    char l = p[0];
    if (l >= 'a' && l <= 'z') l = char(l - 32);
    if (l < 'A' || l > 'Z') return 15;
    out.drive = l - 'A';
    p.remove_prefix(2);
  }
  if (!s.drives[out.drive].cfg.mapped) return 15;
  bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
  if (!absolute) out.comps = s.drives[out.drive].cwd;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '\\' || c == '/') { parts.push_back(cur); cur.clear(); } else cur += c;
  }
  parts.push_back(cur);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string& c = parts[i];
    bool last = i + 1 == parts.size();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.comps.empty()) out.comps.pop_back();  // never above the root
      continue;
    }
    for (unsigned char ch : c)
      if (Bad_Char(ch, wild_ok && last)) return last ? 2 : 3;
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();  // "NAME." is NAME
    if (c.empty()) return 3;
    out.comps.push_back(c);
  }
  return 0;
}

std::string Root(int drive) {
  const std::string& r = St().drives[drive].cfg.root;
  return r.empty() ? std::string("/") : r;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

namespace {

// Looks `name` up in host folder `dir`: the exact name wins, else the first
// (in byte order) that matches without regard to case.
bool Lookup(const std::string& dir, const std::string& name, std::string& found) {
  struct stat st;
  if (lstat(Join(dir, name).c_str(), &st) == 0) { found = name; return true; }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  std::string up = Upper(name);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (Upper(n) == up && (!any || n < found)) { found = n; any = true; }
  }
  closedir(d);
  return any;
}

}  // namespace

bool Is_Dir(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves the folders of `p` (all but the last component) to a host folder.
int Host_Dir(const Path& p, std::size_t count, std::string& dir, std::vector<std::string>* names) {
  dir = Root(p.drive);
  for (std::size_t i = 0; i < count; ++i) {
    std::string found;
    if (!Lookup(dir, p.comps[i], found)) return 3;
    dir = Join(dir, found);
    if (!Is_Dir(dir)) return 3;
    if (names) names->push_back(found);
  }
  return 0;
}

// The host path of a whole DOS path; `exists` tells whether its last part is
// there. A missing last part gets its name upper case, as DOS creates it.
int Resolve(const Path& p, std::string& host, bool& exists) {
  if (p.comps.empty()) { host = Root(p.drive); exists = true; return 0; }
  std::string dir;
  if (int e = Host_Dir(p, p.comps.size() - 1, dir)) return e;
  std::string found;
  exists = Lookup(dir, p.comps.back(), found);
  host = Join(dir, exists ? found : Upper(p.comps.back()));
  return 0;
}

Dev Device_Name(const Path& p) {
  if (p.comps.empty()) return Dev::None;
  std::string n = Upper(p.comps.back());
  n = n.substr(0, n.find('.'));
  if (n == "CON") return Dev::Con;
  if (n == "NUL") return Dev::Nul;
  if (n == "PRN" || n == "LPT1") return Dev::Prn;
  if (n == "EMMXXXX0" && ems::Installed()) return Dev::Emm;
  return Dev::None;
}

// =====================================================================================================
// Version, drives, directories

Version_Info Version() { return {St().cfg.dos_major, St().cfg.dos_minor}; }

std::uint8_t Current_Drive() { return std::uint8_t(St().current); }

std::uint8_t Select_Drive(std::uint8_t drive) {
  if (drive < 26 && St().drives[drive].cfg.mapped) St().current = drive;
  return 26;
}

int Get_Current_Directory(std::uint8_t drive1, std::string& dir) {
  dir.clear();
  int d;
  if (!Valid_Drive(drive1, d)) return 15;
  for (const auto& c : St().drives[d].cwd) {
    if (!dir.empty()) dir += '\\';
    dir += Is_8_3(c) ? Upper(c) : c;
  }
  return 0;
}

int Change_Directory(std::string_view path) {
  Path p;
  if (int e = Parse_Path(path, p)) return e == 15 ? 15 : 3;
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string dir;
  std::vector<std::string> names;
  if (Host_Dir(p, p.comps.size(), dir, &names)) return 3;
  St().drives[p.drive].cwd = names;
  return 0;
}

int Make_Directory(std::string_view path) {
  Path p;
  if (int e = Parse_Path(path, p)) return e == 15 ? 15 : 3;
  if (p.comps.empty() || Device_Name(p) != Dev::None) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (exists) return 5;
  for (;;) {
    if (mkdir(host.c_str(), 0777) == 0) return 0;
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno, 3);
    if (f) return f;
  }
}

int Remove_Directory(std::string_view path) {
  Path p;
  if (int e = Parse_Path(path, p)) return e == 15 ? 15 : 3;
  if (p.comps.empty()) return 16;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists || !Is_Dir(host)) return 3;
  std::string cwd;
  Host_Dir(Path{p.drive, St().drives[p.drive].cwd}, St().drives[p.drive].cwd.size(), cwd);
  if (cwd == host) return 16;  // the current directory
  for (;;) {
    if (rmdir(host.c_str()) == 0) {
      St().attr_table.erase(host);
      return 0;
    }
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno, 3);
    if (f) return f;
  }
}

}  // namespace dos
