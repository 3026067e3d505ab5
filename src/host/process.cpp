#include "host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {
std::vector<char*> C_Strings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

void Sleep_Ms(int ms) {
  timespec ts{0, long(ms) * 1000000L};
  nanosleep(&ts, nullptr);
}
}  // namespace

Spawn_Result Spawn_And_Wait(const std::string& path, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const std::vector<int>& inherit, int (*pending_signal)()) {
  Spawn_Result res;
  std::vector<char*> cargv = C_Strings(argv), cenv = C_Strings(env);
  // The child reports a refused exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) { res.error = errno; return res; }

  struct sigaction ignore{}, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : inherit) {
      int fl = fcntl(fd, F_GETFD);
      if (fl >= 0) fcntl(fd, F_SETFD, fl & ~FD_CLOEXEC);
    }
    int e = 0;
    if (chdir(cwd.c_str()) != 0) e = errno;
    if (!e) {
      execve(path.c_str(), cargv.data(), cenv.data());
      e = errno;
    }
    ssize_t w = write(report[1], &e, sizeof e);
    (void)w;
    _exit(127);
  }
  close(report[1]);
  if (pid < 0) {
    res.error = errno;
    close(report[0]);
  } else {
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e); while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == sizeof e) res.error = e;
    int status = 0;
    for (int waited = 0;;) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      int sig = pending_signal ? pending_signal() : 0;
      if (sig && !res.signal) {
        res.signal = sig;
        kill(pid, SIGTERM);
        waited = 0;
      }
      if (res.signal && ++waited > 200) kill(pid, SIGKILL);  // two seconds to go quietly
      Sleep_Ms(10);
    }
    if (WIFEXITED(status)) res.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) res.exit_code = 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return res;
}

}  // namespace host
