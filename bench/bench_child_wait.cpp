// The cost of running a program from the menu, measured on the real
// TOLVANE.EXE on a pseudo-terminal of 80 x 25 at a human key rate (one key
// every 300 ms): the time from the key of a RESIDENT entry that runs `true`
// until the menu is back, against the time of `sh -c true` alone; and how
// often TOLVANE and the COMMAND it runs wake up while the program sleeps
// (context switches a second, from /proc/PID/status), and how often TOLVANE
// wakes while it idles at the menu. Reports only.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"

namespace {

using Clock = Bench_Clock;
constexpr int kRecordSize = 3032;
constexpr int kPasses = 30;
constexpr auto kKeyInterval = std::chrono::milliseconds(300);
const char kTitle[] = "Child wait benchmark";

// The menu: entry A runs `true`, entry B sleeps; both RESIDENT, so each run
// goes through COMMAND /C. The programs are copies of the host's, on C:.
void Write_Menu(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::copy_file("/bin/true", dir + "/TRUE", fs::copy_options::overwrite_existing);
  fs::copy_file("/bin/sleep", dir + "/SLEEP", fs::copy_options::overwrite_existing);
  std::string rec(kRecordSize, '\0');
  auto put = [&rec](int offset, int size, int index, const std::string& s) {
    const int at = offset + index * (size + 1);
    rec[std::size_t(at)] = char(s.size());
    rec.replace(std::size_t(at + 1), s.size(), s);
  };
  const struct { const char* name; const char* command; const char* parameters; } entries[] = {
      {"Run true", "TRUE", ""}, {"Sleep three seconds", "SLEEP", "3"}};
  for (int i = 0; i < 2; ++i) {
    put(0, 40, i, entries[i].name);
    put(656, 40, i, "\\");
    put(1312, 1, i, "C");
    put(1344, 13, i, entries[i].command);
    put(2016, 40, i, entries[i].parameters);
    put(2704, 1, i, "R");
  }
  put(2934, 48, 0, kTitle);
  std::ofstream(dir + "/KERLOM.DAT", std::ios::binary) << rec;
}

// TOLVANE on the pseudo-terminal, with what it sent since the last Clear.
struct Terminal {
  Pty_Session pty;
  pid_t pid = -1;
  std::string seen;

  bool Start(const std::string& exe, const std::string& dir, const std::string& z) {
    if (!pty.Start(exe, dir, {"DOSDRIVES=C=" + dir + ",Z=" + z + ":ro", "COMSPEC", "TERM=xterm-256color"})) return false;
    pid = pty.Pid();
    return true;
  }
  // Reads what arrives for up to `ms`; false when nothing came.
  bool Drain(int ms) { return pty.Read(ms, seen); }
  // Waits until `text` has arrived since the last Clear.
  bool Wait_For(const std::string& text, int timeout_ms = 5000) {
    const auto t0 = Clock::now();
    while (seen.find(text) == std::string::npos) {
      if (Ms_Since(t0) > timeout_ms) return false;
      Drain(50);
    }
    return true;
  }
  void Clear() { seen.clear(); }
  void Type(const char* key) { pty.Type(key); }
  void End() { pty.End(); }
};

long Context_Switches(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = -1;
  while (std::getline(f, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total = std::max(total, 0L) + std::atol(line.substr(line.find(':') + 1).c_str());
    }
  }
  return total;
}

std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t c;
  while (f >> c) out.push_back(c);
  return out;
}

std::string Name(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
  std::string s;
  std::getline(f, s);
  return s;
}

struct Stats { double median, mean, low, high; };
Stats Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {v[v.size() / 2], sum / double(v.size()), v.front(), v.back()};
}

double Shell_True_Ms() {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return Ms_Since(t0);
}

}  // namespace

