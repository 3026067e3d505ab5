// The real terminal: raw mode and the alternate screen, kept as found and put
// back on every way out; the presenter's frames; key and mouse input as
// events for the machine; the hand-over of the screen to a child.
#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>
#include <cwchar>

#include "host/cp437.h"
#include "host/glyphs.h"
#include "host/graphics_output.h"
#include "host/input.h"
#include "host/presenter.h"
#include "host/raw_mode.h"
#include "host/signals.h"
#include "host/stream_out.h"
#include "host/view.h"

// Last: terminfo's header defines macros with everyday names (columns, lines).
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace host {

namespace {
// Full: the alternate screen in raw mode, drawn by the presenter.
// Handed_Over: a child runs on the normal screen in the terminal's own mode.
// Through: the child has ended and its screen stays until the next frame;
// keys are read one at a time, console steps go straight through.
enum class Mode { Closed, Full, Handed_Over, Through };

struct Terminal_State {
  Mode mode = Mode::Closed;
  termios saved{};
  bool have_saved = false;
  Presenter presenter;
  Key_Decoder decoder;
  std::vector<Input_Event> queued;   // decoded while looking for something else
  int rows = 0, cols = 0;
  bool too_small_shown = false;
  int view_top = 0;          // the first of the 25 rows the terminal shows
  bool kitty = false;
  bool leds = false;         // the Linux console tells the lock keys
  int last_leds = -1;
  std::string enter_alt = "\x1b[?1049h", leave_alt = "\x1b[?1049l";
  // The keypad's transmit mode (smkx, rmkx); without terminfo's, the normal
  // cursor keys and numeric keypad of any VT100-like terminal on leaving.
  std::string keypad_on, keypad_off = "\x1b[?1l\x1b>";
  Terminal_Caps caps;
  Screen_Image last;         // the last frame asked for, drawn again after a resize
  bool have_last = false;
  bool no_cursor_query = false;   // the terminal did not answer one in time
  bool reply_late = false;        // and its answer may still come
  std::string out;
  // A graphics mode's frames: how they are drawn (found once), whether the
  // last frame was one, and that frame, drawn again after a resize.
  Graphics_Output graphics;
  bool graphics_chosen = false;
  bool graphics_shown = false;
  Graphics_Frame last_frame;
  int cell_width = 0, cell_height = 0;   // from the window's size in pixels, 0 unknown
};
Terminal_State T;

// ---- The locale's character set ----
// The user's locale for characters (LC_ALL, LC_CTYPE, LANG), null when
// none is set or the system lacks it.
locale_t User_Ctype() {
  static const locale_t l = [] {
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"})
      if (const char* s = std::getenv(v); s && *s) return newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    return locale_t(nullptr);
  }();
  return l;
}

// Whether the terminal takes UTF-8. With no locale set at all it is taken
// to (as the terminals of today do); a locale the system lacks tells by its
// name.
bool Utf8_Terminal() {
  std::string name;
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* s = std::getenv(v); s && *s) { name = s; break; }
  if (name.empty()) return true;
  const locale_t l = User_Ctype();
  std::string set = l ? nl_langinfo_l(CODESET, l) : name;
  for (char& c : set) c = char(std::toupper(static_cast<unsigned char>(c)));
  return set.find("UTF-8") != std::string::npos || set.find("UTF8") != std::string::npos;
}

std::string Encode_In_Locale(char32_t c) {
  const locale_t l = User_Ctype();
  if (!l) return {};
  const locale_t before = uselocale(l);
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  const std::size_t n = std::wcrtomb(buf, wchar_t(c), &st);
  uselocale(before);
  return n == std::size_t(-1) ? std::string() : std::string(buf, n);
}

// What a byte from 80h up typed in a single-byte character set stands for.
void Byte_Map_Of_Locale(char32_t (&map)[128]) {
  const locale_t l = User_Ctype();
  for (auto& m : map) m = 0;
  if (!l) return;
  const locale_t before = uselocale(l);
  if (MB_CUR_MAX == 1)
    for (int b = 0x80; b < 0x100; ++b) {
      const char ch = char(b);
      wchar_t w = 0;
      std::mbstate_t st{};
      if (std::mbrtowc(&w, &ch, 1, &st) == 1) map[b - 0x80] = char32_t(w);
    }
  uselocale(before);
}

// The glyphs of this terminal: terminfo's alternate set once it is read.
Glyph_Set& Glyphs() {
  static Glyph_Set g = Utf8_Terminal() ? Utf8_Glyphs() : Charset_Glyphs(Encode_In_Locale, "", "", "");
  return g;
}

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
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      T.cell_width = ws.ws_xpixel / ws.ws_col;
      T.cell_height = ws.ws_ypixel / ws.ws_row;
    }
  } else {
    T.rows = 25;
    T.cols = 80;
  }
}

