// 5Ah, create a temporary file: eight hexadecimal digits as its name, taken
// with create-new so that a name another program holds is passed over.
#include <cstdio>

#include "machine/dos.h"

namespace dos {

namespace {
// Where the next name is tried; starts from the clock so that programs
// started one after the other mostly try different names first.
std::uint32_t next_name = 0;
}  // namespace

int Create_Temporary(std::string_view directory, std::uint16_t attributes, std::string& path,
                     std::uint16_t& handle) {
  std::string dir(directory);
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  if (next_name == 0) {
    const Time t = Get_Time();
    next_name = (std::uint32_t(t.hour) << 24 | std::uint32_t(t.minute) << 16 | std::uint32_t(t.second) << 8 |
                 t.hundredths) * 2654435761u | 1;
  }
  for (int tries = 0; tries < 10000; ++tries) {
    char name[9];
    std::snprintf(name, sizeof name, "%08X", next_name);
    next_name = next_name * 1103515245u + 12345u;
    const std::string candidate = dir + name;
    const int e = Create_New(candidate, attributes, handle);
    if (e == kFileExists) continue;
    if (e == kOk) path = candidate;
    return e;
  }
  return kAccessDenied;
}

}  // namespace dos
