// What the real TOLVANE.EXE sends to a terminal, measured on a
// pseudo-terminal at a human key rate (keys 300 ms apart, every pass checked
// on a model of the terminal):
//   - the first burst against the least encoding of its screen, with and
//     without the terminal's repeat (xterm-256color has rep, xterm-color not);
//   - bytes and frames per key for Down/Up and for a letter on an inert entry,
//     against the least encoding of what changed.
// (bench_child_wait measures a RESIDENT run and the wake-ups while a child
// sleeps.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/model_terminal.h"

namespace {

using Clock = Bench_Clock;
constexpr int kKeyGapMs = 300;
constexpr int kPasses = 20;

// ---- The least encoding -----------------------------------------------------------------------

int Digits(int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

int Colour_Cost(int colour) {   // the parameter that sets it, without separator
  if (colour < 0) return 2;                              // 39 / 49
  if (colour < 16) return 2;                             // 3x, 9x, 4x
  if (colour < 0x1000000) return 5 + Digits(colour - 256);   // 38;5;N
  return 5 + Digits((colour >> 16) & 255) + Digits((colour >> 8) & 255) + Digits(colour & 255) + 2;
}

// The shortest SGR from pen a to pen b: only what changes.
int Sgr_Cost(const Model_Pen& a, const Model_Pen& b) {
  if (a == b) return 0;
  std::vector<int> parts;
  if (a.fg != b.fg) parts.push_back(Colour_Cost(b.fg));
  if (a.bg != b.bg) parts.push_back(Colour_Cost(b.bg));
  if (a.bold != b.bold) parts.push_back(b.bold ? 1 : 2);
  if (a.blink != b.blink) parts.push_back(b.blink ? 1 : 2);
  if (a.underline != b.underline) parts.push_back(b.underline ? 1 : 2);
  if (a.reverse != b.reverse) parts.push_back(b.reverse ? 1 : 2);
  int n = 3 + int(parts.size()) - 1;   // ESC [ ... m and the separators
  for (int p : parts) n += p;
  return n;
}

struct Snapshot { std::vector<Model_Cell> cells; };

Snapshot Take(const Model_Terminal& t) {
  Snapshot s;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) s.cells.push_back(t.At(r, c));
  return s;
}

// Every cell written once, in reading order: a home and clear, the glyphs,
// colour changes only where the colour changes, CR LF between rows; with
// repeat, a run of one cell as the glyph and CSI n b where that is shorter.
std::size_t Least_Whole(const Snapshot& s, bool rep) {
  std::size_t n = 7;   // ESC [ H ESC [ 2 J
  Model_Pen pen;
  for (int r = 0; r < 25; ++r) {
    if (r > 0) n += 2;
    for (int c = 0; c < 80;) {
      const Model_Cell& cell = s.cells[std::size_t(r * 80 + c)];
      n += std::size_t(Sgr_Cost(pen, cell.pen)) + cell.glyph.size();
      pen = cell.pen;
      int run = 1;
      while (c + run < 80 && s.cells[std::size_t(r * 80 + c + run)] == cell) ++run;
      if (rep && run > 1) {
        const std::size_t plain = std::size_t(run - 1) * cell.glyph.size();
        n += std::min<std::size_t>(plain, std::size_t(3 + Digits(run - 1)));
        c += run;
      } else {
        ++c;
      }
    }
  }
  return n;
}

// The changed cells only: per run of changed cells the shortest move there
// (CR LF to the next row's start, a forward move on the same row, or an
// absolute one), the colour changes and the glyphs.
std::size_t Least_Change(const Snapshot& before, const Snapshot& after, int rows) {
  std::size_t n = 0;
  Model_Pen pen;
  bool pen_known = false;
  int at_row = -1, at_col = -1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 80; ++c) {
      const Model_Cell& cell = after.cells[std::size_t(r * 80 + c)];
      if (cell == before.cells[std::size_t(r * 80 + c)]) continue;
      if (r != at_row || c != at_col) {
        int move = 2 + Digits(r + 1) + 1 + Digits(c + 1) + 1;
        if (r == at_row && c > at_col) move = std::min(move, 3 + (c - at_col > 1 ? Digits(c - at_col) : 0));
        if (r == at_row + 1 && c == 0) move = 2;
        n += std::size_t(move);
      }
      n += std::size_t(pen_known ? Sgr_Cost(pen, cell.pen) : Sgr_Cost(Model_Pen{}, cell.pen) + 2) + cell.glyph.size();
      pen = cell.pen;
      pen_known = true;
      at_row = r;
      at_col = c + 1;
    }
  return n;
}

