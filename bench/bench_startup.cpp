// TOLVANE's start-up to its first complete frame, and the CPU time of one
// pass of the main loop (reload the colours and the menu, draw the screen,
// present it, wait), on the headless machine over a temporary folder.
// Reports only; nothing is asserted.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/terminal.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "shell/main_loop.h"
#include "shell/menu_file.h"

namespace {

double Cpu_Seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Boot(const std::string& dir) {
  host::Config config;
  std::string error;
  if (!host::Parse_Config({"DOSDRIVES=C=" + dir, "DOSCLOCK=1992-03-02T13:05:09", "DOSLOCKS="}, dir,
                          config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  machine::Boot(config, machine::Presentation::Headless);
}

// Runs TOLVANE until the key script is used up; the menu is then waiting.
void Run_Until_Out_Of_Keys(const std::vector<std::string>& args) {
  try {
    rt::Run_Program(Tolvane_Main, args);
  } catch (const headless::Out_Of_Keys&) {
  }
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
  std::printf("start-up to first frame: %.1f us wall, %.1f us CPU (mean of %d)\n", wall / kStarts * 1e6,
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
  std::printf("one main-loop pass (reload, draw, present): %.1f us CPU, %.1f us wall (mean of %d)\n",
              pass_cpu * 1e6, pass_wall * 1e6, kPasses);

  std::filesystem::remove_all(dir);
  return 0;
}
