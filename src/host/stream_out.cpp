// Standard output of a stream program: at once to a terminal, gathered into
// large writes to a pipe or a file, and never a byte lost or out of order.
#include "host/stream_out.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace host {

namespace {

// A write this size goes out as it fills: large enough that a program
// writing a character a call costs a write per block, small enough that a
// pipe's reader gets its text in steady steps.
constexpr std::size_t kBlock = 64 * 1024;
// A timer tick: gathered text shows within it.
constexpr std::int64_t kTickUs = 54925;

// The coarse clock: a look at it costs next to nothing, and a tick is many
// of its steps.
std::int64_t Now_Us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct Gathered {
  std::string bytes;
  std::int64_t since_us = 0;  // when the oldest byte came
  dev_t dev = 0;              // the file standard output writes to, while bytes are held
  ino_t ino = 0;
  bool exit_hooked = false;
};
Gathered G;

void Write_Out(const char* p, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(STDOUT_FILENO, p + done, size - done);
    if (n > 0) { done += std::size_t(n); continue; }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd w{STDOUT_FILENO, POLLOUT, 0};
      poll(&w, 1, 100);
      continue;
    }
    return;   // the reader has gone (or the disk is full): nothing more reaches it
  }
}

// Whether standard output is a pipe or a file (or any device but a
// terminal), noting which file it is. Asked afresh for each run of gathered
// bytes, so a descriptor 1 that changes between runs is seen.
bool Gathers() {
  struct stat s{};
  if (fstat(STDOUT_FILENO, &s) != 0) return false;
  if (S_ISCHR(s.st_mode) && isatty(STDOUT_FILENO)) return false;
  G.dev = s.st_dev;
  G.ino = s.st_ino;
  return true;
}

}  // namespace

void Stream_Flush() {
  if (G.bytes.empty()) return;
  Write_Out(G.bytes.data(), G.bytes.size());
  G.bytes.clear();
}

void Stream_Out(std::string_view bytes) {
  if (bytes.empty()) return;
  if (G.bytes.empty()) {
    if (!Gathers()) {
      Write_Out(bytes.data(), bytes.size());
      return;
    }
    if (!G.exit_hooked) {
      // Every way out that runs the exit chain writes what is held.
      G.exit_hooked = true;
      std::atexit(Stream_Flush);
    }
    G.since_us = Now_Us();
    if (G.bytes.capacity() < kBlock) G.bytes.reserve(kBlock);
  }
  G.bytes.append(bytes);
  if (G.bytes.size() >= kBlock || Now_Us() - G.since_us >= kTickUs) Stream_Flush();
}

void Stream_Flush_Before(int fd) {
  if (G.bytes.empty()) return;
  struct stat s{};
  if (fd == STDOUT_FILENO || (fstat(fd, &s) == 0 && s.st_dev == G.dev && s.st_ino == G.ino)) Stream_Flush();
}

}  // namespace host
