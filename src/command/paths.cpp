// DOS paths as COMMAND shows and takes them apart: full names, the directory
// and name parts, masks, and DOS's renaming after a wildcard pattern.
#include <algorithm>
#include <cctype>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

// The letter test comes first because the call takes a drive number counted from 1, so 'c' becomes
// 3. Anything but a letter would give a meaningless number, and 0 stands for the current drive.
bool Valid_Drive_Letter(char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return false;
  std::string dir;
  return dos::Get_Current_Directory(std::uint8_t(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1), dir) == 0;
}

std::string Current_Directory() {
  std::string dir;
  dos::Get_Current_Directory(0, dir);
  return std::string{char('A' + dos::Current_Drive()), ':', '\\'} + dir;
}

// A relative path is resolved against the current directory of the drive it names, not of the
// current drive. If that directory is DOS\BIN on C:, "c:..\x.txt" becomes "C:\DOS\X.TXT". On
// failure `full` is left as it was.
bool Full_Path(std::string_view path, std::string& full) {
  std::string p(path);
  char drive = char('A' + dos::Current_Drive());
  if (p.size() >= 2 && p[1] == ':') {
    drive = char(std::toupper(static_cast<unsigned char>(p[0])));
    p.erase(0, 2);
  }
  std::string cwd;
  if (!std::isalpha(static_cast<unsigned char>(drive)) ||
      dos::Get_Current_Directory(std::uint8_t(drive - 'A' + 1), cwd) != dos::kOk)
    return false;
  std::replace(p.begin(), p.end(), '/', '\\');
  std::vector<std::string> parts;
  auto add = [&](const std::string& s) {
    std::size_t at = 0;
    // The test is <= because a path ending in a backslash leaves `at` equal to the size; the empty
    // part found there is skipped, as are doubled backslashes.
    while (at <= s.size()) {
      std::size_t end = s.find('\\', at);
      if (end == std::string::npos) end = s.size();
      const std::string part = s.substr(at, end - at);
      if (part == "..") {
        // At the root ".." has nothing to remove and is ignored, so a path can't climb above its
        // drive.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      at = end + 1;
    }
  };
  if (p.empty() || p[0] != '\\') add(cwd);
  add(p);
  full = std::string{drive, ':'};
  for (const std::string& part : parts) full += "\\" + part;
  // Only the root ends in a backslash. Is_Directory relies on this when it takes a length of 3 for
  // a root.
  if (parts.empty()) full += "\\";
  full = Upper(full);
  return true;
}

bool Is_Directory(std::string_view path) {
  std::string full;
  if (!Full_Path(path, full)) return false;
  if (full.size() == 3) return true;   // a drive's root
  std::uint16_t attributes = 0;
  return dos::Get_Attributes(full, attributes) == dos::kOk && (attributes & dos::kDirectory);
}

bool Is_File(std::string_view path) {
  std::uint16_t attributes = 0;
  return dos::Get_Attributes(path, attributes) == dos::kOk && !(attributes & (dos::kDirectory | dos::kVolume));
}

bool Has_Wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The separator stays on the directory, so this and Name_Part together give the path back:
// "A:X.TXT" splits into "A:" and "X.TXT".
std::string Directory_Part(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string Name_Part(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string Extension(std::string_view name) {
  const std::string n = Name_Part(name);
  const std::size_t dot = n.rfind('.');
  // A dot in first place starts a name, not an extension, so ".BAT" has none. The last dot counts:
  // "A.B.C" gives "C".
  return dot == std::string::npos || dot == 0 ? std::string() : Upper(n.substr(dot + 1));
}

// Base and extension are matched separately, position by position. "REPORT.TXT" with "?X*.BAK"
// takes R from the name, X from the pattern and PORT from position 2 on, giving "RXPORT.BAK".
std::string Apply_Pattern(std::string_view name, std::string_view pattern) {
  auto split = [](std::string_view n, std::string& base, std::string& ext, bool& dot) {
    const std::size_t at = n.rfind('.');
    dot = at != std::string_view::npos && at != 0;
    base = std::string(dot ? n.substr(0, at) : n);
    ext = dot ? std::string(n.substr(at + 1)) : std::string();
  };
  auto field = [](const std::string& from, const std::string& pat) {
    std::string out;
    for (std::size_t i = 0; i < pat.size(); ++i) {
      if (pat[i] == '*') {
        // The star takes the rest of the field, and whatever the pattern has after it is ignored.
        if (i < from.size()) out += from.substr(i);
        break;
      }
      if (pat[i] == '?') {
        if (i < from.size()) out += from[i];
      } else {
        out += pat[i];
      }
    }
    return out;
  };
  std::string nb, ne, pb, pe;
  bool nd, pd;
  split(name, nb, ne, nd);
  split(pattern, pb, pe, pd);
  std::string out = field(nb, pb);
  // A pattern without a dot drops the extension: "A.TXT" with "*" gives "A".
  const std::string ext = pd ? field(ne, pe) : std::string();
  if (!ext.empty()) out += "." + ext;
  return Upper(out);
}

std::vector<std::string> Find_Names(std::string_view mask, std::uint16_t attributes) {
  std::vector<std::string> names;
  dos::Search s;
  for (int e = dos::Find_First(mask, attributes, s); e == dos::kOk; e = dos::Find_Next(s)) {
    const std::string n = s.name;
    if (n == "." || n == "..") continue;
    // Directories are left out unless the caller asked for them, even if the search reports them.
    if ((attributes & dos::kDirectory) == 0 && (s.attribute & dos::kDirectory)) continue;
    names.push_back(n);
  }
  return names;
}

}  // namespace cmd

namespace cmd {

// No backslash is added after a colon: "C:" and "X" give "C:X", still relative to the drive's
// current directory, where "C:\X" would mean the root.
std::string In(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '\\' && out.back() != ':') out += '\\';
  return out + std::string(name);
}

std::string Device_Of(std::string_view name) {
  std::string n(name);
  // The colon has to go before Name_Part runs, which would otherwise cut after it and leave an
  // empty name.
  if (n.size() > 2 && n.back() == ':') n.pop_back();   // "CON:", but not a drive "A:"
  n = Upper(Name_Part(n));
  // Directory and extension don't matter to a device name: "C:\DOS\nul.txt" is NUL.
  n = n.substr(0, n.find('.'));
  for (const char* device : {"CON", "NUL", "PRN", "AUX", "LPT1"})
    if (n == device) return n;
  return {};
}

bool Is_Device(std::string_view name) { return !Device_Of(name).empty(); }

}  // namespace cmd
