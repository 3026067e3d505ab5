// The machine's processor on DOS programs, against DOSBox 0.74 where it is
// installed (cycles=max, the normal and the dynamic core), in one table:
//   - workloads as small DOS programs (bench/cpu) that take their repeat
//     count N from the command tail: each rate is N rounds over the time of
//     N rounds. Ours: COMMAND /C PROG N as a user runs it, less the same
//     with N = 0 (T(N) - T(0)), N grown until the difference is 0.3 s or
//     more, the better of two runs. DOSBox: all programs in one session per
//     core, the time between marker files the session writes (the host
//     sees each appear); after a warm-up past the ramp-up of its cycles,
//     the same T(N) - T(0), N for about a second there;
//   - a real 16-bit program, MASM 5.10 assembling a generated source;
//   - a DOS program's start: COMMAND /C HELLO from start to exit (the
//     target: under 5 ms), DOSBox's column DOSBox's own run of HELLO from
//     its start to its end.
// Then the processor time of a program that polls for a key and the
// wake-ups of one that waits for a key. Reports only; nothing is asserted.
// TOLVANE_BENCH_DEBUG=1 prints every DOSBox line's time on standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds_Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Workload {
  const char* program;  // its DOS name, without .COM
  const char* name;
  const char* unit;
  double per_round;     // units of work a round
  double scale;         // units in one shown
  double first_n;       // the N to start from: some milliseconds of work
};

const Workload kWorkloads[] = {
    {"REGLOOP", "register loop: 8 ALU, DEC, JNZ", "M instr/s", 10, 1e6, 200000},
    {"LOOP", "LOOP", "M instr/s", 1002, 1e6, 2000},
    {"DECJNZ", "DEC/JNZ", "M instr/s", 2, 1e6, 1000000},
    {"MOVSW", "REP MOVSW, 32 KiB", "MB/s", 32768, 1e6, 200},
    {"STOSW", "REP STOSW, 32 KiB", "MB/s", 32768, 1e6, 200},
    {"SCASB", "REPNE SCASB, 32 KiB", "MB/s", 32768, 1e6, 200},
    {"BYTECOPY", "byte copy loop, 6 instr a byte", "MB/s", 32768, 1e6, 20},
    {"SIEVE", "sieve of 8,191 flags, asm", "rounds/s", 1, 1, 20},
    {"B800CELL", "B800 written cell by cell", "M cells/s", 2000, 1e6, 50},
    {"B800STOS", "B800 written by REP STOSW", "M cells/s", 2000, 1e6, 200},
    {"INT21VER", "INT 21h AH=30h", "k calls/s", 1, 1e3, 5000},
    {"INT21TIM", "INT 21h AH=2Ch", "k calls/s", 1, 1e3, 5000},
    {"INT21RD", "INT 21h seek + 3Fh read of 128 B", "k reads/s", 1, 1e3, 2000},
    {"CSIEVE", "sieve in C (bcc)", "rounds/s", 1, 1, 5},
    {"CQSORT", "quicksort of 1,000 words in C (bcc)", "rounds/s", 1, 1, 5},
};
constexpr std::size_t kCount = std::size(kWorkloads);

std::string Find_Dosbox() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/games", "/bin"}) {
    const std::string p = std::string(dir) + "/dosbox";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Starts `argv` in `dir` with `env`, standard input /dev/null (or `input`),
// output to /dev/null. 0 when it could not start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
            int input = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (input >= 0) posix_spawn_file_actions_adddup2(&fa, input, 0);
  else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  const std::string here = fs::current_path().string();
  fs::current_path(dir);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : 0;
}

struct Timed {
  double seconds = -1;
  int exit_code = -1;
};

