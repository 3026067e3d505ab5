// What the real TOLVANE.EXE sends to a terminal, measured on a
// pseudo-terminal at a human key rate (keys 300 ms apart, every pass checked
// on a model of the terminal):
//   - the first burst against the least encoding of its screen, for a
//     terminal with repeat (xterm-256color), one without (xterm-color), and
//     xterm-256color as tmux leaves it (TMUX set: the model then repeats as
//     tmux does, and the least encoding is tmux's);
//   - bytes and frames per key for Down/Up and for a letter on an inert entry,
//     against the least encoding of what changed (a clock tick in the same
//     300 ms counted on both sides);
//   - the bytes of a clock tick while no key comes.
// The least encoding is the reference encoder's (tests/support), its output
// replayed on the model terminal before it counts.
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
#include "support/least_encoding.h"
#include "support/model_terminal.h"
// terminfo, for what each TERM offers; its capability macros go, as names
// such as `columns` are the code's own.
#include <term.h>
#include <unistd.h>
#undef columns
#undef lines

namespace {

using Clock = Bench_Clock;
constexpr int kKeyGapMs = 300;
constexpr int kPasses = 20;

// ---- The least encoding -----------------------------------------------------------------------

// What the terminal of a TERM offers the encoding, read from its terminfo
// entry as the presenter reads it: the standard form of rep, and am with
// xenl. A TERM without an entry offers neither.
Least_Terminal Terminal_Of(const std::string& term) {
  int err = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &err) != 0) return {false, false};  // not 0 (OK): no entry
  const char* rep = tigetstr(const_cast<char*>("rep"));
  const bool has_rep = rep != nullptr && rep != reinterpret_cast<char*>(-1) &&
                       std::string(rep) == "%p1%c\x1b[%p2%{1}%-%db";
  const bool wraps = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) > 0;
  return {has_rep, wraps};
}

// The least encoding of a change, checked: -1 when its replay on the model
// terminal showed a wrong cell (the figure would then prove nothing).
long Least(const Model_Terminal* before_term, const Screen_Cells* before, const Screen_Cells& after,
           Least_Terminal terminal) {
  const std::string bytes = Least_Encoding(before, after, terminal);
  return Wrong_Cells_After(before_term, bytes, after, terminal) == 0 ? long(bytes.size()) : -1;
}

// ---- TOLVANE on a pseudo-terminal -------------------------------------------------------------

struct Session {
  Pty_Session pty;
  Model_Terminal term;
  std::size_t bytes = 0;
  std::size_t clock_bytes = 0;   // chunks that only moved the clock on row 25
  int clock_chunks = 0;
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
    if (term.frame_writes == frame_writes && term.writes > writes) {
      clock_bytes += chunk.size();
      ++clock_chunks;
    }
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
  int unverified = 0;   // least encodings whose replay was wrong
};

void Report(const char* what, const Key_Stats& k) {
  double b = 0, f = 0, l = 0;
  for (std::size_t i = 0; i < k.bytes.size(); ++i) { b += k.bytes[i]; f += k.frames[i]; l += k.least[i]; }
  const double n = double(std::max<std::size_t>(1, k.bytes.size()));
  std::printf("%s: %.1f bytes and %.2f frames a key, least encoding %.1f bytes (%.3fx), %d of %zu passes checked%s\n",
              what, b / n, f / n, l / n, l > 0 ? b / l : 0.0, k.checked, k.bytes.size(),
              k.unverified ? " (some least encodings did not replay right)" : "");
}

// One key, then what came in the next 300 ms; `check` says whether the key did its work.
void Key(Session& s, const std::string& key, const std::function<bool()>& check, Key_Stats& k) {
  const Model_Terminal before_term = s.term;
  const Screen_Cells before = Cells_Of(s.term);
  // Everything sent meanwhile, a clock tick that came with it included,
  // against the least encoding of everything that changed.
  const std::size_t bytes = s.bytes + s.clock_bytes;
  s.term.New_Frame();
  const int restarts = s.term.restarts, writes = s.term.frame_writes;
  s.Type(key);
  s.Drain_For(kKeyGapMs);
  const int frames = s.term.frame_writes > writes ? s.term.restarts - restarts + 1 : 0;
  k.bytes.push_back(double(s.bytes + s.clock_bytes - bytes));
  k.frames.push_back(frames);
  const Screen_Cells after = Cells_Of(s.term);
  const long least = Least(&before_term, &before, after, Terminal_Of("xterm-256color"));
  if (least < 0) ++k.unverified;
  k.least.push_back(double(std::max(least, 0L)));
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

  // ---- The first burst, with and without repeat, and inside tmux.
  const struct { const char* term; bool tmux; } bursts[] = {
      {"xterm-256color", false}, {"xterm-color", false}, {"xterm-256color", true}};
  for (const auto& b : bursts) {
    const char* term = b.term;
    Least_Terminal kind = Terminal_Of(term);
    if (b.tmux) kind.rep_ascii_only = kind.rep_within_row = true;
    Session s;
    Behave_As(s.term, kind);
    const std::string term_env = std::string("TERM=") + term;
    std::vector<std::string> env{drives, term_env};
    if (b.tmux) env.push_back("TMUX=/tmp/tmux-bench/default,1,0");
    if (!s.Start(exe, dir, env)) return 2;
    const bool up = s.Until([&] { return s.Shows("Benchmark menu") && (s.Shows("a.m.") || s.Shows("p.m.")); }, 5000);
    // The frame starts where the presenter starts a whole screen.
    std::size_t clear = s.log.find("\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
    if (clear == std::string::npos) clear = s.log.find("\x1b[H\x1b[2J");
    const std::size_t burst = s.log.size();
    const Screen_Cells screen = Cells_Of(s.term);
    const long least = Least(nullptr, nullptr, screen, kind);
    const std::size_t frame = clear == std::string::npos ? 0 : burst - clear;
    std::printf("first burst (%s%s): %zu bytes, %d clear(s), %d frame(s); the frame %zu bytes; least encoding %ld "
                "(the frame %.3fx)%s%s\n",
                term, b.tmux ? " in tmux" : "", burst, s.term.clears, s.term.restarts + 1, frame, least,
                least > 0 ? double(frame) / double(least) : 0.0, up ? "" : " (the menu did not show)",
                least < 0 ? " (its replay was wrong)" : "");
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
  // The clock alone: ticks while no key comes.
  s.Drain_For(1200);
  const std::size_t idle_bytes = s.clock_bytes;
  const int idle_chunks = s.clock_chunks;
  s.Drain_For(4000);
  const int ticks = s.clock_chunks - idle_chunks;
  std::printf("idle clock: %d ticks in 4 s, %.1f bytes each\n", ticks,
              ticks ? double(s.clock_bytes - idle_bytes) / ticks : 0.0);

  const int code = s.Finish();
  std::printf("clock frames meanwhile: %d, %.1f bytes each; model faults %d; exit code %d\n", s.clock_chunks,
              s.clock_chunks ? double(s.clock_bytes) / s.clock_chunks : 0.0, s.term.faults, code);
  std::filesystem::remove_all(dir);
  return 0;
}
