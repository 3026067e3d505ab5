// What a DOS program's screen costs on a terminal, measured on a
// pseudo-terminal: COMMAND's prompt runs BENCHSCR.COM in the machine's own
// processor; the program rewrites the whole screen once straight into video
// memory, then every key changes one cell. Reported, every pass checked on a
// model of the terminal:
//   - bytes and frames of the whole-screen rewrite against the least
//     encoding of that screen;
//   - bytes and frames per one-cell change against the least encoding of the
//     change (keys 300 ms apart);
//   - the CPU the machine uses while the program waits for a key.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/model_terminal.h"

namespace {

using Clock = Bench_Clock;
constexpr int kKeyGapMs = 300;
constexpr int kPasses = 20;

// ---- The least encoding (as bench_terminal counts it) -------------------------------------------

int Digits(int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

int Colour_Cost(int colour) {
  if (colour < 0) return 2;
  if (colour < 16) return 2;
  if (colour < 0x1000000) return 5 + Digits(colour - 256);
  return 5 + Digits((colour >> 16) & 255) + Digits((colour >> 8) & 255) + Digits(colour & 255) + 2;
}

int Sgr_Cost(const Model_Pen& a, const Model_Pen& b) {
  if (a == b) return 0;
  std::vector<int> parts;
  if (a.fg != b.fg) parts.push_back(Colour_Cost(b.fg));
  if (a.bg != b.bg) parts.push_back(Colour_Cost(b.bg));
  if (a.bold != b.bold) parts.push_back(b.bold ? 1 : 2);
  if (a.blink != b.blink) parts.push_back(b.blink ? 1 : 2);
  if (a.underline != b.underline) parts.push_back(b.underline ? 1 : 2);
  if (a.reverse != b.reverse) parts.push_back(b.reverse ? 1 : 2);
  int n = 3 + int(parts.size()) - 1;
  for (int p : parts) n += p;
  return n;
}

using Snapshot = std::vector<Model_Cell>;

Snapshot Take(const Model_Terminal& t) {
  Snapshot s;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) s.push_back(t.At(r, c));
  return s;
}

// Every cell once in reading order, colours only where they change, CR LF
// between rows, repeats where the terminal has them and they are shorter.
std::size_t Least_Whole(const Snapshot& s) {
  std::size_t n = 7;   // ESC [ H ESC [ 2 J
  Model_Pen pen;
  for (int r = 0; r < 25; ++r) {
    if (r > 0) n += 2;
    for (int c = 0; c < 80;) {
      const Model_Cell& cell = s[std::size_t(r * 80 + c)];
      n += std::size_t(Sgr_Cost(pen, cell.pen)) + cell.glyph.size();
      pen = cell.pen;
      int run = 1;
      while (c + run < 80 && s[std::size_t(r * 80 + c + run)] == cell) ++run;
      if (run > 1) n += std::min<std::size_t>(std::size_t(run - 1) * cell.glyph.size(), std::size_t(3 + Digits(run - 1)));
      c += run;
    }
  }
  return n;
}

// The changed cells alone: a move to each run, its colours and glyphs. The
// first cell's colours may already be the terminal's: they count nothing,
// so this stays a lower bound.
std::size_t Least_Change(const Snapshot& before, const Snapshot& after) {
  std::size_t n = 0;
  Model_Pen pen;
  bool pen_known = false;
  int at_row = -1, at_col = -1;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const Model_Cell& cell = after[std::size_t(r * 80 + c)];
      if (cell == before[std::size_t(r * 80 + c)]) continue;
      if (r != at_row || c != at_col) {
        int move = 2 + Digits(r + 1) + 1 + Digits(c + 1) + 1;
        if (r == at_row && c > at_col) move = std::min(move, 3 + (c - at_col > 1 ? Digits(c - at_col) : 0));
        if (r == at_row + 1 && c == 0) move = 2;
        n += std::size_t(move);
      }
      n += std::size_t(pen_known ? Sgr_Cost(pen, cell.pen) : 0) + cell.glyph.size();
      pen = cell.pen;
      pen_known = true;
      at_row = r;
      at_col = c + 1;
    }
  return n;
}

// ---- COMMAND on a pseudo-terminal ---------------------------------------------------------------

struct Session {
  Pty_Session pty;
  Model_Terminal term;
  std::size_t bytes = 0;