// Mouse reporting, every movement (any-motion tracking), in the best form
// the terminal has: SGR, else urxvt's, else the old one (GNU screen).
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1000l";

// Bracketed paste stays off: a paste arrives as the keys it holds. A child
// may have left it (or the keypad's or the cursor keys' application mode) on.
constexpr const char* kPasteOff = "\x1b[?2004l";

std::string Leave_Sequence() {
  std::string s = "\x1b[0m";
  s += kMouseOff;
  s += kPasteOff;
  s += T.keypad_off;
  if (T.kitty) s += "\x1b[<u";
  s += T.leave_alt;
  s += "\x1b[0 q\x1b[?25h";   // after the switch: the main screen's own cursor state
  return s;
}

std::string Enter_Sequence() {
  std::string s = T.enter_alt;
  s += T.keypad_on;   // the key sequences terminfo names are those of this mode
  s += kMouseOn;
  s += kPasteOff;
  if (T.kitty) s += "\x1b[>13u";
  return s;
}

termios Raw_Mode(bool output_processing) { return Raw_Mode_Of(T.saved, output_processing); }

// Mode changes wait for output already written and keep input already typed:
// keys typed while a child ran and not read by it are TOLVANE's.
void Set_Mode(const termios& t) { tcsetattr(STDIN_FILENO, TCSADRAIN, &t); }

