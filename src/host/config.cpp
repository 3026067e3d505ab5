/*
 * Resets a Config, then fills in the given environment and working directory and maps drives[2]
 * alone; Read_Config passes fixed arguments.
 */
#include "host/config.h"

namespace host {
bool Parse_Config(const std::vector<std::string>& environment, const std::string& cwd, Config& c, std::string&) {
  c = Config{};
  c.environment = environment;
  c.host_cwd = cwd;
  c.drives[2].mapped = true;
  c.drives[2].root = "";
  return true;
}
bool Read_Config(Config& c, std::string& error) { return Parse_Config({}, "/", c, error); }
}  // namespace host
