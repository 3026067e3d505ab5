#include "host/standard_input.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool Standard_Input_Redirected() { return !isatty(STDIN_FILENO); }

int Read_Standard_Input(void* buf, std::size_t count, std::size_t& done) {
  done = 0;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, count);
    if (n >= 0) {
      done = std::size_t(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

bool Standard_Input_Waiting() {
  int n = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n > 0;
}

}  // namespace host
