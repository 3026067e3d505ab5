// DOS sharing between processes, with open-file-description locks on bytes
// far past any data: an open handle holds a shared lock on "used for
// reading" and/or "used for writing", and on "denies reading" and/or
// "denies writing" as its sharing mode says. An open tests the bytes that
// would conflict after it has taken its own, so two opens racing each other
// can both fail but never both win.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.h"
#include "host/signals.h"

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

// Calls `on` for each run of neighbouring bytes of `bytes` (bit n for byte
// n), so that a handle that reads and writes takes one lock, not two; true
// when every call was.
template <typename F>
bool Each_Run(unsigned bytes, F on) {
  for (off_t at = 0; at < kBytes;) {
    if (!(bytes >> at & 1)) {
      ++at;
      continue;
    }
    off_t end = at;
    while (end < kBytes && (bytes >> end & 1)) ++end;
    if (!on(at, end - at)) return false;
    at = end;
  }
  return true;
}

unsigned Bit(bool on, Byte b) { return on ? 1u << b : 0u; }

}  // namespace

int Share(int fd, bool read, bool write, Deny deny) {
  const bool deny_read = deny == Deny::Read || deny == Deny::All;
  const bool deny_write = deny == Deny::Write || deny == Deny::All;
  const unsigned take = Bit(read, kUseRead) | Bit(write, kUseWrite) | Bit(deny_read, kDenyRead) |
                        Bit(deny_write, kDenyWrite);
  // What conflicts with this open: others that deny what it uses, or use
  // what it denies.
  const unsigned test = Bit(read, kDenyRead) | Bit(write, kDenyWrite) | Bit(deny_read, kUseRead) |
                        Bit(deny_write, kUseWrite);
  int refused = 0;
  if (!Each_Run(take, [&](off_t at, off_t length) { return (refused = Lock(fd, F_RDLCK, at, length)) == 0; })) {
    // A shared lock needs a descriptor open for reading; one that cannot
    // read takes no part in sharing.
    if (refused == EBADF) return 0;
    Lock(fd, F_UNLCK, 0, kBytes);
    return EAGAIN;
  }
  if (!Each_Run(test, [&](off_t at, off_t length) { return !Held(fd, at, length); })) {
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

int Hold_Folder(const Place& p, int wait_ms) {
  const int fd = openat(p.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  for (int waited = 0;; waited += 5) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK || waited >= wait_ms || signals::Pending()) break;
    usleep(5000);
  }
  close(fd);
  return -1;
}

void Release_Folder(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace host::files