Timed Run_Timed(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
                int input = -1) {
  Timed t;
  const auto t0 = Clock::now();
  const pid_t pid = Spawn(argv, env, dir, input);
  if (pid == 0) return t;
  int status = 0;
  waitpid(pid, &status, 0);
  t.seconds = Seconds_Since(t0);
  t.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

// ---- Ours --------------------------------------------------------------------------------------

struct Machine {
  std::string command, dir;
  std::vector<std::string> env;

  Timed Run(const std::string& line, int input = -1) const { return Run_Timed({command, "/C", line}, env, dir, input); }
};

// Rounds a second of a workload on our machine, -1 when it failed.
double Ours_Rate(const Machine& m, const Workload& w, double* n_used) {
  const std::string program = w.program;
  double base = 1e9;
  for (int i = 0; i < 3; ++i) {
    const Timed t = m.Run(program + " 0");
    if (t.exit_code != 0) return -1;
    base = std::min(base, t.seconds);
  }
  double n = w.first_n, spent = 0;
  for (;;) {
    const Timed t = m.Run(program + " " + std::to_string(std::uint64_t(n)));
    if (t.exit_code != 0) return -1;
    spent = t.seconds - base;
    if (spent >= 0.3 || n >= 4e9) break;
    n = std::min(4e9, n * std::clamp(0.4 / std::max(spent, 0.001), 2.0, 100.0));
  }
  const Timed again = m.Run(program + " " + std::to_string(std::uint64_t(n)));
  if (again.exit_code == 0) spent = std::min(spent, again.seconds - base);
  *n_used = n;
  return n / spent;
}

// ---- DOSBox ------------------------------------------------------------------------------------

// One DOSBox session on `core` at cycles=max running `lines` in `dir`, a
// marker file written after each; gives for each line the seconds between
// its marker and the one before (the first line's from the session's
// start). A line that takes longer than its `limit` ends the session
// there: the spans given are those of the lines before it.
std::vector<double> Dosbox_Session(const std::string& dosbox, const std::string& dir, const std::string& core,
                                   const std::vector<std::string>& lines, const std::vector<double>& limit,
                                   double* whole = nullptr) {
  for (std::size_t i = 0; i < lines.size(); ++i) fs::remove(dir + "/M" + std::to_string(i) + ".TMP");
  const std::string conf = dir + "/BENCH.CONF";
  {
    std::ofstream c(conf);
    c << "[sdl]\nfullscreen=false\n[cpu]\ncore=" << core << "\ncycles=max\n[mixer]\nnosound=true\n"
      << "[speaker]\npcspeaker=false\n[autoexec]\nMOUNT C \"" << dir << "\" > NUL\nC:\n";
    for (std::size_t i = 0; i < lines.size(); ++i) c << lines[i] << "\nECHO x > M" << i << ".TMP\n";
    c << "EXIT\n";
  }
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + dir};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  const auto t0 = Clock::now();
  const pid_t pid = Spawn({dosbox, "-conf", conf}, env, dir);
  if (pid == 0) return {};
  std::vector<double> at;
  int status = 0;
  bool ended = false;
  double last = 0;
  while (at.size() < lines.size()) {
    struct stat st;
    const double now = Seconds_Since(t0);
    if (stat((dir + "/M" + std::to_string(at.size()) + ".TMP").c_str(), &st) == 0) {
      at.push_back(last = now);
      continue;
    }
    // Its start (some hundred milliseconds) counts with the first line.
    if (now - last > limit[at.size()] + (at.empty() ? 5 : 0)) break;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!ended) {
    if (at.size() < lines.size()) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (whole) *whole = at.size() == lines.size() ? Seconds_Since(t0) : -1;
  std::vector<double> spans(at.size());
  for (std::size_t i = 0; i < at.size(); ++i) spans[i] = at[i] - (i ? at[i - 1] : 0);
  return spans;
}

// Every line in sessions of DOSBox, each session begun with `warm_up` (its
// time not given); a line that ran out of time has -1 and the session after
// it goes on from the next line.
std::vector<double> Dosbox_Lines(const std::string& dosbox, const std::string& dir, const std::string& core,
                                 const std::string& warm_up, const std::vector<std::string>& lines,
                                 const std::vector<double>& expected) {
  std::vector<double> spans;
  while (spans.size() < lines.size()) {
    std::vector<std::string> session = {warm_up};
    std::vector<double> limit = {20};
    for (std::size_t i = spans.size(); i < lines.size(); ++i) {
      session.push_back(lines[i]);
      limit.push_back(5 + 10 * expected[i]);
    }
    const std::vector<double> got = Dosbox_Session(dosbox, dir, core, session, limit);
    if (got.empty()) {  // not even the warm-up: no DOSBox to measure
      spans.resize(lines.size(), -1);
      break;
    }
    spans.insert(spans.end(), got.begin() + 1, got.end());
    if (spans.size() < lines.size()) spans.push_back(-1);
  }
  return spans;
}

struct Dosbox_Results {
  double rate[kCount];
  double hello = -1, masm = -1;  // seconds
};

// The rates of every workload on one core: a session to learn how fast
// each goes there, then each with N = 0 and N for about a second.
Dosbox_Results Dosbox_Rates(const std::string& dosbox, const std::string& dir, const std::string& core,
                            const double (&ours)[kCount], const double (&ours_n)[kCount]) {
  Dosbox_Results r;
  std::fill(std::begin(r.rate), std::end(r.rate), -1.0);
  const auto rounds = [](double n) { return std::to_string(std::uint64_t(std::max(1.0, n))); };
  // The warm-up, half a second of the register loop at our speed: seconds
  // of DOSBox's, past the ramp-up of its cycles.
  const std::string warm_up = std::string("REGLOOP ") + rounds(ours[0] > 0 ? ours[0] * 0.5 : 1e7);
  std::vector<std::string> trial;
  std::vector<double> trial_expected;
  double trial_n[kCount];
  for (std::size_t i = 0; i < kCount; ++i) {
    trial_n[i] = ours[i] > 0 ? std::max(1.0, std::floor(ours_n[i] / 50)) : kWorkloads[i].first_n;
    trial.push_back(std::string(kWorkloads[i].program) + " " + rounds(trial_n[i]));
    trial_expected.push_back(1);
  }
  const std::vector<double> first = Dosbox_Lines(dosbox, dir, core, warm_up, trial, trial_expected);
  std::vector<std::string> lines;
  std::vector<double> expected;
  double n[kCount];
  for (std::size_t i = 0; i < kCount; ++i) {
    n[i] = first[i] > 0 ? std::min(2e9, std::max(1.0, std::floor(trial_n[i] / std::max(first[i], 0.002)))) : 0;
    lines.push_back(std::string(kWorkloads[i].program) + " 0");
    lines.push_back(std::string(kWorkloads[i].program) + " " + rounds(n[i]));
    expected.push_back(0.1);
    expected.push_back(n[i] > 0 ? 1 : 0.1);
  }
  lines.push_back("MASM BIG,BIG,NUL,NUL;");
  expected.push_back(5);
  const std::vector<double> spans = Dosbox_Lines(dosbox, dir, core, warm_up, lines, expected);
  if (std::getenv("TOLVANE_BENCH_DEBUG"))
    for (std::size_t i = 0; i < lines.size(); ++i) std::fprintf(stderr, "%s %s: %.3f s\n", core.c_str(), lines[i].c_str(), spans[i]);
  for (std::size_t i = 0; i < kCount; ++i) {
    const double none = spans[2 * i], some = spans[2 * i + 1];
    if (n[i] > 0 && none >= 0 && some > none) r.rate[i] = n[i] / (some - none);
    // Some of DOSBox's rates fall as a run goes on (file reads at
    // cycles=max: its cycles come down while the host does the reads), so
    // the N the first session promised runs out of time: once more with a
    // twentieth of it, given longer.
    if (n[i] > 0 && some < 0) {
      const double fewer = std::max(1.0, std::floor(n[i] / 20));
      const std::string program = kWorkloads[i].program;
      const std::vector<double> again =
          Dosbox_Lines(dosbox, dir, core, warm_up, {program + " 0", program + " " + rounds(fewer)}, {0.1, 4});
      if (again[0] >= 0 && again[1] > again[0]) r.rate[i] = fewer / (again[1] - again[0]);
    }
  }
  r.masm = spans[2 * kCount];
  // A program's start: DOSBox from its start to its end, running HELLO.
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    double whole = -1;
    if (!Dosbox_Session(dosbox, dir, core, {"HELLO"}, {20}, &whole).empty() && whole > 0) runs.push_back(whole);
  }
  r.hello = runs.empty() ? -1 : Median(runs);
  return r;
}