void Enter_Full() {
  Set_Mode(Raw_Mode(false));
  Write_All(Enter_Sequence());
  // A resize while the screen was not ours (a child's SIGWINCH goes to the
  // child's group alone) is seen here. The note of a resize is taken before
  // the size is read, so one that comes in between is acted on, not lost.
  signals::Take_Resize();
  Read_Size();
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

// What the terminal's entry offers beyond plain cursor moves: repeating the
// last character and erasing characters. Only the standard forms are used,
// and only when the entry has them.
Terminal_Caps Read_Caps() {
  Terminal_Caps c;
  c.rep = Cap("rep") == "%p1%c\x1b[%p2%{1}%-%db";
  c.ech = Cap("ech") == "\x1b[%p1%dX";
  c.bce = tigetflag(const_cast<char*>("bce")) > 0;
  const bool am = tigetflag(const_cast<char*>("am")) > 0, xenl = tigetflag(const_cast<char*>("xenl")) > 0;
  c.autowrap = am && xenl;
  c.early_wrap = am && !xenl;
  const char* term = std::getenv("TERM");
  return Caps_In_Between(c, std::getenv("TMUX") != nullptr, std::getenv("STY") != nullptr, term ? term : "");
}

void Read_Leds(std::vector<Input_Event>& events) {
#ifdef KDGETLED
  if (!T.leds) return;
  char leds = 0;
  if (ioctl(STDIN_FILENO, KDGETLED, &leds) != 0) { T.leds = false; return; }
  if (leds != T.last_leds) {
    T.last_leds = leds;
    events.push_back({Input_Event::Locks, std::uint16_t(((leds & LED_CAP) ? 1 : 0) | ((leds & LED_NUM) ? 2 : 0))});
  }
#else
  (void)events;
#endif
}

// 80 x 24 shows 24 of the 25 rows; anything smaller shows a notice.
bool Too_Small() { return T.rows < kShortRows || T.cols < kScreenColumns; }

// The image as this terminal shows it.
Screen_Image Shown(const Screen_Image& image) {
  if (T.rows >= kScreenRows) {
    T.view_top = 0;
    return image;
  }
  T.view_top = Short_View_Top(image);
  return Short_View(image, T.view_top);
}

constexpr std::uint16_t kLeaveKey = 0x011B;   // Esc: what the notice names

void Show_Too_Small() {
  if (T.too_small_shown) return;
  Write_All("\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + Too_Small_Notice(T.cols, T.rows));
  T.too_small_shown = true;
  T.presenter.Invalidate();
}

void Draw(const Screen_Image& image) {
  if (Too_Small()) {
    Show_Too_Small();
    return;
  }
  T.out.clear();
  T.presenter.Set_Terminal_Columns(T.cols);
  T.presenter.Render(Shown(image), T.out);
  if (!T.out.empty()) Write_All(T.out);
}

void Draw_Graphics();

void Handle_Resize() {
  if (!signals::Take_Resize()) return;
  Read_Size();
  T.too_small_shown = false;
  T.presenter.Invalidate();
  if (T.mode == Mode::Full && T.graphics_shown) Draw_Graphics();
  else if (T.mode == Mode::Full && T.have_last) Draw(T.last);
}

// Continued after a stop: the shell had the terminal in its own modes
// meanwhile. The screen is taken again and drawn whole.
void Handle_Continue() {
  if (!signals::Take_Continued()) return;
  if (T.mode == Mode::Full) {
    Enter_Full();
    if (T.graphics_shown) Draw_Graphics();
    else if (T.have_last) Draw(T.last);
  } else if (T.mode == Mode::Through) {
    Set_Mode(Raw_Mode(true));
  }
}

// Keys typed at the notice of a too-small terminal would act on a screen
// the user cannot see: they are dropped, but for the one the notice names,
// which leaves the program. Mouse reports count in the rows shown.
void Filter(std::vector<Input_Event>& decoded, std::vector<Input_Event>& events) {
  const bool blind = T.mode == Mode::Full && Too_Small();
  for (Input_Event e : decoded) {
    if (e.kind == Input_Event::Locks) {
      if (!T.leds) events.push_back(e);
    } else if (blind) {
      if (e.kind == Input_Event::Key && e.value == kLeaveKey) events.push_back({Input_Event::Leave, 0});
      else if (e.kind == Input_Event::Key) Write_All("\a");
    } else {
      if (e.kind == Input_Event::Mouse && T.graphics_shown) {
        // Over a picture: the cell of it under the pointer, as 80 x 25 cells of the picture.
        const Image_Cells p = T.graphics.Place();
        if (p.columns > 0 && p.rows > 0) {
          e.x = std::clamp(1 + (e.x - 1 - p.column) * kScreenColumns / p.columns, 1, kScreenColumns);
          e.y = std::clamp(1 + (e.y - 1 - p.row) * kScreenRows / p.rows, 1, kScreenRows);
        }
      } else if (e.kind == Input_Event::Mouse) {
        e.y += T.view_top;
      }
      events.push_back(e);
    }
  }
  decoded.clear();
}

// The control codes that plain text passes to the terminal as they are;
// every other byte goes as its glyph.
enum class Passed {
  None,              // not one: a file name
  Console,           // CR, LF, BS, BEL, as the console does them
  Console_And_Tab,   // those and Tab, for a stream, where the terminal sets the tab stops
};

// Code page 437 text as the terminal's characters.
std::string Text_Of(std::string_view cp437, Passed passed) {
  const Glyph_Set& g = Glyphs();
  std::string s;
  s.reserve(cp437.size() + cp437.size() / 4);
  bool alternate = false;
  for (unsigned char ch : cp437) {
    const bool control = (passed != Passed::None && (ch == '\r' || ch == '\n' || ch == 8 || ch == 7)) ||
                         (passed == Passed::Console_And_Tab && ch == '\t');
    const bool want = !control && g.glyph[ch].alternate;
    if (want != alternate) {
      s += want ? g.acs_on : g.acs_off;
      alternate = want;
    }
    if (control) s += char(ch);
    else s += g.glyph[ch].bytes;
  }
  if (alternate) s += g.acs_off;
  return s;
}

void Append_Position(std::string& s, int row, int column) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
  s += buf;
}

// The terminal's answer to a cursor query, ESC [ row ; column R, in `bytes`:
// where it starts (npos for none), its length, and the place from 0.
std::size_t Find_Cursor_Reply(const std::string& bytes, std::size_t& length, int& row, int& column) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    int r = 0, c = 0;
    std::size_t i = at + 2;
    const std::size_t row_digits = i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - row_digits < 5) r = r * 10 + (bytes[i++] - '0');
    if (i >= bytes.size() || bytes[i] != ';' || i == row_digits) continue;
    const std::size_t column_digits = ++i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - column_digits < 5) c = c * 10 + (bytes[i++] - '0');
    if (i >= bytes.size() || bytes[i] != 'R' || i == column_digits || r < 1 || c < 1) continue;
    length = i + 1 - at;
    row = r - 1;
    column = c - 1;
    return at;
  }
  return std::string::npos;
}

