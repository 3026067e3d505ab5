#include "drives.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "escape.h"
#include "folders.h"
#include "machine/settings.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

struct Map_Entry {
  char letter;         // upper case; 0 when the entry names no drive
  std::string text;    // as written, "X=folder[:options]"
};

// The entries of a drive map, each with the letter it maps. An entry that
// is not of the form X=... keeps letter 0, so it stays in the map for the
// machine's own check to report.
std::vector<Map_Entry> Entries(const std::string& map) {
  std::vector<Map_Entry> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = map.find(',', at);
    const std::string text = map.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos) {
      char letter = text[first];
      if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
      const std::size_t next = text.find_first_not_of(' ', first + 1);
      const bool names = letter >= 'A' && letter <= 'Z' && next != std::string::npos && text[next] == '=';
      out.push_back({names ? letter : '\0', text});
    }
    if (end == std::string::npos) return out;
    at = end + 1;
  }
}

bool Below(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  for (auto i = inner.begin(); o != outer.end(); ++i, ++o) {
    if (o->empty()) continue;  // the trailing '/' of a folder
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::string Real(const std::string& folder) {
  std::error_code ec;
  const fs::path p = fs::canonical(folder.empty() ? "/" : folder, ec);
  return ec ? folder : p.string();
}

}  // namespace

bool Drive_Folder(const std::string& folder, std::string& out, std::string& error) {
  std::error_code ec;
  out = fs::canonical(folder, ec).string();
  if (ec) {
    error = "cannot use " + folder + " as a drive: " + ec.message();
    return false;
  }
  if (out.find_first_of(",:") != std::string::npos) {
    error = "cannot use " + out + " as a drive: a drive's folder may hold no ',' or ':'";
    return false;
  }
  return true;
}

bool Desktop_Drives(const std::string& folder, const std::string& tree, std::string& drives, std::string& error) {
  std::string c, h, z;
  if (!Drive_Folder(folder, c, error) || !Drive_Folder(tree + "/z", z, error)) return false;
  drives = "C=" + c;
  // The shipped menu runs programs of the host from D:.
  if (fs::is_directory("/usr/bin")) drives += ",D=/usr/bin:ro";
  // A home that is not there (a system account) is simply no drive.
  if (fs::is_directory(Home()) && !Drive_Folder(Home(), h, error)) return false;
  if (!h.empty()) drives += ",H=" + h;
  drives += ",Z=" + z + ":ro";
  return true;
}

bool Merge_Drives(const std::string& given, const std::string& folder, const std::string& tree,
                  std::string& drives, std::string& error) {
  std::string desktop;
  if (!Desktop_Drives(folder, tree, desktop, error)) return false;
  const std::vector<Map_Entry> own = Entries(given);
  auto named = [&](char letter) {
    for (const Map_Entry& e : own)
      if (e.letter == letter) return true;
    return false;
  };
  // In the order of the letters; what names no drive goes last, for the
  // machine's check to report.
  std::vector<Map_Entry> merged;
  for (const Map_Entry& e : Entries(desktop))
    if (!named(e.letter)) merged.push_back(e);
  merged.insert(merged.end(), own.begin(), own.end());
  std::stable_sort(merged.begin(), merged.end(), [](const Map_Entry& a, const Map_Entry& b) {
    return (a.letter ? a.letter : 'Z' + 1) < (b.letter ? b.letter : 'Z' + 1);
  });
  drives.clear();
  for (const Map_Entry& e : merged) drives += (drives.empty() ? "" : ",") + e.text;

  machine::Settings config;
  std::string why;
  if (!machine::Parse_Settings({"DOSDRIVES=" + drives}, folder, config, why)) {
    error = why;
    return false;
  }
  if (!Drive_Folders_There(config, error)) return false;
  // The menu starts in the TOLVANE folder: GO.BAT, the menus and the colours
  // are there, so some drive must hold it.
  const fs::path home_folder = Real(folder);
  bool reached = false;
  for (const machine::Drive_Settings& d : config.drives)
    if (d.mapped && d.subst == 0 && Below(home_folder, Real(d.root))) reached = true;
  if (!reached) {
    error = "DOSDRIVES: no drive holds the TOLVANE folder " + folder + ", where the menu starts (C: is it unless mapped)";
    return false;
  }
  // Entries, F4 and F7 run COMMAND from Z: unless COMSPEC names another.
  const machine::Drive_Settings& z = config.drives[25];
  const char* comspec = std::getenv("COMSPEC");
  if (!(comspec && *comspec) && named('Z') && !fs::exists(fs::path(Real(z.root)) / "COMMAND.COM")) {
    error = "DOSDRIVES: drive Z: " + (z.root.empty() ? std::string("/") : z.root) +
            " holds no COMMAND.COM, which the menu runs its entries with";
    return false;
  }
  return true;
}

bool Drive_Folders_There(const machine::Settings& config, std::string& error) {
  for (int n = 0; n < 26; ++n) {
    const machine::Drive_Settings& d = config.drives[n];
    if (!d.mapped || d.not_ready || d.kind != machine::Drive_Kind::Fixed) continue;
    const std::string folder = d.root.empty() ? "/" : d.root;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      error = std::string("DOSDRIVES: drive ") + char('A' + n) + ": no folder '" + Escaped(folder, false) + "'";
      return false;
    }
  }
  return true;
}

}  // namespace cli
