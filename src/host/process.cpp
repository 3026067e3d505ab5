#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/signals.h"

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
// The processes below `root`: an interactive shell the child started puts
// itself and each of its jobs in a group of their own, out of reach of the
// child's group, so ending a run walks the tree as well.
void Add_Descendants(pid_t root, std::vector<pid_t>& out) {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t p = pid_t(std::atoi(e->d_name));
      if (p <= 0) continue;
      char path[64], buf[512];
      std::snprintf(path, sizeof path, "/proc/%d/stat", int(p));
      FILE* f = std::fopen(path, "r");
      if (!f) continue;
      const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      buf[n] = 0;
      const char* close_paren = std::strrchr(buf, ')');
      char state = 0;
      int ppid = 0;
      if (close_paren && std::sscanf(close_paren + 1, " %c %d", &state, &ppid) == 2)
        children[pid_t(ppid)].push_back(p);
    }
    closedir(d);
  }
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (pid_t c : children[p]) {
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
      todo.push_back(c);
    }
  }
}

void Signal_All(const std::vector<pid_t>& pids, int sig) {
  for (pid_t p : pids) kill(p, sig);
}
}  // namespace

Spawn_Result Spawn_And_Wait(const std::string& path, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const std::vector<int>& inherit, int (*pending_signal)(),
                            const int* standard) {
  Spawn_Result res;
  std::vector<char*> cargv = C_Strings(argv), cenv = C_Strings(env);
  // The child reports a refused exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) { res.error = errno; return res; }

  // A program that holds the terminal runs its child as a job of its own,
  // in the terminal's foreground: Ctrl-C typed there reaches the child's
  // group alone, and ending the program can end the whole group (the
  // interpreter and whatever it started), so nothing of the run is left
  // drawing on the terminal after it. An interpreter without the terminal
  // keeps its children in its own group, as a shell running a script does.
  const bool own_group = signals::Installed();
  const bool foreground = own_group && isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();

  struct sigaction ignore{}, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // With its handler in place, the program tells a typed Ctrl-C from a sent SIGINT.
  if (!own_group) sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);

  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (own_group) {
      setpgid(0, 0);
      if (foreground) tcsetpgrp(STDIN_FILENO, getpid());   // SIGTTOU is still blocked here
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTTOU, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : inherit) {
      int fl = fcntl(fd, F_GETFD);
      if (fl >= 0) fcntl(fd, F_SETFD, fl & ~FD_CLOEXEC);
    }
    for (int i = 0; standard && i < 3; ++i) {
      int fd = standard[i] == kNullDevice ? open("/dev/null", O_RDWR) : standard[i];
      if (fd >= 0 && fd != i) dup2(fd, i);
      if (standard[i] == kNullDevice && fd > 2) close(fd);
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
  if (pid > 0 && own_group) {
    setpgid(pid, pid);   // both sides set it, so neither waits on the other
    if (foreground) tcsetpgrp(STDIN_FILENO, pid);
  }
  // The signal the group is sent: the child's whole group where it has one.
  const pid_t target = own_group ? -pid : pid;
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
    std::vector<pid_t> tree;   // what the child had started when the run was ended
    int waited = 0;
    for (;;) {
      pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
      if (r == pid && WIFSTOPPED(status)) {
        // Ctrl-Z stopped the run's group, which holds the terminal: nobody
        // would ever start it again, so it goes on (a run cannot be suspended).
        kill(own_group ? -pid : pid, SIGCONT);
        continue;
      }
      if (r == pid || (r < 0 && errno != EINTR)) break;
      int sig = pending_signal ? pending_signal() : 0;
      if (sig && !res.signal) {
        res.signal = sig;
        if (own_group) Add_Descendants(pid, tree);
        // A hang-up goes on as a hang-up (a shell passes it to its own jobs).
        const int pass = sig == SIGHUP ? SIGHUP : SIGTERM;
        kill(target, pass);
        Signal_All(tree, pass);
      }
      if (res.signal && ++waited > 200) {   // two seconds to go quietly
        kill(target, SIGKILL);
        Signal_All(tree, SIGKILL);
      }
      Sleep_Ms(10);
    }
    if (WIFEXITED(status)) res.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) res.exit_code = 128 + WTERMSIG(status);
    if (res.signal && own_group) {
      // What the child started gets the rest of the two seconds to put the
      // terminal back, as the child had; then whatever is left goes.
      auto alive = [&] {
        if (kill(-pid, 0) == 0) return true;
        for (pid_t p : tree)
          if (kill(p, 0) == 0) return true;
        return false;
      };
      while (alive() && ++waited <= 200) Sleep_Ms(10);
      kill(-pid, SIGKILL);
      Signal_All(tree, SIGKILL);
    }
    if (foreground) tcsetpgrp(STDIN_FILENO, getpgrp());
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!own_group) sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return res;
}

}  // namespace host
