// The swapping launcher: host memory (resident set) of the program idle and
// while a child runs, with the image in EMS and in the swap file; and the
// time of one swap-out and swap-in (a run whose EXEC fails, so no process
// start is counted). Reports only; nothing is asserted.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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
#include "support/machine_probes.h"

namespace fs = std::filesystem;

namespace {

// Resident set of the whole process in KiB, read without allocating (also
// from the signal handler).
long Rss_Kib() {
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return -1;
  char buf[128] = {};
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  long size = 0, resident = 0;
  std::sscanf(buf, "%ld %ld", &size, &resident);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

volatile long during_rss = -1;
volatile std::uint64_t during_space = 0;

void On_Child(int) {
  during_rss = Rss_Kib();
  during_space = probes::Resident_Bytes(0, mem::kConventionalTop);
}

std::string dir;
fs::path child;
std::uint32_t heap_bytes = 0;
bool ems = true;

void Boot() {
  std::vector<std::string> env = {"DOSDRIVES=C=" + dir, "DOSLOCKS=", "DOSEMS=" + std::string(ems ? "8192" : "off"),
                                  "CHILD_SIGNAL_PARENT=USR1", "CHILD_REPORT=/dev/null"};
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
  // A heap the size of a busy menu program's, touched so it is resident.
  const std::uint32_t block = rt::Get_Mem(heap_bytes);
  std::memset(mem::Ptr(block), 0x5A, heap_bytes);
  const std::uint32_t image = rt::Heap_Ptr() - rt::Swap_Boundary();

  const long idle_rss = Rss_Kib();
  const std::uint64_t idle_space = probes::Resident_Bytes(0, mem::kConventionalTop);
  during_rss = -1;
  struct sigaction sa {}, old {};
  sa.sa_handler = On_Child;
  sigaction(SIGUSR1, &sa, &old);
  const int ran = Run_Swapped(child.string().insert(0, "C:\\").c_str(), false, nullptr, "KWZ.$$$");
  sigaction(SIGUSR1, &old, nullptr);

  constexpr int kRounds = 50;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) Run_Swapped("C:\\NOPE.EXE", false, nullptr, "KWZ.$$$");
  const auto t1 = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count() / kRounds;

  std::printf("%-10s image %7u B  run %d  rss idle %6ld KiB, child running %6ld KiB  "
              "conventional memory resident idle %5llu KiB, child running %5llu KiB  swap out+in %.3f ms\n",
              ems ? "EMS" : "swap file", image, ran, idle_rss, static_cast<long>(during_rss),
              static_cast<unsigned long long>(idle_space / 1024), static_cast<unsigned long long>(during_space / 1024),
              ms);
  rt::Free_Mem(block, heap_bytes);
}

}  // namespace

int main() {
  char templ[] = "/tmp/tolvane-bench-swap-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  dir = templ;
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const fs::path built = exe.parent_path().parent_path() / "child" / "CHILD.EXE";
  if (!fs::exists(built)) {
    std::fprintf(stderr, "the test child is not built: %s\n", built.c_str());
    return 2;
  }
  child = "CHILD.EXE";
  fs::copy_file(built, fs::path(dir) / child);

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
