// The real terminal: raw mode and the alternate screen, kept as found and put
// back on every way out; the presenter's frames; key and mouse input into the
// BIOS keyboard; the hand-over to a child around EXEC.
#include "host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/kd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "host/cp437.h"
#include "host/input.h"
#include "host/presenter.h"
#include "host/signals.h"
#include "host/terminal_internal.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot_parts.h"

// Last: terminfo's header defines macros with everyday names (columns, lines).
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace host {

namespace {
constexpr int kFrameIntervalMs = 40;   // long work reaches the screen 25 times a second

enum class Mode { Closed, Full, Handed_Over, Through };

struct Terminal_State {
  Mode mode = Mode::Closed;
  termios saved{};
  bool have_saved = false;
  Presenter presenter;
  Key_Decoder decoder;
  int rows = 0, cols = 0;
  bool too_small_shown = false;
  bool kitty = false;
  bool leds = false;         // the Linux console tells the lock keys
  int last_leds = -1;
  std::string enter_alt = "\x1b[?1049h", leave_alt = "\x1b[?1049l";
  std::int64_t last_present_ms = 0;
  std::uint8_t shadow[kScreenRows * kScreenColumns * 2]{};   // the screen as the child's output left it
  std::string out;
};
Terminal_State T;

std::int64_t Now_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Write_All(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n > 0) { done += std::size_t(n); continue; }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return;   // the terminal has gone: nothing more to show it
  }
}

std::string Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

void Read_Size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    T.rows = ws.ws_row;
    T.cols = ws.ws_col;
  } else {
    T.rows = 25;
    T.cols = 80;
  }
}

