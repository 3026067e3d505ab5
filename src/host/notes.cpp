#include "host/notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace host::notes {

namespace {
int note_fd = -1;
bool taken = false;
}  // namespace

void Take_From_Environment() {
  if (taken) return;
  taken = true;
  const char* v = std::getenv(kVariable);
  if (v == nullptr) return;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(v, &end, 10);
  unsetenv(kVariable);
  // Only a descriptor that is open and a pipe's writing end is the note's:
  // a stray variable names nothing of ours.
  if (errno != 0 || end == v || *end != '\0' || fd < 3 || fd > 1024) return;
  const int flags = fcntl(int(fd), F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY) return;
  fcntl(int(fd), F_SETFD, FD_CLOEXEC);   // the note is this process's alone
  note_fd = int(fd);
}

void Note_Message() {
  Take_From_Environment();
  if (note_fd < 0) return;
  const char b = 1;
  [[maybe_unused]] ssize_t n = write(note_fd, &b, 1);
}

}  // namespace host::notes
