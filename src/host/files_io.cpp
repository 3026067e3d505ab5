// Open files: reading and writing (each call retries what a signal
// interrupted), seeking, duplicates and time stamps; a call that can fail gives 0 or errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.h"
#include "host/files_folders.h"
#include "host/stream_out.h"

namespace host::files {

// A descriptor on the file that standard output writes to meets the
// console text gathered for it first (Stream_Flush_Before), in its order.
int Read(int fd, void* buf, std::size_t count, std::size_t& done) {
  done = 0;
  Stream_Flush_Before(fd);
  for (;;) {
    ssize_t n = read(fd, buf, count);
    if (n >= 0) {
      done = std::size_t(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Write(int fd, const void* buf, std::size_t count, std::size_t& done) {
  done = 0;
  Stream_Flush_Before(fd);
  for (;;) {
    ssize_t n = write(fd, buf, count);
    if (n >= 0) {
      done = std::size_t(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Seek(int fd, std::int64_t offset, Whence whence, std::uint64_t& position) {
  position = 0;
  const int w = whence == Whence::Start ? SEEK_SET : whence == Whence::Here ? SEEK_CUR : SEEK_END;
  Stream_Flush_Before(fd);
  off_t r = lseek(fd, off_t(offset), w);
  if (r < 0) return errno;
  position = std::uint64_t(r);
  return 0;
}

std::int64_t Size(int fd) {
  Stream_Flush_Before(fd);
  struct stat st;
  return fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : 0;
}

int Sync(int fd) { return fsync(fd) == 0 ? 0 : errno; }

void Close(int fd) {
  if (fd >= 0) close(fd);
}

int Duplicate(int fd, int& copy) {
  // The copy shares its file offset with `fd`, so a seek or read through one moves the other.
  copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? errno : 0;
}

int Modified_Time(int fd, std::int64_t& seconds) {
  seconds = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  seconds = std::int64_t(st.st_mtime);
  return 0;
}

int Set_Modified_Time(int fd, std::int64_t seconds) {
  timespec times[2];
  // The access time is overwritten too, with the same whole second.
  times[0].tv_sec = times[1].tv_sec = time_t(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return futimens(fd, times) == 0 ? 0 : errno;
}

Place Entry_Place(const Place& folder, const std::string& name) {
  Place p;
  // `p.folder` owns the descriptor that `p.dir` borrows, so `dir` stays valid only while a
  // reference is held. A symlink in the folder's place fails to open, leaving `dir` at -1.
  p.folder = Adopt_Folder(openat(folder.dir, folder.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  p.dir = p.folder ? p.folder->fd : -1;
  p.name = name;
  p.path = folder.path == "/" ? "/" + name : folder.path + "/" + name;
  p.names = folder.names;
  p.names.push_back(name);
  p.exists = p.dir >= 0;
  return p;
}

}  // namespace host::files
