// Drives and paths: resolving DOS paths to host folders, the current drive and
// directories, and making directories.
#include "machine/dos.h"

#include <cerrno>

#include "machine/dos_state.h"
#include "machine/ems.h"

namespace dos {

// ---- Paths ----------------------------------------------------------------------------------------
namespace {

// The colon is refused too, because Parse_Path has taken off the drive prefix and a device's
// trailing colon before it asks. The parameter is unsigned so that bytes from 0x80 up pass; as
// negative values they would fall under the 0x20 test.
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
  if (p.size() > 255) return kPathNotFound;
  // Clears what an earlier call left in the caller's Path, since components are only appended
  // below.
  out = Path{};
  out.drive = s.current;
  if (p.size() >= 2 && p[1] == ':') {
    char l = p[0];
    if (l >= 'a' && l <= 'z') l = char(l - 32);
    if (l < 'A' || l > 'Z') return kInvalidDrive;
    out.drive = l - 'A';
    p.remove_prefix(2);
  }
  // Must come before the drive's directory is read; from here on out.drive is a mapped index, 0
  // for A to 25 for Z.
  if (!s.drives[out.drive].cfg.mapped) return kInvalidDrive;
  bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
  // A relative path starts from the named drive's own directory, not the current drive's: with C
  // at A\B, "C:..\X" starts as A, B, drops B and ends as A, X.
  if (!absolute) out.comps = s.drives[out.drive].cwd;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '\\' || c == '/') { parts.push_back(cur); cur.clear(); } else cur += c;
  }
  // The text after the last separator, possibly empty. "DIR\" gives "DIR" and "", so DIR is then
  // not the last part and may hold no wildcard.
  parts.push_back(cur);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string& c = parts[i];
    bool last = i + 1 == parts.size();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.comps.empty()) out.comps.pop_back();  // never above the root
      continue;
    }
    // A device may be named with a colon after it ("CON:", "NUL:").
    if (last && c.size() > 1 && c.back() == ':' &&
        Device_Name(Path{out.drive, {c.substr(0, c.size() - 1)}}) != Dev::None)
      c.pop_back();
    for (unsigned char ch : c)
      if (Bad_Char(ch, wild_ok && last)) return last ? kFileNotFound : kPathNotFound;
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();  // "NAME." is NAME
    // A part of dots or blanks alone, such as "...", has nothing left by now; "." and ".." were
    // dealt with above.
    if (c.empty()) return kPathNotFound;
    out.comps.push_back(c);
  }
  return kOk;
}

std::string Root(int drive) {
  const std::string& r = St().drives[drive].cfg.root;
  return r.empty() ? std::string("/") : r;
}

namespace {

// The DOS error of a failed look-up: a folder missing on the way is "path
// not found"; a symlink out of the drive is "file not found", or "access
// denied" when the call would write.
int Locate_Error(int e, unsigned use) {
  // The folder test comes first, so Make_Directory, which passes both kFolderCall and kForWrite,
  // gets "path not found" for EXDEV and not "access denied".
  switch (e) {
    case EXDEV: return (use & kFolderCall) ? kPathNotFound : (use & kForWrite) ? kAccessDenied : kFileNotFound;
    case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: return kPathNotFound;
    default: return Map_Errno(e, kPathNotFound);
  }
}

}  // namespace

// Success does not mean that the file exists: callers look at out.dev first, then at
// out.place.exists. A device returns before the drive check and the host look-up, so out.place is
// then still empty.
int Find_Named(std::string_view name, Named& out, unsigned use) {
  out = Named{};
  if (int e = Parse_Path(name, out.path, use & kWildcards)) {
    if (use & kFolderCall) return e == kInvalidDrive ? kInvalidDrive : kPathNotFound;
    // A name to create that holds a character DOS refuses is "path not found".
    return e == kInvalidDrive || (use & kNewName) ? kPathNotFound : e;
  }
  out.dev = Device_Name(out.path);
  if (out.dev != Dev::None) return kOk;
  if (int e = Check_Drive(out.path.drive, use & kCheckWrite)) return e;
  host::files::Locate_Options options;
  options.follow_last = !(use & kNoFollow);
  options.dos_names = use & kDosNames;
  if (int e = host::files::Locate(St().drives[out.path.drive].cfg.root, out.path.comps, out.place, options))
    return Locate_Error(e, use);
  if ((use & kNewName) && !out.place.exists && out.place.bad_name) return kPathNotFound;
  return kOk;
}

// Looks up only the first `count` components, which must not exceed p.comps.size(); 0 gives the
// drive's root, and one less than the size gives the parent folder.
int Find_Folder(const Path& p, std::size_t count, host::files::Place& out) {
  std::vector<std::string> comps(p.comps.begin(), p.comps.begin() + std::ptrdiff_t(count));
  if (int e = host::files::Locate(St().drives[p.drive].cfg.root, comps, out)) return Locate_Error(e, kFolderCall);
  host::files::Info info;
  if (host::files::Stat(out, info) || info.kind != host::files::Kind::Folder) return kPathNotFound;
  return kOk;
}

