#include "host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host::signals {

namespace {
volatile sig_atomic_t pending = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t handed_over = 0;
int pipe_fds[2] = {-1, -1};
bool installed = false;

char restore_bytes[256];
std::size_t restore_length = 0;
termios restore_mode{};
volatile sig_atomic_t restore_armed = 0;

struct sigaction old_actions[NSIG];
// Every signal whose default ends the process, except those of a fault in
// the program itself: they end it through its exit chain.
constexpr int kEnding[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE,
                           SIGALRM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                           SIGSTKFLT,
#endif
};
// A fault: nothing of the program can be trusted to run any more, so the
// terminal is put back from what was kept ready and the process dies of it.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS};

// The real-time signals end a process by default too.
template <typename F>
void For_Each_Ending(F f) {
  for (int s : kEnding) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
  f(SIGABRT);
}

void Wake() {
  if (pipe_fds[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], &b, 1);
  }
}

void On_Fatal(int sig) {
  if (restore_armed) {
    restore_armed = 0;
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, restore_bytes, restore_length);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_mode);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void On_Ending(int sig, siginfo_t* info, void*) {
  // abort() from inside the program is a fault; a SIGABRT sent from outside
  // ends it like any other.
  if (sig == SIGABRT && info && info->si_pid == getpid() && (info->si_code == SI_TKILL || info->si_code == SI_USER)) {
    On_Fatal(sig);
    return;
  }
  // While a child has the terminal, a Ctrl-C or Ctrl-\ typed there is the
  // child's; the same signal sent to this process on purpose still ends it.
  if ((sig == SIGINT || sig == SIGQUIT) && handed_over && info && info->si_code == SI_KERNEL) return;
  if (!pending) pending = sig;
  Wake();
}

void On_Resize(int) {
  resized = 1;
  Wake();
}

void Set_Info(int sig, void (*handler)(int, siginfo_t*, void*));

// A stop from the terminal (Ctrl-Z) or `kill -TSTP`: the terminal goes back
// to the shell as it was found, the process stops, and once it is continued
// the program sets its modes again and redraws. A Ctrl-Z stops it as the
// default action would (which the system skips where no shell could start
// it again); a stop asked for on purpose stops it in any case.
void On_Stop(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  if (restore_armed) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, restore_bytes, restore_length);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &restore_mode);
  }
  const bool on_purpose = info && info->si_code == SI_USER;
  signal(sig, SIG_DFL);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
  raise(on_purpose ? SIGSTOP : sig);   // stopped here until SIGCONT
  Set_Info(sig, On_Stop);
  continued = 1;
  Wake();
  errno = saved;
}

// Continued after any stop, also one it could not see coming (SIGSTOP): the
// shell may have changed the terminal's modes meanwhile.
void On_Continue(int) {
  continued = 1;
  Wake();
}

void Set(int sig, void (*handler)(int)) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, &old_actions[sig]);
}

void Set_Info(int sig, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction sa{};
  sa.sa_sigaction = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(sig, &sa, &old_actions[sig]);
}
}  // namespace

namespace {
volatile sig_atomic_t woken = 0;
void On_Woken(int) { woken = 1; }
}  // namespace

bool Wait_For_Foreground(int fd) {
  for (;;) {
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground < 0 || foreground == getpgrp()) return true;
    // The stop the terminal itself would give it, at once: for this process
    // alone, whose parent (a shell, or the interpreter running it) stops
    // with it, and taken whatever the program inherited for SIGTTOU.
    struct sigaction stop{}, cont{}, old_stop{}, old_cont{};
    stop.sa_handler = SIG_DFL;
    cont.sa_handler = On_Woken;
    sigemptyset(&stop.sa_mask);
    sigemptyset(&cont.sa_mask);
    sigaction(SIGTTOU, &stop, &old_stop);
    sigaction(SIGCONT, &cont, &old_cont);
    sigset_t both, before;
    sigemptyset(&both);
    sigaddset(&both, SIGTTOU);
    sigaddset(&both, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &both, &before);
    woken = 0;
    kill(getpid(), SIGTTOU);   // stopped here until continued
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGCONT, &old_cont, nullptr);
    sigaction(SIGTTOU, &old_stop, nullptr);
    if (!woken) return false;   // the system dropped the stop: an orphaned group
  }
}

void Open_Wake() {
  if (pipe_fds[0] >= 0) return;
  if (pipe(pipe_fds) != 0) return;
  for (int fd : pipe_fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void Close_Wake() {
  for (int& fd : pipe_fds) { if (fd >= 0) close(fd); fd = -1; }
}

void Note_Ending(int sig) {
  if (!pending) pending = sig;
  Wake();
}

void Install() {
  if (installed) return;
  pending = 0;
  Open_Wake();
  For_Each_Ending([](int s) { Set_Info(s, On_Ending); });
  for (int s : kFatal) Set(s, On_Fatal);
  Set(SIGWINCH, On_Resize);
  Set_Info(SIGTSTP, On_Stop);
  Set(SIGCONT, On_Continue);
  installed = true;
}

void Uninstall() {
  if (!installed) return;
  For_Each_Ending([](int s) { sigaction(s, &old_actions[s], nullptr); });
  for (int s : kFatal) sigaction(s, &old_actions[s], nullptr);
  sigaction(SIGWINCH, &old_actions[SIGWINCH], nullptr);
  sigaction(SIGTSTP, &old_actions[SIGTSTP], nullptr);
  sigaction(SIGCONT, &old_actions[SIGCONT], nullptr);
  restore_armed = 0;
  Close_Wake();
  installed = false;
  pending = 0;   // acted on by now; without the handlers it is no longer this program's
}

bool Installed() { return installed; }
void Set_Handed_Over(bool on) { handed_over = on; }
int Wake_Fd() { return pipe_fds[0]; }

void Drain_Wake() {
  char buf[64];
  if (pipe_fds[0] >= 0)
    while (read(pipe_fds[0], buf, sizeof buf) > 0) {}
}

int Pending() { return pending; }

bool Take_Resize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool Take_Continued() {
  if (!continued) return false;
  continued = 0;
  return true;
}

void Set_Emergency_Restore(const std::string& bytes, const termios* mode) {
  restore_armed = 0;
  if (!mode) return;
  restore_length = bytes.size() < sizeof restore_bytes ? bytes.size() : sizeof restore_bytes;
  std::memcpy(restore_bytes, bytes.data(), restore_length);
  restore_mode = *mode;
  restore_armed = 1;
}

}  // namespace host::signals
