#include "host/standard_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/signals.h"
#include "host/stream_out.h"

namespace host {

bool Standard_Input_Redirected() { return !isatty(STDIN_FILENO); }

int Read_Standard_Input(void* buf, std::size_t count, std::size_t& done) {
  done = 0;
  // A prompt shows before the read waits for its answer.
  Stream_Flush();
  for (;;) {
    // A signal that ends the program does not wait for input that may never
    // come (a pipe whose writer waits too): the wait watches the signals'
    // wake-up as well, and gives EINTR for the caller to end on.
    if (signals::Pending()) return EINTR;
    if (const int wake = signals::Wake_Fd(); wake >= 0) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (fds[1].revents & POLLIN) signals::Drain_Wake();
      if (signals::Pending()) return EINTR;
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    }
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