int Host_Dir(const Path& p, std::size_t count, std::string& dir) {
  host::files::Place place;
  if (int e = Find_Folder(p, count, place)) return e;
  dir = place.path;
  return kOk;
}

// Only the last component decides, whatever folder stands before it: C:\ANY\nul.txt is cut to NUL
// and names the device.
Dev Device_Name(const Path& p) {
  if (p.comps.empty()) return Dev::None;
  // The extension does not count.
  std::string n = Upper(p.comps.back());
  n = n.substr(0, n.find('.'));
  if (n == "CON") return Dev::Con;
  if (n == "NUL") return Dev::Nul;
  if (n == "PRN" || n == "LPT1") return Dev::Prn;
  // Without the EMS driver this is an ordinary file name and goes on to the host look-up.
  if (n == "EMMXXXX0" && ems::Installed()) return Dev::Emm;
  return Dev::None;
}

// =====================================================================================================
// Version, drives, directories

Version_Info Version() { return {St().cfg.dos_major, St().cfg.dos_minor}; }

std::uint8_t Current_Drive() { return std::uint8_t(St().current); }

// An unmapped or out-of-range drive leaves the current one as it was and gives no error; the
// return value is 26 either way, so a caller learns the outcome from Current_Drive.
std::uint8_t Select_Drive(std::uint8_t drive) {
  constexpr std::uint8_t kDrives = 26;
  if (drive < kDrives && St().drives[drive].cfg.mapped) St().current = drive;
  return kDrives;
}

// The result has neither drive letter nor leading backslash, and the root gives an empty string.
int Get_Current_Directory(std::uint8_t drive1, std::string& dir) {
  dir.clear();
  int d;
  if (!Valid_Drive(drive1, d)) return kInvalidDrive;
  Drive& drive = St().drives[d];
  // cwd_shown caches the DOS form of cwd, one name for each component; differing sizes mean it has
  // to be built again. At the root both are empty and the host is not asked.
  if (drive.cwd_shown.size() != drive.cwd.size()) {
    host::files::Place place;
    host::files::Locate_Options options;
    options.dos_names = true;
    drive.cwd_shown.clear();
    if (host::files::Locate(drive.cfg.root, drive.cwd, place, options) == 0 && place.dos_names.size() == drive.cwd.size())
      drive.cwd_shown = place.dos_names;
    else
      for (const auto& c : drive.cwd) drive.cwd_shown.push_back(Upper(c));
  }
  for (const auto& c : drive.cwd_shown) {
    if (!dir.empty()) dir += '\\';
    dir += c;
  }
  return kOk;
}

int Change_Directory(std::string_view path) {
  Named n;
  if (int e = Find_Named(path, n, kFolderCall | kDosNames)) return e;
  host::files::Info info;
  if (n.dev != Dev::None || !n.place.exists || host::files::Stat(n.place, info) || info.kind != host::files::Kind::Folder)
    return kPathNotFound;
  Drive& drive = St().drives[n.path.drive];
  // Set only after every check has passed, so a failed call keeps the old directory. Both lists
  // come from the same look-up and must change together, as Get_Current_Directory compares only
  // their sizes. The current drive stays as it is.
  drive.cwd = n.place.names;
  drive.cwd_shown = n.place.dos_names;
  return kOk;
}

int Make_Directory(std::string_view path) {
  Named n;
  if (int e = Find_Named(path, n, kFolderCall | kForWrite | kCheckWrite | kNewName)) return e;
  // The root has no components and so cannot be created; it gets the same error as a name already
  // taken.
  if (n.path.comps.empty() || n.dev != Dev::None || n.place.exists) return kAccessDenied;
  for (;;) {
    int e = host::files::Make_Folder(n.place);
    if (e == 0) return kOk;
    // Host_Fault settles how the loop goes on: a negative result maps the host's own error, a
    // positive one is the DOS error to return, and zero tries the call again.
    int f = Host_Fault(e, n.path.drive, true);
    if (f < 0) return Map_Errno(e, kPathNotFound);
    if (f) return f;
  }
}

int Remove_Directory(std::string_view path) {
  Named n;
  if (int e = Find_Named(path, n, kFolderCall | kForWrite | kCheckWrite)) return e;
  if (n.path.comps.empty()) return kCurrentDirectory;   // the root
  host::files::Info info;
  if (n.dev != Dev::None || !n.place.exists || host::files::Stat(n.place, info) || info.kind != host::files::Kind::Folder)
    return kPathNotFound;
  // Both sides hold names as the look-up gave them, since Change_Directory stores n.place.names,
  // so the spelling typed by the caller does not matter here.
  if (St().drives[n.path.drive].cwd == n.place.names) return kCurrentDirectory;
  for (;;) {
    int e = host::files::Remove_Folder(n.place);
    if (e == 0) return kOk;
    int f = Host_Fault(e, n.path.drive, true);
    // The same loop as in Make_Directory, but an error with no mapping of its own falls back to
    // "access denied" here.
    if (f < 0) return Map_Errno(e, kAccessDenied);
    if (f) return f;
  }
}

}  // namespace dos