  void Read(int ms) {
    std::string chunk;
    if (!pty.Read(ms, chunk)) return;
    term.Feed(chunk);
    term.replies.clear();   // Pty_Session answers the cursor query itself
    bytes += chunk.size();
  }
  bool Until(const std::function<bool()>& done, int ms) {
    const auto t0 = Clock::now();
    while (!done()) {
      const int left = ms - int(Ms_Since(t0));
      if (left <= 0) return false;
      Read(std::min(left, 10));
    }
    return true;
  }
  void Drain_For(int ms) {
    const auto t0 = Clock::now();
    for (int left = ms; left > 0; left = ms - int(Ms_Since(t0))) Read(left);
  }
  std::string Row(int r) const {
    std::string row;
    for (int c = 0; c < 80; ++c) row += term.At(r, c).glyph;
    return row;
  }
  bool Shows(const std::string& text) const {
    for (int r = 0; r < 25; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Frames in what comes between now and the end of `action` plus the gap.
  int Frames_Of(const std::function<void()>& action) {
    term.New_Frame();
    const int restarts = term.restarts, writes = term.frame_writes;
    action();
    return term.frame_writes > writes ? term.restarts - restarts + 1 : 0;
  }
};

// User and system time of a process so far, in clock ticks.
long Cpu_Ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace

int main() {
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string program = build + "/bench/BENCHSCR.COM";
  if (!std::filesystem::exists(program)) {
    std::printf("BENCHSCR.COM is not built (no nasm): nothing measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-dos-screen-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  std::filesystem::copy_file(program, dir + "/BENCHSCR.COM");

  Session s;
  if (!s.pty.Start(build + "/z/COMMAND.COM", dir,
                   {"TMUX", "COLORTERM", "DOSCLOCK", "TERM=xterm-256color", "DOSDRIVES=C=" + dir + ",Z=" + build + "/z:ro"})) {
    return 2;
  }
  if (!s.Until([&] { return s.Shows("C:\\>"); }, 5000)) {
    std::printf("COMMAND did not show its prompt\n");
    return 1;
  }
  s.pty.Type("BENCHSCR");
  s.Drain_For(kKeyGapMs);

  // ---- The whole screen, once.
  const std::size_t before_run = s.bytes;
  const auto t0 = Clock::now();
  double shown_ms = -1;
  const int whole_frames = s.Frames_Of([&] {
    s.pty.Type("\r");
    const bool up = s.Until([&] { return s.Row(24).substr(0, 3) == "yza"; }, 5000);
    shown_ms = up ? Ms_Since(t0) : -1;
    s.Drain_For(kKeyGapMs);
  });
  const Snapshot screen = Take(s.term);
  std::printf("whole screen rewritten once: %zu bytes, %d frame(s), shown %.1f ms after Enter; least encoding %zu bytes "
              "(%.1f%% over)\n",
              s.bytes - before_run, whole_frames, shown_ms, Least_Whole(screen),
              (double(s.bytes - before_run) - double(Least_Whole(screen))) * 100 / double(Least_Whole(screen)));

  // ---- One cell a key.
  double bytes = 0, frames = 0, least = 0;
  int checked = 0;
  for (int i = 0; i < kPasses; ++i) {
    const Snapshot before = Take(s.term);
    const std::string cell = before[12 * 80 + 40].glyph;
    const std::size_t b0 = s.bytes;
    frames += s.Frames_Of([&] {
      s.pty.Type("x");
      s.Drain_For(kKeyGapMs);
    });
    const Snapshot after = Take(s.term);
    bytes += double(s.bytes - b0);
    least += double(Least_Change(before, after));
    if (after[12 * 80 + 40].glyph != cell) ++checked;
  }
  std::printf("one cell changed a key: %.1f bytes and %.2f frames a key, least encoding %.1f bytes (%.1f%% over), "
              "%d of %d passes checked\n",
              bytes / kPasses, frames / kPasses, least / kPasses, least > 0 ? (bytes - least) * 100 / least : 0.0,
              checked, kPasses);

  // ---- Waiting for a key.
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  const long t_before = Cpu_Ticks(s.pty.Pid());
  const std::size_t idle_before = s.bytes;
  s.Drain_For(2000);
  const long t_after = Cpu_Ticks(s.pty.Pid());
  std::printf("waiting for a key: %.1f%% of a core over 2 s, %zu bytes sent meanwhile\n",
              t_before < 0 || t_after < 0 ? -1.0 : double(t_after - t_before) * 100.0 / double(ticks_per_second) / 2.0,
              s.bytes - idle_before);

  s.pty.Type("\x1b");   // the program ends
  s.Drain_For(kKeyGapMs);
  s.pty.Type("EXIT\r");
  const int code = s.pty.End();
  std::printf("model faults %d; COMMAND's exit code %d\n", s.term.faults, code);
  std::filesystem::remove_all(dir);
  return 0;
}