// Reads the terminal's answers to a query for at most `ms` milliseconds,
// until `done` says it has what it asked for (taking its answer out of the
// bytes); keys typed meanwhile are kept for the next wait.
template <typename Done>
void Read_Answers(int ms, Done done) {
  std::string got;
  const std::int64_t deadline = Now_Ms() + ms;
  for (;;) {
    const std::int64_t now = Now_Ms();
    if (now >= deadline) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, int(deadline - now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, std::size_t(n));
    if (done(got)) break;
  }
  std::vector<Input_Event> decoded;
  T.decoder.Feed(got, Now_Ms(), decoded);
  Filter(decoded, T.queued);
}

// Asks the terminal where its cursor is (the child's output left it there).
// Input that arrives meanwhile is decoded and kept for the next wait. A
// terminal that did not answer in time is not asked again, and its late
// answer is taken out of the input (it would read as a function key).
bool Ask_Cursor(int& row, int& column) {
  if (T.no_cursor_query) return false;
  Write_All("\x1b[6n");
  bool answered = false;
  Read_Answers(200, [&](std::string& got) {
    std::size_t length = 0;
    const std::size_t at = Find_Cursor_Reply(got, length, row, column);
    if (at == std::string::npos) return false;
    got.erase(at, length);
    return answered = true;
  });
  T.no_cursor_query = T.reply_late = !answered;
  return answered;
}

// Takes a late answer to the cursor query out of what was read.
void Drop_Late_Reply(std::string& bytes) {
  if (!T.reply_late) return;
  std::size_t length = 0;
  int row, column;
  const std::size_t at = Find_Cursor_Reply(bytes, length, row, column);
  if (at == std::string::npos) return;
  bytes.erase(at, length);
  T.reply_late = false;
}

// How graphics frames are drawn: DOSGRAPHICS where it says, else what the
// terminal answers (kitty, sixel, else blocks), asked once; the cell's size
// in pixels from the window's size, else from the terminal's answer.
void Choose_Graphics() {
  if (T.graphics_chosen) {
    T.graphics.Configure(T.graphics.Protocol(), T.cols, T.rows, T.cell_width, T.cell_height);
    return;
  }
  T.graphics_chosen = true;
  Graphics_Answers answers;
  Write_All(Graphics_Queries());
  Read_Answers(300, [&](std::string& got) {
    Take_Graphics_Answers(got, answers);
    return answers.done;
  });
  Graphics_Protocol protocol = Choose_Protocol(answers);
  if (const char* v = std::getenv("DOSGRAPHICS"); v && *v) Parse_Graphics_Protocol(v, protocol);
  if (T.cell_width <= 0 && answers.cell_width > 0) {
    T.cell_width = answers.cell_width;
    T.cell_height = answers.cell_height;
  }
  T.graphics.Configure(protocol, T.cols, T.rows, T.cell_width, T.cell_height);
}

void Draw_Graphics() {
  Choose_Graphics();
  T.out.clear();
  T.graphics.Render(T.last_frame, T.out);
  if (!T.out.empty()) Write_All(T.out);
}

class Terminal final : public Screen_Host {
 public:
  void Present_Graphics(const Graphics_Frame& frame) override {
    if (T.mode == Mode::Handed_Over || T.mode == Mode::Closed) return;
    if (T.mode == Mode::Through) {
      Write_All("\x1b[0m\r\n");
      Enter_Full();
    }
    Handle_Continue();
    Handle_Resize();
    T.last_frame = frame;
    if (!T.graphics_shown) T.graphics.Invalidate();
    T.graphics_shown = true;
    Draw_Graphics();
  }

  void Present(const Screen_Image& image) override {
    if (T.mode == Mode::Handed_Over || T.mode == Mode::Closed) return;
    if (T.mode == Mode::Through) {
      // The first frame after a run takes the screen back from the child.
      Write_All("\x1b[0m\r\n");
      Enter_Full();
    }
    if (T.graphics_shown) {
      // Back to text: the image goes and the text screen is drawn whole.
      T.graphics_shown = false;
      T.out.clear();
      T.graphics.Leave(T.out);
      Write_All(T.out);
      T.presenter.Invalidate();
    }
    T.last = image;
    T.have_last = true;
    Handle_Continue();
    Handle_Resize();
    Draw(image);
  }

