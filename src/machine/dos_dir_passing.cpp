// The current drive and the current directory of every drive belong to the
// machine, not to one program: a machine program that EXECs another (COMMAND
// running `CD ..\DOS` for a make tool) starts it as a host process of its
// own, so the child gets them in DOSDIRS and, when it ends, hands back what
// it changed through the file DOSDIRSOUT names. One line for the current
// drive ("*C"), then one per drive away from its root: the letter and the
// host names of the folders from the root, '/' between them (a host name
// holds no '/'), with '%', TAB and line ends written as %XX.
#include <cstdio>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/scratch.h"
#include "machine/dos_internal.h"
#include "machine/dos_state.h"

namespace dos::internal {

namespace {

std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '%' || c == '\n' || c == '\r' || c == '\t') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// %XX as its byte; the caller has seen two hex digits after every '%'.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Hex_Pair(const std::string& s, std::size_t at) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  return at + 1 < s.size() && hex(s[at]) && hex(s[at + 1]);
}

}  // namespace

std::string Directories_Text() {
  const State& s = St();
  std::string text = std::string("*") + char('A' + s.current) + "\n";
  for (int d = 0; d < 26; ++d) {
    if (!s.drives[d].cfg.mapped || s.drives[d].cwd.empty()) continue;
    text += char('A' + d);
    for (const std::string& part : s.drives[d].cwd) text += "/" + Escaped(part);
    text += "\n";
  }
  return text;
}

void Take_Directories(const std::string& text) {
  State& s = St();
  bool whole = false;
  int current = -1;
  std::vector<std::vector<std::string>> dirs(26);
  std::vector<bool> named(26, false);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return;  // cut short: nothing of it is taken
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() == 2 && line[0] == '*' && line[1] >= 'A' && line[1] <= 'Z') {
      current = line[1] - 'A';
      whole = true;
      continue;
    }
    if (line.empty() || line[0] < 'A' || line[0] > 'Z') return;
    const int d = line[0] - 'A';
    named[std::size_t(d)] = true;
    std::size_t from = 1;
    while (from < line.size()) {
      if (line[from] != '/') return;
      std::size_t next = line.find('/', from + 1);
      if (next == std::string::npos) next = line.size();
      std::string part = line.substr(from + 1, next - from - 1);
      for (std::size_t i = 0; i < part.size(); ++i)
        if (part[i] == '%' && !Hex_Pair(part, i + 1)) return;
      part = Unescaped(part);
      if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return;
      dirs[std::size_t(d)].push_back(part);
      from = next;
    }
  }
  if (!whole) return;
  // Each drive this machine has takes its directory where the folder is
  // still there; the others stay at their roots.
  for (int d = 0; d < 26; ++d) {
    Drive& drive = s.drives[d];
    if (!drive.cfg.mapped) continue;
    std::vector<std::string> cwd;
    if (named[std::size_t(d)]) {
      Path p{d, dirs[std::size_t(d)]};
      host::files::Place place;
      if (Find_Folder(p, p.comps.size(), place) == kOk) cwd = dirs[std::size_t(d)];
    }
    if (cwd != drive.cwd) {
      drive.cwd = cwd;
      drive.cwd_shown.clear();
    }
  }
  if (current >= 0 && s.drives[current].cfg.mapped) s.current = current;
}

// Only into a file named as the parent's EXEC names it (DIRS in a scratch
// folder of its own), so a stray variable cannot make a program write
// anywhere else.
void Hand_Back_Directories() {
  const std::string& to = St().cfg.directories_out;
  const std::size_t slash = to.rfind('/');
  if (slash == std::string::npos || to.substr(slash) != "/DIRS") return;
  const std::size_t folder = to.rfind('/', slash - 1);
  if (folder == std::string::npos || to.compare(folder + 1, 13, "tolvane-dirs-") != 0) return;
  host::Write_Handed_File(to, Directories_Text());
}

}  // namespace dos::internal
