#include "settings.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include "escape.h"
#include "host/config.h"

namespace cli {

namespace {

constexpr const char* kNames[] = {"DOSDRIVES", "DOSVER", "DOSEMS", "DOSVIDEO", "DOSCLOCK", "DOSLOCKS", "DOSRUNNER"};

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

bool Apply_Settings(const std::string& file, std::string& error) {
  std::ifstream in(file);
  if (!in) return true;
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
      error = where + Escaped(name, false) + ": not a setting of tolvane (DOSDRIVES, DOSVER, DOSEMS, DOSVIDEO, DOSCLOCK, DOSLOCKS, DOSRUNNER)";
      return false;
    }
    const std::string value = Trim(line.substr(eq + 1));
    // The machine's own check of the value, so a bad one is reported here,
    // with its line, rather than by the machine without one.
    host::Config config;
    std::string why;
    if (!host::Parse_Config({name + "=" + value}, "/", config, why)) {
      error = where + why;
      return false;
    }
    settings.emplace_back(name, value);
  }
  for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 0);
  return true;
}

}  // namespace cli