  bool Wait_Input(int ms, std::vector<Input_Event>& events) override {
    if (T.mode == Mode::Closed || T.mode == Mode::Handed_Over) return false;
    const std::size_t before = events.size();
    if (!T.queued.empty()) {
      events.insert(events.end(), T.queued.begin(), T.queued.end());
      T.queued.clear();
      return true;
    }
    const std::int64_t deadline = ms < 0 ? -1 : Now_Ms() + ms;
    std::vector<Input_Event> decoded;
    for (;;) {
      Read_Leds(events);
      Handle_Continue();
      Handle_Resize();
      if (signals::Pending()) break;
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
          std::string bytes(buf, std::size_t(got));
          Drop_Late_Reply(bytes);
          T.decoder.Feed(bytes, Now_Ms(), decoded);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          // The terminal is gone (hang-up): end as on SIGHUP.
          raise(SIGHUP);
        }
      }
      T.decoder.Timeout(Now_Ms(), decoded);
      if (T.decoder.Kitty_Reply_Seen() && !T.kitty && T.mode == Mode::Full) {
        T.kitty = true;
        T.decoder.Set_Kitty(true);
        Write_All("\x1b[>13u");
        signals::Set_Emergency_Restore(Leave_Sequence(), &T.saved);
      }
      Filter(decoded, events);
      if (events.size() > before) break;
      if (deadline >= 0 && Now_Ms() >= deadline && T.decoder.Pending_Ms(Now_Ms()) < 0) break;
    }
    return events.size() > before;
  }

  void Hand_Over(const Screen_Image& image) override {
    if (T.mode == Mode::Closed || T.mode == Mode::Handed_Over) return;
    if (T.mode == Mode::Full) {
      // The normal screen shows what the machine's screen shows, cursor and all.
      std::string s;
      if (T.graphics_shown) T.graphics.Leave(s);
      T.graphics_shown = false;
      s += Leave_Sequence();
      Presenter whole;
      whole.Configure(T.presenter.Depth(), Cursor_Control::None);
      whole.Set_Caps(T.caps);
      whole.Set_Glyphs(Glyphs());
      whole.Set_Terminal_Columns(T.cols);
      const Screen_Image shown = Shown(image);
      whole.Render(shown, s);
      s += "\x1b[0m";
      Append_Position(s, std::clamp(shown.cursor_row, 0, shown.rows - 1), shown.cursor_column);
      s += "\x1b[?25h";
      Write_All(s);
    }
    Set_Mode(T.saved);
    signals::Set_Emergency_Restore({}, nullptr);
    signals::Set_Handed_Over(true);
    T.mode = Mode::Handed_Over;
  }

  void Take_Back(int& row, int& column) override {
    row = column = -1;
    if (T.mode != Mode::Handed_Over) return;
    signals::Set_Handed_Over(false);
    // Keys one at a time, output still as a plain terminal writes it, so that
    // console text lands under the child's output.
    Set_Mode(Raw_Mode(true));
    signals::Set_Emergency_Restore("\x1b[0m\x1b[?25h", &T.saved);
    T.presenter.Invalidate();
    T.mode = Mode::Through;
    if (!Ask_Cursor(row, column)) row = column = -1;
    else row += T.view_top;   // the terminal counts in the rows it shows
  }

  void Console_Through(const Console_Step& step) override {
    if (T.mode != Mode::Through) return;
    std::string s = "\x1b[0m";
    switch (step.kind) {
      case Console_Step::Clear: s += "\x1b[H\x1b[2J"; break;
      case Console_Step::Cursor: Append_Position(s, std::max(step.row - T.view_top, 0), step.column); break;
      case Console_Step::Text:
        if (step.row >= 0) Append_Position(s, std::max(step.row - T.view_top, 0), step.column);
        s += Text_Of(step.text, step.glyphs ? Passed::None : Passed::Console);
        break;
    }
    Write_All(s);
  }

  void Ring_Bell() override {
    if (T.mode == Mode::Full || T.mode == Mode::Through) Write_All("\a");
  }
};
Terminal the_terminal;

