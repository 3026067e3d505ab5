// The swapping launcher: the host memory (resident set, from /proc/PID/status)
// of the real TOLVANE.EXE on a pseudo-terminal, idle at its menu and while a
// RESIDENT entry's program runs, with the image in EMS and in the swap file;
// and, inside this process, the time of one swap-out and swap-in (a run
// whose EXEC fails, so no process start is counted). Reports only.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/settings.h"
#include "programs/launch/launcher.h"
#include "programs/launch/run_entry.h"
#include "programs/launch/swap_area.h"
#include "machine/boot.h"
#include "machine/memory.h"
#include "machine/runtime.h"
#include "pty_session.h"

namespace fs = std::filesystem;

namespace {

std::string dir;
std::uint32_t heap_bytes = 0;
bool ems = true;

void Boot() {
  std::vector<std::string> env = {"DOSDRIVES=C=" + dir, "DOSLOCKS=", "DOSEMS=" + std::string(ems ? "8192" : "off")};
  machine::Settings config;
  std::string error;
  if (!machine::Parse_Settings(env, dir, config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  machine::Boot(config, machine::Presentation::Headless);
}

void Measure(const std::vector<std::string>&) {
  Launcher_Init();
  // A heap the size of a busy menu program's, so there is an image to move.
  const std::uint32_t block = rt::Get_Mem(heap_bytes);
  std::memset(mem::Ptr(block), 0x5A, heap_bytes);
  const std::uint32_t image = rt::Heap_Ptr() - rt::Swap_Boundary();
  constexpr int kRounds = 50;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) Run_Swapped("C:\\NOPE.EXE", false, nullptr, "KWZ.$$$");
  const auto t1 = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count() / kRounds;
  std::printf("in process, %-10s image %7u B: swap out+in %.3f ms\n", ems ? "EMS" : "swap file", image, ms);
  rt::Free_Mem(block, heap_bytes);
}

// The resident set of a process in KiB (-1 when it is gone).
long Rss_Kib(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// A menu whose entry A sleeps two seconds, RESIDENT (so TOLVANE swaps out).
void Write_Sleep_Menu(const std::string& folder) {
  constexpr int kRecordSize = 3032;
  std::string rec(kRecordSize, '\0');
  auto put = [&rec](int offset, int size, const std::string& text) {
    rec[std::size_t(offset)] = char(text.size());
    rec.replace(std::size_t(offset + 1), text.size(), text);
    (void)size;
  };
  put(0, 40, "Sleep");
  put(656, 40, "\\");
  put(1312, 1, "C");
  put(1344, 13, "SLEEP");
  put(2016, 40, "2");
  put(2704, 1, "R");
  put(2934, 48, "Swap benchmark");
  std::FILE* f = std::fopen((folder + "/KERLOM.DAT").c_str(), "wb");
  if (!f) return;
  std::fwrite(rec.data(), 1, rec.size(), f);
  std::fclose(f);
  fs::copy_file("/bin/sleep", folder + "/SLEEP", fs::copy_options::overwrite_existing);
}

bool Wait_For(Pty_Session& pty, std::string& seen, const std::string& text, int timeout_ms) {
  const auto t0 = Bench_Clock::now();
  while (seen.find(text) == std::string::npos) {
    if (Ms_Since(t0) > timeout_ms || pty.Closed()) return false;
    pty.Read(50, seen);
  }
  return true;
}

// TOLVANE.EXE's own resident set: idle at the menu, and while the entry's
// program sleeps (TOLVANE swapped out to EMS or to the swap file).
void Measure_Tolvane(const std::string& build, bool in_ems) {
  const std::string exe = build + "/disk/TOLVANE.EXE", z = build + "/z";
  if (access(exe.c_str(), X_OK) != 0 || access((z + "/COMMAND.COM").c_str(), R_OK) != 0) {
    std::printf("TOLVANE.EXE or COMMAND.COM is not built: nothing measured\n");
    return;
  }
  char templ[] = "/tmp/tolvane-bench-swap-XXXXXX";
  if (!mkdtemp(templ)) return;
  const std::string folder = templ;
  Write_Sleep_Menu(folder);
  Pty_Session pty;
  std::string seen;
  if (!pty.Start(exe, folder, {"DOSDRIVES=C=" + folder + ",Z=" + z + ":ro", "COMSPEC", "TERM=xterm-256color",
                               std::string("DOSEMS=") + (in_ems ? "8192" : "off")}) ||
      !Wait_For(pty, seen, "Swap benchmark", 5000)) {
    std::printf("TOLVANE did not start\n");
    fs::remove_all(folder);
    return;
  }
  while (pty.Read(300, seen)) {}
  const long idle = Rss_Kib(pty.Pid());
  seen.clear();
  pty.Type("a");
  long during = -1;
  if (Wait_For(pty, seen, "\x1b[?1049l", 5000)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    during = Rss_Kib(pty.Pid());
  }
  const bool back = Wait_For(pty, seen, "Swap benchmark", 8000);
  std::printf("TOLVANE.EXE, image in %-9s: resident set idle %6ld KiB, while the program runs %6ld KiB%s\n",
              in_ems ? "EMS" : "swap file", idle, during, back ? "" : " (the menu did not come back)");
  pty.End();
  fs::remove_all(folder);
}

}  // namespace

int main() {
  Measure_Tolvane(TOLVANE_BUILD_DIR, true);
  Measure_Tolvane(TOLVANE_BUILD_DIR, false);

  char templ[] = "/tmp/tolvane-bench-swap-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  dir = templ;
  for (std::uint32_t kib : {64u, 256u, 480u}) {
    heap_bytes = kib * 1024;
    for (bool e : {true, false}) {
      ems = e;
      Boot();
      rt::Run_Program(Measure, {});
      machine::Shut_Down();
    }
  }
  fs::remove_all(dir);
  return 0;
}