int main() {
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string exe = build + "/disk/TOLVANE.EXE", z = build + "/z";
  if (access(exe.c_str(), X_OK) != 0 || access((z + "/COMMAND.COM").c_str(), R_OK) != 0) {
    std::printf("TOLVANE.EXE or COMMAND.COM is not built: nothing measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  Write_Menu(dir);

  Terminal t;
  if (!t.Start(exe, dir, z) || !t.Wait_For(kTitle)) {
    std::printf("TOLVANE did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(kKeyInterval);

  // Idle at the menu: the clock changes once a second, and so should the
  // program wake.
  {
    t.Drain(0);
    const long before = Context_Switches(t.pid);
    const auto t0 = Clock::now();
    while (Ms_Since(t0) < 3000) t.Drain(50);
    const long after = Context_Switches(t.pid);
    if (before >= 0 && after >= 0)
      std::printf("idle at the menu: TOLVANE wakes %.1f times a second\n", double(after - before) / (Ms_Since(t0) / 1000));
  }

  // Key to menu: the run has happened when the terminal was handed over
  // (the alternate screen left) and no error was shown, and the menu is back
  // when its title is sent again after that.
  std::vector<double> run_ms;
  int failed = 0;
  for (int i = 0; i < kPasses; ++i) {
    t.Drain(0);
    t.Clear();
    const auto t0 = Clock::now();
    t.Type("a");
    const bool handed = t.Wait_For("\x1b[?1049l");
    const std::size_t at = t.seen.find("\x1b[?1049l");
    bool back = false;
    while (handed && Ms_Since(t0) < 5000) {
      if (t.seen.find(kTitle, at) != std::string::npos) { back = true; break; }
      t.Drain(50);
    }
    const double ms = Ms_Since(t0);
    // A run that failed says so on the screen before the menu comes back.
    const bool ran = t.seen.find("Bad command") == std::string::npos && t.seen.find("DOS Error") == std::string::npos &&
                     t.seen.find("Exec failure") == std::string::npos;
    if (back && ran) run_ms.push_back(ms);
    else ++failed;
    std::this_thread::sleep_for(kKeyInterval - std::chrono::duration_cast<Clock::duration>(Clock::now() - t0));
  }
  std::vector<double> sh_ms;
  for (int i = 0; i < kPasses; ++i) sh_ms.push_back(Shell_True_Ms());
  if (!run_ms.empty()) {
    const Stats r = Summary(run_ms), s = Summary(sh_ms);
    std::printf("RESIDENT run of true, key to menu back: median %.1f ms, mean %.1f ms (%.1f to %.1f; %zu passes, %d failed)\n",
                r.median, r.mean, r.low, r.high, run_ms.size(), failed);
    std::printf("sh -c true alone: median %.1f ms, mean %.1f ms (%.1f to %.1f; %d runs)\n", s.median, s.mean, s.low,
                s.high, kPasses);
    std::printf("difference of the medians: %.1f ms\n", r.median - s.median);
  } else {
    std::printf("no RESIDENT run came back (%d failed)\n", failed);
  }

  // Wake-ups while the child sleeps: over one second in the middle of its
  // three, TOLVANE and every process between it and `sleep`.
  t.Drain(0);
  t.Clear();
  t.Type("b");
  if (t.Wait_For("\x1b[?1049l")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<pid_t> chain{t.pid};
    for (pid_t p = t.pid;;) {
      const std::vector<pid_t> c = Children(p);
      if (c.empty()) break;
      p = c.front();
      chain.push_back(p);
    }
    std::vector<long> before;
    for (pid_t p : chain) before.push_back(Context_Switches(p));
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = Ms_Since(t0) / 1000;
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const long after = Context_Switches(chain[k]);
      if (before[k] < 0 || after < 0) continue;
      std::printf("while the child sleeps: %s (pid %d) wakes %.1f times a second\n", Name(chain[k]).c_str(),
                  int(chain[k]), double(after - before[k]) / seconds);
    }
    t.Clear();
    if (!t.Wait_For(kTitle, 8000)) std::printf("the menu did not come back after the sleep\n");
  } else {
    std::printf("the sleeping entry did not start\n");
  }
  t.End();
  std::filesystem::remove_all(dir);
  return 0;
}
