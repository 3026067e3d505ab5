// A real DOS program from the menu: the time from the key that chooses a
// RESIDENT entry to the DOS program's first output on the terminal, with the
// real TOLVANE.EXE on a pseudo-terminal of 80 x 25 and no display. The
// program runs where DOSRUNNER says (the machine's own processor unless the
// environment names dosbox, which then runs headless and has its output
// copied out after the program ends). The entry runs the demo's DOSINFO.COM
// through COMMAND; each run is checked by the tail the program prints. For
// comparison, the emulator alone: dosbox started with a configuration that
// only exits.
// Reports only; nothing is asserted.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programs/menu/menu_file.h"
#include "pty_session.h"

namespace fs = std::filesystem;

namespace {

using Clock = Bench_Clock;

std::string Find_Dosbox() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/games", "/bin"}) {
    const std::string p = std::string(dir) + "/dosbox";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// A menu whose entry A runs D:\DOSINFO.COM with the tail " 0 bench".
void Write_Menu(const std::string& file) {
  std::string menu(kRecordSize, '\0');
  auto put = [&menu](int offset, int size, int index, const std::string& s) {
    const int at = offset + index * (size + 1);
    menu[at] = char(s.size());
    menu.replace(at + 1, s.size(), s);
  };
  put(0, 40, 0, "DOSINFO");
  put(656, 40, 0, "\\");
  put(1312, 1, 0, "D");
  put(1344, 13, 0, "DOSINFO.COM");
  put(2016, 40, 0, "0 bench");
  put(2704, 1, 0, "R");
  put(2934, 48, 0, "Bench DOS menu");
  std::ofstream(file, std::ios::binary) << menu;
}

// TOLVANE on the pseudo-terminal, with what it sent since the last Forget.
struct Pty_Program {
  Pty_Session pty;
  std::string seen;

  bool Start(const std::string& exe, const std::string& dir, const std::string& drives) {
    return pty.Start(exe, dir,
                     {"DOSDRIVES=" + drives, "TERM=xterm-256color", "DOSEMS=off", "DISPLAY", "WAYLAND_DISPLAY",
                      "COMSPEC", "DOSRUNNER"});
  }
  // Reads until `text` has arrived since the last Forget, or `ms` passed.
  bool Wait_For(const std::string& text, int ms) {
    const auto t0 = Clock::now();
    while (seen.find(text) == std::string::npos) {
      const int left = ms - int(Ms_Since(t0));
      if (left <= 0) return false;
      if (!pty.Read(left, seen) && pty.Closed()) return false;
    }
    return true;
  }
  void Forget() { seen.clear(); }
  void Key(const char* k) { pty.Type(std::string_view(k, 1)); }
  void End() { pty.End(); }
};

void Report(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("%s: no complete run\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("%s: mean %.0f ms, median %.0f ms, min %.0f ms, max %.0f ms (%zu runs)\n", what, sum / double(ms.size()),
              ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

}  // namespace

int main() {
  const std::string dosbox = Find_Dosbox();
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string exe = build + "/disk/TOLVANE.EXE", dosinfo = build + "/disk/DOSINFO.COM";
  if (access(exe.c_str(), X_OK) != 0 || !fs::exists(dosinfo)) {
    std::printf("needs TOLVANE.EXE and DOSINFO.COM: not measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-dos-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  fs::create_directories(dir + "/apps");
  fs::copy_file(dosinfo, dir + "/apps/DOSINFO.COM");
  Write_Menu(dir + "/KERLOM.DAT");

  // The emulator alone: start, run an empty autoexec, exit.
  std::ofstream(dir + "/EXIT.CONF") << "[mixer]\nnosound=true\n[autoexec]\nEXIT\n";
  std::vector<double> alone;
  for (int i = 0; i < 5 && !dosbox.empty(); ++i) {
    const auto t0 = Clock::now();
    const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 '" + dosbox + "' -conf '" + dir +
                            "/EXIT.CONF' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) alone.push_back(Ms_Since(t0));
  }

  Pty_Program p;
  std::vector<double> key_to_output;
  const std::string drives = "C=" + dir + ",D=" + dir + "/apps,Z=" + build + "/z:ro";
  if (p.Start(exe, dir, drives) && p.Wait_For("Bench DOS menu", 10000)) {
    for (int i = 0; i < 5; ++i) {
      usleep(300 * 1000);   // a person's pause between looking and pressing
      p.Forget();
      const auto t0 = Clock::now();
      p.Key("a");
      if (!p.Wait_For("Command tail: [ 0 bench]", 30000)) break;
      key_to_output.push_back(Ms_Since(t0));
      p.Forget();
      if (!p.Wait_For("Bench DOS menu", 30000)) break;
    }
  }
  p.End();
  Report(getenv("DOSRUNNER") && std::string(getenv("DOSRUNNER")) == "dosbox"
             ? "key to the DOS program's first output (TOLVANE.EXE, COMMAND, dosbox headless)"
             : "key to the DOS program's first output (TOLVANE.EXE, COMMAND, the machine's CPU)",
         key_to_output);
  Report("dosbox alone, start to exit with an empty autoexec", alone);
  fs::remove_all(dir);
  return 0;
}
