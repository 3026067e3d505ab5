// TOLVANE's start-up to its first complete frame, and the CPU time of one
// pass of the main loop (reload the colours and the menu, draw the screen,
// present it, wait). Measured twice: on the headless machine inside this
// process (no presenter), and with the real TOLVANE.EXE on a pseudo-terminal
// of 80 x 25 (presenter included), over a temporary folder as drive C:.
// Reports only; nothing is asserted.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/settings.h"
#include "support/headless.h"
#include "machine/boot.h"
#include "machine/runtime.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"

namespace {

double Cpu_Seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Boot(const std::string& dir) {
  machine::Settings config;
  std::string error;
  if (!machine::Parse_Settings({"DOSDRIVES=C=" + dir, "DOSCLOCK=1992-03-02T13:05:09", "DOSLOCKS="}, dir,
                          config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  machine::Boot(config, machine::Presentation::Headless, headless::Fresh_Host());
}

// Runs TOLVANE until the key script is used up; the menu is then waiting.
void Run_Until_Out_Of_Keys(const std::vector<std::string>& args) {
  try {
    rt::Run_Program(Tolvane_Main, args);
  } catch (const headless::Out_Of_Keys&) {
  }
}

double Seconds(const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; }

struct Terminal_Run {
  double first_frame = -1;   // seconds from the start to the banner and the clock on screen
  double cpu = 0;            // TOLVANE's user + system time
  std::size_t bytes = 0;     // sent to the terminal
};

// Starts TOLVANE.EXE on a pseudo-terminal, waits for its first frame, types
// `passes` times a letter whose entry is empty (one whole pass each), then
// Esc, and collects what the program cost.
Terminal_Run Run_In_Terminal(const std::string& exe, const std::string& dir, int passes) {
  Terminal_Run r;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return r;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("DOSDRIVES", ("C=" + dir).c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DOSCLOCK");
    execl(exe.c_str(), "TOLVANE.EXE", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string seen;
  auto drain = [&](int wait_ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    r.bytes += std::size_t(n);
    if (r.first_frame < 0) seen.append(buf, std::size_t(n));
    return true;
  };
  while (r.first_frame < 0) {
    if (!drain(2000)) break;
    if (seen.find("Version 2.4") != std::string::npos &&
        (seen.find("a.m.") != std::string::npos || seen.find("p.m.") != std::string::npos))
      r.first_frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  for (int i = 0; i < passes; ++i) {
    if (write(master, "a", 1) != 1) break;
    drain(1);   // one key a millisecond: the keyboard buffer never overflows
  }
  if (write(master, "\x1b", 1) != 1) {}
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, WNOHANG, &ru) == 0) drain(50);
  while (drain(50)) {
  }
  close(master);
  r.cpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
  return r;
}

}  // namespace

int main() {
  char templ[] = "/tmp/tolvane-bench-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  {
    std::string menu(kRecordSize, '\0');
    auto put = [&menu](int offset, const std::string& s) {
      menu[offset] = char(s.size());
      menu.replace(offset + 1, s.size(), s);
    };
    for (int k = 0; k < kEntries; ++k) put(k * 41, "Entry number " + std::to_string(k + 1));
    put(2934, "Benchmark menu");
    put(2983, "Sixteen entries, two titles");
    std::ofstream(dir + "/KERLOM.DAT", std::ios::binary) << menu;
    std::string scheme(25, '\0');
    for (int i = 0; i < 23; ++i) scheme[i] = char(1 + i % 7);
    scheme[23] = 7;
    std::ofstream(dir + "/MENUCOLS.DAT", std::ios::binary) << scheme;
    std::ofstream(dir + "/OTHER.DAT", std::ios::binary) << menu;
  }

  const int kStarts = 50;
  double wall = 0, cpu = 0;
  for (int i = 0; i < kStarts; ++i) {
    Boot(dir);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = Cpu_Seconds();
    Run_Until_Out_Of_Keys({});
    cpu += Cpu_Seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    machine::Shut_Down();
  }
  std::printf("headless: start-up to first frame: %.1f us wall, %.1f us CPU (mean of %d)\n", wall / kStarts * 1e6,
              cpu / kStarts * 1e6, kStarts);

  // With another menu named on the command line Esc only redraws: every Esc
  // is one whole pass of the main loop.
  const int kPasses = 2000;
  Boot(dir);
  std::vector<headless::Event> script(kPasses, headless::Event{headless::Event::Key, 0x011B});
  headless::Set_Script(script);
  const double c0 = Cpu_Seconds();
  const auto t0 = std::chrono::steady_clock::now();
  Run_Until_Out_Of_Keys({"OTHER.DAT"});
  const double pass_cpu = (Cpu_Seconds() - c0) / kPasses;
  const double pass_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kPasses;
  machine::Shut_Down();
  std::printf("headless: one main-loop pass (reload, draw; no presenter): %.1f us CPU, %.1f us wall (mean of %d)\n",
              pass_cpu * 1e6, pass_wall * 1e6, kPasses);

  // The real program on a pseudo-terminal: its start-up alone (Esc at once),
  // then with passes, so that the difference is what the passes cost.
  const std::string exe = std::string(TOLVANE_BUILD_DIR) + "/disk/TOLVANE.EXE";
  std::ofstream(dir + "/KERLOM.DAT", std::ios::binary) << std::string(kRecordSize, '\0');
  if (access(exe.c_str(), X_OK) == 0) {
    const int kRuns = 5, kTerminalPasses = 1000;
    double first = 0, cpu0 = 0;
    std::size_t bytes0 = 0;
    for (int i = 0; i < kRuns; ++i) {
      const Terminal_Run r = Run_In_Terminal(exe, dir, 0);
      first += r.first_frame;
      cpu0 += r.cpu;
      bytes0 += r.bytes;
    }
    first /= kRuns;
    cpu0 /= kRuns;
    bytes0 /= kRuns;
    // Every pass redraws the same screen, so the presenter has next to
    // nothing to send; the bytes per pass are near zero (the clock aside).
    const Terminal_Run r = Run_In_Terminal(exe, dir, kTerminalPasses);
    std::printf("TOLVANE.EXE on a pseudo-terminal: first frame after %.1f ms; start-up and end %.1f ms CPU, "
                "%zu bytes to the terminal (mean of %d)\n",
                first * 1e3, cpu0 * 1e3, bytes0, kRuns);
    std::printf("TOLVANE.EXE on a pseudo-terminal: one main-loop pass %.1f us CPU, %.1f bytes to the terminal "
                "(%d passes)\n",
                (r.cpu - cpu0) / kTerminalPasses * 1e6, (double(r.bytes) - double(bytes0)) / kTerminalPasses,
                kTerminalPasses);
  } else {
    std::printf("TOLVANE.EXE is not built: no pseudo-terminal measurement\n");
  }

  std::filesystem::remove_all(dir);
  return 0;
}