std::string Leave_Sequence() {
  std::string s = "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  if (T.kitty) s += "\x1b[<u";
  s += T.leave_alt;
  s += "\x1b[0 q\x1b[?25h";   // after the switch: the main screen's own cursor state
  return s;
}

std::string Enter_Sequence() {
  std::string s = T.enter_alt;
  s += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
  if (T.kitty) s += "\x1b[>13u";
  return s;
}

termios Raw_Mode(bool output_processing) {
  termios t = T.saved;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  if (!output_processing) t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void Enter_Full() {
  const termios raw = Raw_Mode(false);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  Write_All(Enter_Sequence());
  T.mode = Mode::Full;
  T.presenter.Invalidate();
  T.too_small_shown = false;
  signals::Set_Emergency_Restore(Leave_Sequence(), &T.saved);
}

void Load_Key_Sequences() {
  static const struct { const char* cap; std::uint16_t word; } kKeys[] = {
      {"kf1", 0x3B00}, {"kf2", 0x3C00}, {"kf3", 0x3D00}, {"kf4", 0x3E00}, {"kf5", 0x3F00},
      {"kf6", 0x4000}, {"kf7", 0x4100}, {"kf8", 0x4200}, {"kf9", 0x4300}, {"kf10", 0x4400},
      {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00},
      {"khome", 0x4700}, {"kend", 0x4F00}, {"kpp", 0x4900}, {"knp", 0x5100},
      {"kich1", 0x5200}, {"kdch1", 0x5300}, {"kcbt", 0x0F00}};
  for (const auto& k : kKeys) {
    std::string s = Cap(k.cap);
    // Application-mode forms (ESC O x) of the cursor keys are decoded anyway.
    if (!s.empty()) T.decoder.Add_Sequence(s, k.word);
  }
}

Colour_Depth Choose_Depth() {
  const char* ct = std::getenv("COLORTERM");
  if (ct && (std::strstr(ct, "truecolor") || std::strstr(ct, "24bit"))) return Colour_Depth::True_Colour;
  const int colours = tigetnum(const_cast<char*>("colors"));
  if (colours >= 256) return Colour_Depth::Colours_256;
  if (colours >= 16) return Colour_Depth::Colours_16;
  return Colour_Depth::Colours_8;
}

Cursor_Control Choose_Cursor_Control() {
  const char* term = std::getenv("TERM");
  const std::string t = term ? term : "";
  if (t.rfind("linux", 0) == 0) return Cursor_Control::Linux_Console;
  if (!Cap("Ss").empty()) return Cursor_Control::Decscusr;
  for (const char* k : {"xterm", "tmux", "kitty", "alacritty", "foot", "rxvt", "vte", "wezterm"})
    if (t.find(k) != std::string::npos) return Cursor_Control::Decscusr;
  return Cursor_Control::None;
}

void Read_Leds() {
#ifdef KDGETLED
  if (!T.leds) return;
  char leds = 0;
  if (ioctl(STDIN_FILENO, KDGETLED, &leds) != 0) { T.leds = false; return; }
  if (leds != T.last_leds) {
    T.last_leds = leds;
    bios::hw::Set_Locks(leds & LED_CAP, leds & LED_NUM);
  }
#endif
}

void Show_Too_Small() {
  if (T.too_small_shown) return;
  char line[160];
  std::snprintf(line, sizeof line,
                "\x1b[0m\x1b[?25l\x1b[H\x1b[2JThis screen needs a terminal of at least 80 x 25;"
                "\r\nthis one is %d x %d. Make it larger to go on.",
                T.cols, T.rows);
  Write_All(line);
  T.too_small_shown = true;
  T.presenter.Invalidate();
}

void Handle_Resize() {
  if (!signals::Take_Resize()) return;
  Read_Size();
  T.too_small_shown = false;
  T.presenter.Invalidate();
  if (T.mode == Mode::Full) Present();
}

bool Too_Small() { return T.rows < kScreenRows || T.cols < kScreenColumns; }

void Deliver(const std::vector<Input_Event>& events, bool& came) {
  // Keys typed at the notice of a too-small terminal would act on a screen
  // the user cannot see (Esc alone may end the program): they are dropped.
  const bool blind = T.mode == Mode::Full && Too_Small();
  for (const Input_Event& e : events) {
    if (blind && e.kind != Input_Event::Locks) {
      Write_All("\a");
      continue;
    }
    switch (e.kind) {
      case Input_Event::Key: bios::hw::Put_Key(e.value); came = true; break;
      case Input_Event::Mouse: bios::hw::Put_Mouse(std::uint8_t(e.value)); came = true; break;
      case Input_Event::Locks: if (!T.leds) bios::hw::Set_Locks(e.value & 1, e.value & 2); break;
    }
  }
}

bool Video_Matches_Shadow() {
  const std::size_t n = std::size_t(bios::hw::Columns()) * kScreenRows * 2;
  return std::memcmp(bios::hw::Text_Memory(), T.shadow, n) == 0;
}

void Take_Shadow() {
  const std::size_t n = std::size_t(bios::hw::Columns()) * kScreenRows * 2;
  std::memcpy(T.shadow, bios::hw::Text_Memory(), n);
}

void On_Terminate() {
  Terminal_Close();
  std::abort();
}
std::terminate_handler previous_terminate = nullptr;
}  // namespace

bool Terminal_Open(std::string& error) {
  if (T.mode != Mode::Closed) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "This program needs a terminal: standard input and output must not be redirected.";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &T.saved) != 0) {
    error = "The terminal's settings cannot be read.";
    return false;
  }
  T.have_saved = true;
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    if (std::string s = Cap("smcup"); !s.empty()) T.enter_alt = s;
    if (std::string s = Cap("rmcup"); !s.empty()) T.leave_alt = s;
    Load_Key_Sequences();
  }
  T.presenter.Configure(Choose_Depth(), Choose_Cursor_Control());
  // Every capability we use has been copied out: give the terminfo entry
  // back rather than hold it (and have leak checkers report it) to the end.
  if (cur_term != nullptr) del_curterm(cur_term);
#ifdef KDGETLED
  char leds = 0;
  T.leds = ioctl(STDIN_FILENO, KDGETLED, &leds) == 0;
#endif
  Read_Size();
  signals::Install();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(Terminal_Close);
    previous_terminate = std::set_terminate(On_Terminate);
  }
  Enter_Full();
  // Ask whether the terminal speaks the kitty keyboard protocol; the answer
  // (if any) arrives with the input and switches it on.
  if (!T.leds) Write_All("\x1b[?u");
  Read_Leds();
  return true;
}

void Terminal_Close() {
  if (T.mode == Mode::Closed) return;
  if (T.mode == Mode::Full) Write_All(Leave_Sequence());
  else if (T.mode == Mode::Through) Write_All("\x1b[0m\x1b[?25h");
  if (T.have_saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &T.saved);
  signals::Set_Emergency_Restore({}, nullptr);
  signals::Uninstall();
  T.mode = Mode::Closed;
  T.kitty = false;
}