// ---- The table ---------------------------------------------------------------------------------

void Print_Row(const char* name, const char* unit, double ours, double normal, double dynamic, bool time) {
  const auto cell = [](double v) {
    char b[32];
    if (v < 0) std::snprintf(b, sizeof b, "%12s", "-");
    else std::snprintf(b, sizeof b, "%12.*f", v >= 100 ? 0 : v >= 10 ? 1 : 2, v);
    return std::string(b);
  };
  // The ratios say how many times ours is the faster: rate over rate, or
  // time over time the other way round.
  const auto ratio = [&](double other) {
    if (ours <= 0 || other <= 0) return cell(-1);
    return cell(time ? other / ours : ours / other);
  };
  std::printf("%-38s %-10s%s%s%s%s%s\n", name, unit, cell(ours).c_str(), cell(normal).c_str(), cell(dynamic).c_str(),
              ratio(normal).c_str(), ratio(dynamic).c_str());
}

double Children_Cpu_Ms() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1000 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1000;
}

long Children_Wake_Ups() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_nvcsw;
}

// The generated source MASM assembles: procedures of a few instructions.
void Write_Masm_Source(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "CODE SEGMENT\r\nASSUME CS:CODE, DS:CODE\r\n";
  for (int i = 0; i < 1000; ++i)
    out << "P" << i << " PROC NEAR\r\n  MOV AX, " << i << "\r\n  ADD AX, BX\r\n  SHL AX, 1\r\n  JZ L" << i
        << "\r\n  MOV CX, [BX+SI+" << 2 * i << "]\r\nL" << i << ":\r\n  RET\r\nP" << i << " ENDP\r\n";
  out << "CODE ENDS\r\nEND\r\n";
}

}  // namespace

