// DOS sharing between processes, with open-file-description locks on bytes
// far past any data: an open handle holds a shared lock on "used for
// reading" and/or "used for writing", and on "denies reading" and/or
// "denies writing" as its sharing mode says. An open tests the bytes that
// would conflict after it has taken its own, so two opens racing each other
// can both fail but never both win.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.h"

namespace host::files {

namespace {

constexpr off_t kBase = 0x7FFFFFFFFFFF0000;
enum Byte : off_t { kUseRead = 0, kUseWrite = 1, kDenyRead = 2, kDenyWrite = 3, kBytes = 4 };

int Lock(int fd, short type, off_t byte, off_t length = 1) {
  struct flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kBase + byte;
  l.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &l) == 0 ? 0 : errno;
}

// True when another open file description holds a lock on the bytes.
bool Held(int fd, off_t byte, off_t length = 1) {
  struct flock l{};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kBase + byte;
  l.l_len = length;
  return fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

}  // namespace

int Share(int fd, bool read, bool write, Deny deny) {
  const bool deny_read = deny == Deny::Read || deny == Deny::All;
  const bool deny_write = deny == Deny::Write || deny == Deny::All;
  // A shared lock needs a descriptor open for reading; one that cannot read
  // takes no part in sharing.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) return 0;
  if ((read && Lock(fd, F_RDLCK, kUseRead)) || (write && Lock(fd, F_RDLCK, kUseWrite)) ||
      (deny_read && Lock(fd, F_RDLCK, kDenyRead)) || (deny_write && Lock(fd, F_RDLCK, kDenyWrite))) {
    Lock(fd, F_UNLCK, 0, kBytes);
    return EAGAIN;
  }
  if ((read && Held(fd, kDenyRead)) || (write && Held(fd, kDenyWrite)) || (deny_read && Held(fd, kUseRead)) ||
      (deny_write && Held(fd, kUseWrite))) {
    Lock(fd, F_UNLCK, 0, kBytes);
    return EAGAIN;
  }
  return 0;
}

bool Held_Elsewhere(const Place& p) {
  int fd = openat(p.dir, p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool held = Held(fd, 0, kBytes);
  close(fd);
  return held;
}

}  // namespace host::files
