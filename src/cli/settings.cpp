#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "drives.h"
#include "escape.h"
#include "machine/settings.h"

namespace cli {

namespace {

constexpr const char* kNames[] = {"DOSDRIVES", "DOSVER", "DOSEMS", "DOSVIDEO", "DOSCLOCK", "DOSLOCKS", "DOSRUNNER", "DOSGRAPHICS"};

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool Known(const std::string& name) {
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

}  // namespace

namespace {

// The file's text. Opened without waiting (a FIFO or a terminal in its
// place would hold the start forever) and read only when it is a regular
// file. A missing file is no error: it gives an empty text.
bool Read_Settings_File(const std::string& file, std::string& text, std::string& error) {
  text.clear();
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = file + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = file + ": not a regular file";
    return false;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, std::size_t(n));
    else if (n == 0) break;
    else if (errno != EINTR) {
      error = file + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

bool Apply_Settings(const std::string& file, std::string& error) {
  std::string text;
  if (!Read_Settings_File(file, text, error)) return false;
  std::istringstream in(text);
  std::vector<std::pair<std::string, std::string>> settings;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The file's name and the line's own text go into the message escaped.
    const std::string where = Escaped(file, false) + ":" + std::to_string(number) + ": ";
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    const std::string name = Trim(line.substr(0, eq));
    if (eq == std::string::npos) {
      error = where + Escaped(name, false) + ": expected NAME=value";
      return false;
    }
    if (!Known(name)) {
      error = where + Escaped(name, false) + ": not a setting of tolvane (DOSDRIVES, DOSVER, DOSEMS, DOSVIDEO, DOSCLOCK, DOSLOCKS, DOSRUNNER, DOSGRAPHICS)";
      return false;
    }
    const std::string value = Trim(line.substr(eq + 1));
    // The machine's own check of the value, so a bad one is reported here,
    // with its line, rather than by the machine without one.
    machine::Settings config;
    std::string why;
    if (!machine::Parse_Settings({name + "=" + value}, "/", config, why) ||
        (name == "DOSDRIVES" && !Drive_Folders_There(config, why))) {
      error = where + why;
      return false;
    }
    settings.emplace_back(name, value);
  }
  for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 0);
  return true;
}

}  // namespace cli
