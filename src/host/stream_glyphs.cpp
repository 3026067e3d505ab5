#include "host/stream_glyphs.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/cp437.h"

namespace host {

void Stream_Write_Glyphs(std::string_view cp437) {
  std::string s;
  for (unsigned char ch : cp437) s += Cp437_Utf8(ch);
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n > 0) done += std::size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else return;   // the terminal has gone, or will not take more now
  }
}

}  // namespace host