int main() {
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string command = build + "/z/COMMAND.COM", programs = build + "/bench/cpu",
                    tests = build + "/tests/dos";
  if (access(command.c_str(), X_OK) != 0 || !fs::exists(programs + "/REGLOOP.COM") || !fs::exists(tests + "/HELLO.COM")) {
    std::printf("needs COMMAND.COM and the benchmark's DOS programs (nasm, bcc): not measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-cpu-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  for (const auto& e : fs::directory_iterator(programs))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
  for (const char* p : {"HELLO.COM", "POLL.COM", "ASKKEY.COM"}) fs::copy_file(tests + "/" + p, dir + "/" + p);
  {
    std::ofstream data(dir + "/BENCH.DAT", std::ios::binary);
    for (int i = 0; i < 128; ++i) data.put(char(i));
  }
  Write_Masm_Source(dir + "/BIG.ASM");
  const Machine m{command, dir, {"PATH=/usr/bin:/bin", "DOSDRIVES=C=" + dir, "DOSEMS=off"}};

  double ours[kCount], ours_n[kCount];
  for (std::size_t i = 0; i < kCount; ++i) ours[i] = Ours_Rate(m, kWorkloads[i], &ours_n[i]);
  std::vector<double> hello;
  for (int i = 0; i < 21; ++i) {
    const Timed t = m.Run("HELLO");
    if (t.exit_code == 0) hello.push_back(t.seconds);
  }
  double masm = -1;
  if (fs::exists(dir + "/MASM.EXE"))
    for (int i = 0; i < 3; ++i) {
      const Timed t = m.Run("MASM BIG,BIG,NUL,NUL;");
      if (t.exit_code == 0) masm = masm < 0 ? t.seconds : std::min(masm, t.seconds);
    }

  Dosbox_Results normal, dynamic;
  std::fill(std::begin(normal.rate), std::end(normal.rate), -1.0);
  std::fill(std::begin(dynamic.rate), std::end(dynamic.rate), -1.0);
  const std::string dosbox = Find_Dosbox();
  if (!dosbox.empty()) {
    normal = Dosbox_Rates(dosbox, dir, "normal", ours, ours_n);
    dynamic = Dosbox_Rates(dosbox, dir, "dynamic", ours, ours_n);
  }

  std::printf("%-38s %-10s%12s%12s%12s%12s%12s\n", "workload", "unit", "ours", "DOSBox norm", "DOSBox dyn",
              "x normal", "x dynamic");
  for (std::size_t i = 0; i < kCount; ++i) {
    const Workload& w = kWorkloads[i];
    const auto shown = [&](double rounds) { return rounds < 0 ? -1 : rounds * w.per_round / w.scale; };
    Print_Row(w.name, w.unit, shown(ours[i]), shown(normal.rate[i]), shown(dynamic.rate[i]), false);
  }
  const auto ms = [](double s) { return s < 0 ? -1 : s * 1000; };
  Print_Row("MASM 5.10 of 9,000 lines (run time)", "ms", ms(masm), ms(normal.masm), ms(dynamic.masm), true);
  Print_Row("HELLO.COM, start to exit", "ms", ms(hello.empty() ? -1 : Median(hello)), ms(normal.hello),
            ms(dynamic.hello), true);
  std::printf("(x: how many times ours is the faster. HELLO.COM: ours COMMAND /C HELLO, to stay under 5 ms;\n"
              " DOSBox's the emulator's run of it, from its start to its end%s)\n",
              dosbox.empty() ? "; no dosbox installed: its columns are empty" : "");

  // A program that polls for a key, two seconds with none coming. (Under
  // DOSBox the emulator outlives the timeout's signal to COMMAND, so its
  // time would not be counted here: the machine only.)
  const double before = Children_Cpu_Ms();
  Run_Timed({"/usr/bin/timeout", "2", command, "/C", "POLL"}, m.env, dir);
  const double used = Children_Cpu_Ms() - before;
  std::printf("a program polling for a key, 2 s: %.0f ms of processor time, %.1f%% of a core\n", used, used / 20);

  // A program that waits for a key in INT 21h 08h, two seconds with none
  // coming on a standard input that stays open: its wake-ups a second,
  // against the timer's 18.2.
  int keys[2];
  if (pipe2(keys, O_CLOEXEC) == 0) {
    const double cpu_before = Children_Cpu_Ms();
    const long woken_before = Children_Wake_Ups();
    Run_Timed({"/usr/bin/timeout", "2", command, "/C", "ASKKEY"}, m.env, dir, keys[0]);
    close(keys[0]);
    close(keys[1]);
    std::printf("a program waiting for a key, 2 s: %.1f wake-ups a second (the timer's: 18.2), %.0f ms of processor time\n",
                double(Children_Wake_Ups() - woken_before) / 2, Children_Cpu_Ms() - cpu_before);
  }
  fs::remove_all(dir);
  return 0;
}