// ---- TOLVANE on a pseudo-terminal -------------------------------------------------------------

struct Session {
  Pty_Session pty;
  Model_Terminal term;
  std::size_t bytes = 0;
  std::size_t clock_bytes = 0;   // chunks that only moved the clock on row 25
  std::string log;

  Session() { term.ignore_from_row = 24; }

  bool Start(const std::string& exe, const std::string& dir, const std::vector<std::string>& env) {
    std::vector<std::string> all{"TMUX", "COLORTERM", "DOSCLOCK"};
    all.insert(all.end(), env.begin(), env.end());
    return pty.Start(exe, dir, all);
  }

  // Reads what comes within `ms`; true when something came.
  bool Read(int ms) {
    std::string chunk;
    if (!pty.Read(ms, chunk)) return false;
    Take_Output(chunk);
    return true;
  }

  // One chunk of output through the model terminal, counted.
  void Take_Output(std::string_view chunk) {
    const int frame_writes = term.frame_writes, writes = term.writes;
    term.Feed(chunk);
    if (!term.replies.empty()) {   // answered as a terminal does
      Type(term.replies);
      term.replies.clear();
    }
    log.append(chunk);
    if (term.frame_writes == frame_writes && term.writes > writes) clock_bytes += chunk.size();
    else bytes += chunk.size();
  }

  // Reads until `done` holds (checked after every chunk) or `ms` pass.
  bool Until(const std::function<bool()>& done, int ms) {
    const auto t0 = Clock::now();
    while (!done()) {
      const int left = ms - int(Ms_Since(t0));
      if (left <= 0) return false;
      Read(std::min(left, 10));   // `done` may watch more than the output
    }
    return true;
  }

  void Drain_For(int ms) {
    const auto t0 = Clock::now();
    for (int left = ms; left > 0; left = ms - int(Ms_Since(t0))) Read(left);
  }

  void Type(const std::string& keys) { pty.Type(keys); }

  int Finish() {
    return pty.End([this](std::string_view chunk) { Take_Output(chunk); });
  }