void On_Terminate() {
  Terminal_Close();
  std::abort();
}
std::terminate_handler previous_terminate = nullptr;
}  // namespace

bool Terminal_Without_Colours() {
  if (!isatty(STDOUT_FILENO)) return false;
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return false;
  const int colours = tigetnum(const_cast<char*>("colors"));   // -1: no colour capability at all
  del_curterm(cur_term);   // Terminal_Open reads its own entry
  return colours < 8;
}

Screen_Host* Terminal_Open(std::string& error, int* exit_code) {
  if (T.mode != Mode::Closed) return &the_terminal;
  if (exit_code) *exit_code = 1;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "This program needs a terminal: standard input and output must not be redirected.";
    return nullptr;
  }
  // What the terminal's entry says, read before anything is asked of the
  // terminal itself. An entry without cursor addressing (TERM=dumb, a
  // printing terminal) cannot show a screen at all: one clear line and exit
  // code 2, before anything is sent. With no entry (TERM unset or unknown)
  // the terminal is taken to be one of today's, xterm-like.
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    if (Cap("cup").empty()) {
      const char* term = std::getenv("TERM");
      error = std::string("This program needs a terminal that can move its cursor; TERM=") + (term ? term : "") +
              " cannot.";
      if (exit_code) *exit_code = 2;
      del_curterm(cur_term);
      return nullptr;
    }
    // Without an alternate screen the program draws on the only one, and
    // clears it when it leaves rather than leave its last frame there.
    const std::string smcup = Cap("smcup"), rmcup = Cap("rmcup");
    const bool alternate = !smcup.empty();
    T.enter_alt = alternate ? smcup : "";
    T.leave_alt = alternate ? (rmcup.empty() ? "\x1b[?1049l" : rmcup) : "\x1b[H\x1b[2J";
    if (!alternate && !Cap("clear").empty()) T.leave_alt = Cap("clear");
    T.keypad_on = Cap("smkx");
    if (std::string s = Cap("rmkx"); !s.empty()) T.keypad_off = s;
    Load_Key_Sequences();
    T.caps = Read_Caps();
    if (!Utf8_Terminal()) {
      Glyphs() = Charset_Glyphs(Encode_In_Locale, Cap("acsc"), Cap("smacs"), Cap("rmacs"));
      T.enter_alt += Cap("enacs");
    }
  }
  if (!Utf8_Terminal()) {
    char32_t map[128];
    Byte_Map_Of_Locale(map);
    T.decoder.Set_Byte_Map(map);
  }
  T.presenter.Configure(Choose_Depth(), Choose_Cursor_Control());
  T.presenter.Set_Caps(T.caps);
  T.presenter.Set_Glyphs(Glyphs());
  // Every capability we use has been copied out: give the terminfo entry
  // back rather than hold it (and have leak checkers report it) to the end.
  if (cur_term != nullptr) del_curterm(cur_term);

  // Started in the background, the program waits for the foreground
  // before it touches the terminal: the modes it finds are the ones it gets there.
  if (!signals::Wait_For_Foreground(STDIN_FILENO)) {
    error = "This program is in the background of a terminal that no shell can bring it back to.";
    return nullptr;
  }
  termios found{};
  if (tcgetattr(STDIN_FILENO, &found) != 0) {
    error = "The terminal's settings cannot be read.";
    return nullptr;
  }
  T.saved = Own_Mode_Of(found);
  T.have_saved = true;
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
  Read_Leds(T.queued);
  return &the_terminal;
}

void Terminal_Close() {
  if (T.mode == Mode::Closed) return;
  if (T.mode == Mode::Full) Write_All(Leave_Sequence());
  else if (T.mode == Mode::Through) Write_All(std::string("\x1b[0m") + kMouseOff + kPasteOff + T.keypad_off + "\x1b[?25h");
  if (T.have_saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &T.saved);
  signals::Set_Emergency_Restore({}, nullptr);
  signals::Uninstall();
  T.mode = Mode::Closed;
  T.kitty = false;
  T.have_last = false;
  T.queued.clear();
}

void Stream_Write(std::string_view text) { Stream_Out(Text_Of(text, Passed::Console_And_Tab)); }

int Pending_Signal() { return signals::Pending(); }

}  // namespace host
