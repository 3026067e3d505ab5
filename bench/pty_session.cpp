#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

double Ms_Since(Bench_Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Bench_Clock::now() - t0).count();
}

bool Pty_Session::Start(const std::string& exe, const std::string& dir, const std::vector<std::string>& env) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      if (eq == std::string::npos) unsetenv(e.c_str());
      else setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    execl(exe.c_str(), "TOLVANE.EXE", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master_, F_SETFL, O_NONBLOCK);
  return true;
}

bool Pty_Session::Read(int ms, std::string& out) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char buf[65536];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EAGAIN)) closed_ = true;
  if (n <= 0) return false;
  // A terminal answers where its cursor is at once; one that never answers
  // costs the program a wait on its first run of a child.
  if (std::string_view(buf, std::size_t(n)).find("\x1b[6n") != std::string_view::npos) Type("\x1b[1;1R");
  out.append(buf, std::size_t(n));
  return true;
}

void Pty_Session::Type(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != ssize_t(keys.size())) std::perror("write");
}

int Pty_Session::End(const std::function<void(std::string_view)>& take) {
  Type("\x1b");
  int status = 0;
  std::string chunk;
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    // Once the program has closed its terminal, reads end at once: give its
    // exit the time a read would have waited.
    if (closed_) {
      poll(nullptr, 0, 50);
      continue;
    }
    chunk.clear();
    if (Read(50, chunk) && take) take(chunk);
  }
  bool exited = waitpid(pid_, &status, WNOHANG) != 0;
  if (!exited) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  close(master_);
  return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