  bool Shows(const std::string& text) const {
    for (int r = 0; r < 25; ++r) {
      std::string row;
      for (int c = 0; c < 80; ++c) row += term.At(r, c).glyph;
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Where the highlight's marker (character 16) stands; -1 when not shown.
  int Marker() const {
    for (int i = 0; i < 25 * 80; ++i)
      if (term.At(i / 80, i % 80).glyph == "►") return i;
    return -1;
  }
};

std::string Write_Menu(const std::string& dir) {
  std::string rec(3032, '\0');
  auto put = [&rec](int offset, int size, int index, const std::string& s) {
    const int at = offset + index * (size + 1);
    rec[std::size_t(at)] = char(s.size());
    rec.replace(std::size_t(at + 1), s.size(), s);
  };
  for (int k = 0; k < 16; ++k) put(0, 40, k, "Entry number " + std::to_string(k + 1));
  put(2934, 48, 0, "Benchmark menu");
  put(2983, 48, 0, "Sixteen entries, two titles");
  std::ofstream(dir + "/KERLOM.DAT", std::ios::binary) << rec;
  return dir;
}

struct Key_Stats {
  std::vector<double> bytes, frames, least;
  int checked = 0;
};

void Report(const char* what, const Key_Stats& k) {
  double b = 0, f = 0, l = 0;
  for (std::size_t i = 0; i < k.bytes.size(); ++i) { b += k.bytes[i]; f += k.frames[i]; l += k.least[i]; }
  const double n = double(std::max<std::size_t>(1, k.bytes.size()));
  std::printf("%s: %.1f bytes and %.2f frames a key, least encoding %.1f bytes (%.1f%% over), %d of %zu passes checked\n",
              what, b / n, f / n, l / n, l > 0 ? (b - l) * 100 / l : 0.0, k.checked, k.bytes.size());
}

// One key, then what came in the next 300 ms; `check` says whether the key did its work.
void Key(Session& s, const std::string& key, const std::function<bool()>& check, Key_Stats& k) {
  const Snapshot before = Take(s.term);
  const std::size_t bytes = s.bytes;
  s.term.New_Frame();
  const int restarts = s.term.restarts, writes = s.term.frame_writes;
  s.Type(key);
  s.Drain_For(kKeyGapMs);
  const int frames = s.term.frame_writes > writes ? s.term.restarts - restarts + 1 : 0;
  k.bytes.push_back(double(s.bytes - bytes));
  k.frames.push_back(frames);
  k.least.push_back(double(Least_Change(before, Take(s.term), 24)));
  if (check()) ++k.checked;
}

}  // namespace

int main() {
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string exe = build + "/disk/TOLVANE.EXE";
  char templ[] = "/tmp/tolvane-bench-terminal-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = Write_Menu(templ);
  std::filesystem::copy_file(build + "/disk/MENUCOLS.DAT", dir + "/MENUCOLS.DAT");
  const std::string drives = "DOSDRIVES=C=" + dir + ",Z=" + build + "/z:ro";

  // ---- The first burst, with and without repeat.
  for (const char* term : {"xterm-256color", "xterm-color"}) {
    Session s;
    const std::string term_env = std::string("TERM=") + term;
    if (!s.Start(exe, dir, {drives, term_env})) return 2;
    const bool up = s.Until([&] { return s.Shows("Benchmark menu") && (s.Shows("a.m.") || s.Shows("p.m.")); }, 5000);
    const std::size_t clear = s.log.find("\x1b[H\x1b[2J");
    const std::size_t burst = s.log.size();
    const Snapshot screen = Take(s.term);
    std::printf("first burst (%s): %zu bytes, %d clear(s), %d frame(s); the frame %zu bytes; least encoding %zu "
                "without repeat, %zu with%s\n",
                term, burst, s.term.clears, s.term.restarts + 1, clear == std::string::npos ? 0 : burst - clear,
                Least_Whole(screen, false), Least_Whole(screen, true), up ? "" : " (the menu did not show)");
    s.Finish();
  }

  // ---- Keys at a human rate.
  Session s;
  if (!s.Start(exe, dir, {drives, "TERM=xterm-256color"})) return 2;
  if (!s.Until([&] { return s.Shows("Benchmark menu") && s.Marker() >= 0; }, 5000)) {
    std::printf("TOLVANE did not show its menu\n");
    return 1;
  }
  s.Drain_For(kKeyGapMs);
  Key_Stats moves, letters;
  for (int i = 0; i < kPasses; ++i) {
    const int from = s.Marker();
    const bool down = i % 2 == 0;
    Key(s, down ? "\x1b[B" : "\x1b[A", [&] { return s.Marker() == from + (down ? 80 : -80); }, moves);
  }
  for (int i = 0; i < kPasses; ++i) {
    // The highlight to B, then the letter C: the pass ends with the highlight on A.
    s.Type("\x1b[C");
    s.Drain_For(kKeyGapMs);
    const int from = s.Marker();
    Key(s, "c", [&] { return s.Marker() >= 0 && s.Marker() != from; }, letters);
  }
  Report("Down/Up", moves);
  Report("letter of an inert entry", letters);

  const int code = s.Finish();
  std::printf("bytes of clock frames meanwhile: %zu; model faults %d; exit code %d\n", s.clock_bytes, s.term.faults,
              code);
  std::filesystem::remove_all(dir);
  return 0;
}
