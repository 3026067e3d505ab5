#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "host/child_run.h"
#include "host/notes.h"
#include "host/signals.h"
#include "host/stream_out.h"

namespace host {

namespace {
std::vector<char*> C_Strings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

bool last_child_noted = false;

void Sleep_Ms(int ms) {
  timespec ts{0, long(ms) * 1000000L};
  nanosleep(&ts, nullptr);
}

std::int64_t Now_Ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The wait for a child sleeps until something happens: SIGCHLD (the child
// ended or stopped) writes a byte into this pipe, a signal that ends the
// program writes one into the signals' own, and poll wakes on either. No
// byte is lost between a look at the child and the sleep, so nothing is
// missed and nothing polls.
int child_pipe[2] = {-1, -1};

void On_Child(int) {
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] ssize_t n = write(child_pipe[1], &b, 1);
  errno = saved;
}

void Drain(int fd) {
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {}
}

// A program that dies of a signal leaves the terminal as it had it (raw,
// mouse reports or bracketed paste on, the keypad in application mode, the
// cursor hidden, another screen): put it back in the mode the child was
// given and switch those off, as its own exit would have. (Each switch is
// harmless when it was not on.) A program killed outright (SIGKILL) had no
// chance to leave a full screen it held, which it entered saving the
// cursor: leaving it restores the cursor too, so the shell's prompt comes
// back where it was. After any other signal the screen is only switched
// back: a plain program dying of the default action never saved a cursor,
// and restoring one would move the prompt up over its output.
void Reset_After_Killed_Child(const termios& mode, int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  std::string off =
      "\x1b[0m\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[?1015l\x1b[?1005l\x1b[?2004l\x1b[?1l\x1b>";
  off += sig == SIGKILL ? "\x1b[?1049l" : "\x1b[?1047l";
  off += "\x1b[?25h";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, off.data(), off.size());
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

// Whether `p` still runs: a process that has ended but that nobody has
// reaped yet (an orphan waiting on a system that reaps late) holds nothing.
bool Running(pid_t p) {
  if (kill(p, 0) != 0) return false;
  char path[64], buf[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(p));
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* close_paren = std::strrchr(buf, ')');
  char state = 0;
  return !(close_paren && std::sscanf(close_paren + 1, " %c", &state) == 1 && (state == 'Z' || state == 'X'));
}

void Signal_All(const std::vector<pid_t>& pids, int sig) {
  for (pid_t p : pids) kill(p, sig);
}
}  // namespace

// ---- A run in its parts ----

Child_Run::Child_Run() {
  sigemptyset(&mask_before);
  if (pipe2(child_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa{};
  sa.sa_handler = On_Child;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;   // stops too: a stopped run is sent on at once
  watching = sigaction(SIGCHLD, &sa, &old_child) == 0;
}

Child_Run::~Child_Run() {
  if (watching) sigaction(SIGCHLD, &old_child, nullptr);
  for (int& fd : child_pipe) { if (fd >= 0) close(fd); fd = -1; }
  if (note_fd >= 0) close(note_fd);
}

void Child_Run::Sleep(int ms) const {
  if (!watching) { Sleep_Ms(10); return; }   // no SIGCHLD to wake on: look again soon
  pollfd fds[2] = {{child_pipe[0], POLLIN, 0}, {signals::Wake_Fd(), POLLIN, 0}};
  if (poll(fds, fds[1].fd >= 0 ? 2 : 1, ms) > 0) {
    if (fds[0].revents & POLLIN) Drain(child_pipe[0]);
    if (fds[1].revents & POLLIN) signals::Drain_Wake();
  }
}

int Start_Child(Child_Run& run, const std::string& path, const std::vector<std::string>& argv,
                const std::vector<std::string>& env, const std::string& cwd, const std::vector<int>& inherit,
                const int* standard) {
  std::vector<char*> cargv = C_Strings(argv), cenv = C_Strings(env);
  std::string note_variable;
  // The child reports a refused exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;

  // A program that holds the terminal runs its child as a job of its own,
  // in the terminal's foreground: Ctrl-C typed there reaches the child's
  // group alone, and ending the program can end the whole group (the
  // interpreter and whatever it started), so nothing of the run is left
  // drawing on the terminal after it. An interpreter without the terminal
  // keeps its children in its own group, as a shell running a script does.
  run.own_group = signals::Installed();
  run.foreground = run.own_group && isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
  // The child of a program that holds the terminal gets a note pipe, so a
  // message its machine ends a DOS program with can be read before the
  // screen is drawn over it.
  int note[2] = {-1, -1};
  // Both ends never wait: one byte in it is all the note says.
  if (run.own_group && pipe2(note, O_CLOEXEC | O_NONBLOCK) == 0) {
    cenv.pop_back();   // the terminating null
    note_variable = std::string(notes::kVariable) + "=" + std::to_string(note[1]);
    cenv.push_back(note_variable.data());
    cenv.push_back(nullptr);
  }

  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // With its handlers in place, the program tells a typed Ctrl-C (or the
  // quit key) from a signal sent to it.
  if (!run.own_group) {
    sigaction(SIGINT, &ignore, &run.old_int);
    sigaction(SIGQUIT, &ignore, &run.old_quit);
  }
  // The terminal's mode as the child gets it, to put back if it dies of a signal.
  run.have_mode = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetattr(STDIN_FILENO, &run.child_mode) == 0;
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &run.mask_before);
  run.masked = true;
  // The wait wakes on SIGCHLD: it must not stay blocked, whatever mask this
  // process was started with.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_UNBLOCK, &child, nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (run.own_group) {
      setpgid(0, 0);
      if (run.foreground) tcsetpgrp(STDIN_FILENO, getpid());   // SIGTTOU is still blocked here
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
    if (note[1] >= 0) fcntl(note[1], F_SETFD, 0);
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
  if (note[1] >= 0) close(note[1]);
  run.note_fd = note[0];
  if (pid < 0) {
    const int e = errno;
    close(report[0]);
    return e;
  }
  run.pid = pid;
  int e = 0;
  ssize_t n;
  do n = read(report[0], &e, sizeof e); while (n < 0 && errno == EINTR);
  close(report[0]);
  return n == sizeof e ? e : 0;
}

void Hand_Terminal_To(const Child_Run& run) {
  if (run.pid <= 0 || !run.own_group) return;
  setpgid(run.pid, run.pid);   // both sides set it, so neither waits on the other
  if (run.foreground) tcsetpgrp(STDIN_FILENO, run.pid);
}

void Wait_For_Child(Child_Run& run, int (*pending_signal)(), Spawn_Result& res) {
  if (run.pid <= 0) return;
  const pid_t pid = run.pid;
  // The signal the run is sent: the child's whole group where it has one.
  const pid_t target = run.own_group ? -pid : pid;
  constexpr int kGraceMs = 2000;   // for the run to go quietly once it is ended
  bool killed = false;
  for (;;) {
    const pid_t r = waitpid(pid, &run.status, WNOHANG | WUNTRACED);
    if (r == pid && WIFSTOPPED(run.status)) {
      if (run.own_group) {
        // Ctrl-Z stopped the run's group, which holds the terminal: nobody
        // would ever start it again, so it goes on (a run cannot be suspended).
        kill(target, SIGCONT);
        continue;
      }
      // The child is part of this program's job (the user stopped it, or the
      // terminal did, as it wrote from the background): the job stops with
      // it, as a job-control shell's job does, and what continues this
      // program continues the child too.
      kill(0, SIGSTOP);
      kill(pid, SIGCONT);
      continue;
    }
    if (r == pid || (r < 0 && errno != EINTR)) break;
    const int sig = pending_signal ? pending_signal() : 0;
    if (sig && !res.signal) {
      res.signal = sig;
      run.ended_at = Now_Ms();
      // What the child started goes too: it may hold the files of the run
      // (a host shell's command writing a pipe file) after the child ended.
      Add_Descendants(pid, run.tree);
      // A hang-up goes on as a hang-up (a shell passes it to its own jobs).
      const int pass = sig == SIGHUP ? SIGHUP : SIGTERM;
      kill(target, pass);
      Signal_All(run.tree, pass);
    }
    int sleep_ms = -1;
    if (res.signal && !killed) {
      const std::int64_t left = run.ended_at + kGraceMs - Now_Ms();
      if (left <= 0) {
        kill(target, SIGKILL);
        Signal_All(run.tree, SIGKILL);
        killed = true;
      } else {
        sleep_ms = int(left);
      }
    }
    run.Sleep(sleep_ms);
  }
  if (WIFEXITED(run.status)) res.exit_code = WEXITSTATUS(run.status);
  else if (WIFSIGNALED(run.status)) res.exit_code = 128 + WTERMSIG(run.status);
  if (res.signal) {
    // What the child started gets the rest of the two seconds to put the
    // terminal back and let go of its files, as the child had; then whatever
    // is left goes. These are not this program's children, so nothing wakes
    // the wait: it looks.
    auto alive = [&] {
      if (run.own_group && kill(-pid, 0) == 0) return true;
      for (pid_t p : run.tree)
        if (Running(p)) return true;
      return false;
    };
    while (alive() && Now_Ms() - run.ended_at < kGraceMs) Sleep_Ms(10);
    if (run.own_group) kill(-pid, SIGKILL);
    Signal_All(run.tree, SIGKILL);
  }
}

void End_Run(Child_Run& run, const Spawn_Result& res) {
  last_child_noted = false;
  if (run.note_fd >= 0) {
    char b;
    last_child_noted = read(run.note_fd, &b, 1) == 1;
    close(run.note_fd);
    run.note_fd = -1;
  }
  if (run.pid > 0) {
    if (run.foreground) tcsetpgrp(STDIN_FILENO, getpgrp());
    if (WIFSIGNALED(run.status) && run.have_mode && !res.signal)
      Reset_After_Killed_Child(run.child_mode, WTERMSIG(run.status));
  }
  if (run.masked) {
    // A SIGTTOU the terminal sent the whole job while the child wrote from
    // the background was the child's: the job stopped for it already, and
    // kept for this program it would stop it again as the mask opens.
    sigset_t waiting;
    if (sigpending(&waiting) == 0 && sigismember(&waiting, SIGTTOU) && !sigismember(&run.mask_before, SIGTTOU)) {
      struct sigaction ignore{}, before{};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGTTOU, &ignore, &before);   // a signal set to be ignored is dropped
      sigaction(SIGTTOU, &before, nullptr);
    }
    sigprocmask(SIG_SETMASK, &run.mask_before, nullptr);
  }
  run.masked = false;
  if (!run.own_group) {
    sigaction(SIGINT, &run.old_int, nullptr);
    sigaction(SIGQUIT, &run.old_quit, nullptr);
  }
}

Spawn_Result Spawn_And_Wait(const std::string& path, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const std::vector<int>& inherit, int (*pending_signal)(),
                            const int* standard) {
  Spawn_Result res;
  Child_Run run;
  // The child writes to the same standard output: what this process
  // gathered for it goes first.
  Stream_Flush();
  res.error = Start_Child(run, path, argv, env, cwd, inherit, standard);
  Hand_Terminal_To(run);
  Wait_For_Child(run, pending_signal, res);
  End_Run(run, res);
  return res;
}

std::string Own_Folder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, std::size_t(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
}

bool Last_Child_Noted() { return last_child_noted; }

bool Is_Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string Find_On_Path(const std::string& name, std::string_view search) {
  for (std::size_t at = 0; at <= search.size();) {
    std::size_t end = search.find(':', at);
    if (end == std::string_view::npos) end = search.size();
    const std::string folder = end > at ? std::string(search.substr(at, end - at)) : ".";
    const std::string candidate = folder + "/" + name;
    if (Is_Executable(candidate)) return candidate;
    at = end + 1;
  }
  return "";
}

bool Standard_Streams_On_Terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

}  // namespace host
