/*
 * Each call opens, appends to and closes the log, so no handle outlives it.
 */
#include "host/debug_log.h"

#include <cstdio>

namespace host {

void Append_Log_Line(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace host