void Present() {
  if (T.mode == Mode::Handed_Over || T.mode == Mode::Closed) return;
  if (T.mode == Mode::Through) {
    // The child's output stays on the screen until something draws.
    if (Video_Matches_Shadow()) return;
    Write_All("\x1b[0m\r\n");
    Enter_Full();
  }
  T.last_present_ms = Now_Ms();
  if (Too_Small()) {
    Show_Too_Small();
    return;
  }
  static Screen_Image image;
  Capture_Screen(image);
  T.out.clear();
  T.presenter.Render(image, T.out);
  if (!T.out.empty()) Write_All(T.out);
}

void Present_If_Due() {
  if (T.mode != Mode::Full) return;
  if (Now_Ms() - T.last_present_ms >= kFrameIntervalMs) Present();
}

bool Wait_Input(int ms) {
  if (T.mode == Mode::Closed || T.mode == Mode::Handed_Over) return false;
  const std::int64_t deadline = ms < 0 ? -1 : Now_Ms() + ms;
  bool came = false;
  std::vector<Input_Event> events;
  for (;;) {
    Read_Leds();
    Handle_Resize();
    if (signals::Pending()) return came;
    const std::int64_t now = Now_Ms();
    int timeout = deadline < 0 ? -1 : int(deadline > now ? deadline - now : 0);
    const int esc = T.decoder.Pending_Ms(now);
    if (esc >= 0 && (timeout < 0 || esc < timeout)) timeout = esc;
    // The Linux console's LEDs cannot wake a poll: look again now and then.
    if (T.leds && (timeout < 0 || timeout > 250)) timeout = 250;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::Wake_Fd(), POLLIN, 0}};
    const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    if (n > 0 && (fds[1].revents & POLLIN)) signals::Drain_Wake();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got > 0) {
        T.decoder.Feed(std::string_view(buf, std::size_t(got)), Now_Ms(), events);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone (hang-up): end as on SIGHUP.
        raise(SIGHUP);
      }
    }
    T.decoder.Timeout(Now_Ms(), events);
    if (T.decoder.Kitty_Reply_Seen() && !T.kitty && T.mode == Mode::Full) {
      T.kitty = true;
      T.decoder.Set_Kitty(true);
      Write_All("\x1b[>13u");
      signals::Set_Emergency_Restore(Leave_Sequence(), &T.saved);
    }
    Deliver(events, came);
    events.clear();
    if (came) return true;
    if (deadline >= 0 && Now_Ms() >= deadline && T.decoder.Pending_Ms(Now_Ms()) < 0) return false;
  }
}

void Hand_Over() {
  if (T.mode == Mode::Closed) return;
  if (T.mode == Mode::Full) Write_All(Leave_Sequence());
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &T.saved);
  signals::Set_Emergency_Restore({}, nullptr);
  signals::Set_Handed_Over(true);
  T.mode = Mode::Handed_Over;
}

void Take_Back() {
  if (T.mode != Mode::Handed_Over) return;
  signals::Set_Handed_Over(false);
  // Keys one at a time, output still as a plain terminal writes it, so that
  // console text lands under the child's output.
  const termios keys = Raw_Mode(true);
  tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  signals::Set_Emergency_Restore("\x1b[0m\x1b[?25h", &T.saved);
  Take_Shadow();
  T.presenter.Invalidate();
  T.mode = Mode::Through;
}

bool Console_Through_Begin() {
  if (T.mode != Mode::Through) return false;
  if (Video_Matches_Shadow()) return true;
  Write_All("\x1b[0m\r\n");
  Enter_Full();
  return false;
}

void Console_Through_End(std::string_view text) {
  std::string s;
  for (unsigned char ch : text) {
    if (ch == '\r' || ch == '\n' || ch == 8 || ch == 7) s += char(ch);
    else s += Cp437_Utf8(ch);
  }
  Write_All(s);
  Take_Shadow();
}

void Stream_Write(std::string_view text) {
  std::string s;
  for (unsigned char ch : text) {
    if (ch == '\r' || ch == '\n' || ch == 8 || ch == 7 || ch == '\t') s += char(ch);
    else s += Cp437_Utf8(ch);
  }
  Write_All(s);
}

void Ring_Bell() {
  if (T.mode == Mode::Full || T.mode == Mode::Through) Write_All("\a");
}

int Pending_Signal() { return signals::Pending(); }

}  // namespace host

namespace machine::parts {

void Init_Terminal(Presentation how) {
  if (how != Presentation::Terminal) return;
  std::string error;
  if (!host::Terminal_Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
}

void Shut_Terminal() { host::Terminal_Close(); }

}  // namespace machine::parts
