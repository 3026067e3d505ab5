#include "host/debug_log.h"

#include <cstdio>

#include "host/stream_out.h"

namespace host {

void Append_Log_Line(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    Stream_Flush_Before(fileno(f));   // the log may be standard output's file
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace host
