// The stream screen host: nothing drawn, keys read in raw mode for the length
// of a wait, a typed Ctrl-C between waits taken as the Ctrl-C key.
#include "host/stream_host.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/raw_mode.h"
#include "host/signals.h"
#include "host/stream_out.h"
#include "host/terminal.h"

namespace host {

namespace {
// The signals that end a process by default and may come while a line runs:
// each ends the program through its exit chain.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

volatile sig_atomic_t raw = 0;         // the terminal is in the wait's raw mode
volatile sig_atomic_t break_typed = 0; // a Ctrl-C typed at the terminal, not yet handed over
volatile sig_atomic_t reads_keys = 0;  // standard input is a terminal this host reads keys from
termios found_mode{};                  // the mode the wait found, to put back
struct sigaction old_actions[NSIG];
bool handled[NSIG] = {};
bool open = false;

std::int64_t Now_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void On_Signal(int sig, siginfo_t* info, void*) {
  // The terminal's Ctrl-C (it only makes one outside a wait) is the key,
  // where keys are read from the terminal; a second before the program looked
  // for the first, or one sent on purpose, ends the program. The ending is
  // only noted: the next key wait, drawing or child wait ends the program
  // through its exit chain (its pipe files go), and the wait's destructor
  // puts the terminal's mode back on the way.
  if (sig == SIGINT && reads_keys && info && info->si_code == SI_KERNEL && !break_typed) {
    break_typed = 1;
    return;
  }
  signals::Note_Ending(sig);
}

// The terminal in raw mode for as long as it lives, then as it was found.
class Raw_Wait {
 public:
  Raw_Wait() {
    if (tcgetattr(STDIN_FILENO, &found_mode) != 0) return;
    const termios t = Raw_Mode_Of(found_mode, true);
    raw = 1;
    ok_ = tcsetattr(STDIN_FILENO, TCSADRAIN, &t) == 0;
  }
  ~Raw_Wait() {
    if (!raw) return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &found_mode);
    raw = 0;
  }
  bool Ok() const { return ok_; }
  Raw_Wait(const Raw_Wait&) = delete;
  Raw_Wait& operator=(const Raw_Wait&) = delete;

 private:
  bool ok_ = false;
};

class Stream_Keys final : public Screen_Host {
 public:
  void Present(const Screen_Image&) override {}

  bool Wait_Input(int ms, std::vector<Input_Event>& events) override {
    const std::size_t before = events.size();
    Take_Break(events);
    // A look between batch lines leaves the terminal alone: what is typed
    // meanwhile waits in the terminal for the next wait.
    if (events.size() > before || ms == 0) return events.size() > before;
    // A prompt shows before the wait for its key.
    Stream_Flush();

    const Raw_Wait wait;
    if (!wait.Ok()) {
      Gone(events);
      return true;
    }
    const std::int64_t deadline = ms < 0 ? -1 : Now_Ms() + ms;
    std::vector<Input_Event> decoded;
    for (;;) {
      const std::int64_t now = Now_Ms();
      int timeout = deadline < 0 ? -1 : int(deadline > now ? deadline - now : 0);
      const int esc = decoder_.Pending_Ms(now);
      if (esc >= 0 && (timeout < 0 || esc < timeout)) timeout = esc;
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::Wake_Fd(), POLLIN, 0}};
      const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
      if (n > 0 && (fds[1].revents & POLLIN)) signals::Drain_Wake();
      if (signals::Pending()) break;   // the caller ends the program
      const pollfd& p = fds[0];
      if (n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        // A byte at a time: keys typed ahead of the one this wait takes stay
        // in the terminal for the next wait, or for the program run next.
        char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got > 0) {
          decoder_.Feed(std::string_view(&byte, 1), Now_Ms(), decoded);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          Gone(events);
          return true;
        }
      }
      decoder_.Timeout(Now_Ms(), decoded);
      events.insert(events.end(), decoded.begin(), decoded.end());
      decoded.clear();
      Take_Break(events);
      if (events.size() > before) break;
      if (deadline >= 0 && Now_Ms() >= deadline && decoder_.Pending_Ms(Now_Ms()) < 0) break;
    }
    return events.size() > before;
  }

  // The terminal is already the child's as it was found: nothing to hand over.
  void Hand_Over(const Screen_Image&) override {}
  void Take_Back(int& row, int& column) override { row = column = -1; }

  void Console_Through(const Console_Step& step) override {
    if (step.kind == Console_Step::Text) Stream_Write(step.text);
  }

  // The console's BEL reaches the terminal with the text around it.
  void Ring_Bell() override {}

 private:
  static void Take_Break(std::vector<Input_Event>& events) {
    if (!break_typed) return;
    break_typed = 0;
    events.push_back({Input_Event::Key, Key_Word_For_Char(3)});
  }

  // The terminal has gone (hung up): the program ends as on SIGHUP; where
  // that is ignored, every wait gets Ctrl-Break, which ends it all the same.
  static void Gone(std::vector<Input_Event>& events) {
    raise(SIGHUP);
    events.push_back({Input_Event::Key, 0x0000});
  }

  Key_Decoder decoder_;
};
Stream_Keys the_host;
}  // namespace

Screen_Host* Stream_Keys_Open() {
  if (!open) {
    signals::Open_Wake();
    for (int sig : kEnding) {
      struct sigaction now{};
      handled[sig] = false;
      // A signal the program was started ignoring (a background job's
      // Ctrl-C, nohup's hang-up) stays ignored.
      if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
      struct sigaction sa{};
      sa.sa_sigaction = On_Signal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART | SA_SIGINFO;
      handled[sig] = sigaction(sig, &sa, &old_actions[sig]) == 0;
    }
    break_typed = 0;
    reads_keys = isatty(STDIN_FILENO);
    open = true;
  }
  return reads_keys ? &the_host : nullptr;
}

void Stream_Keys_Close() {
  if (!open) return;
  for (int sig : kEnding)
    if (handled[sig]) sigaction(sig, &old_actions[sig], nullptr);
  signals::Close_Wake();
  reads_keys = 0;
  open = false;
}

}  // namespace host
