// Real DOS programs as a user runs them, on the machine and in DOSBox 0.74
// where it is installed (cycles=max, the normal and the dynamic core):
//   - the build of tests/dos/wordcount: NMAKE running CL (three passes a
//     file), MASM, LIB and LINK over three C files and one assembler file,
//     through COMMAND for a CD, then the built program;
//   - SORT (tests/dos/sort, built once with CL) over 2,500 lines of 64 KB:
//     an insertion sort in C, some three million string comparisons.
// Ours: COMMAND /C from start to exit in a fresh copy of the folder, the
// better of three runs. DOSBox: the same line in a session, less an empty
// session (the emulator's own start and end), the better of two.
// Reports only; nothing is asserted.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kDos = fs::path(TOLVANE_SOURCE_DIR) / "tests" / "dos";
const fs::path kCommand = fs::path(TOLVANE_BUILD_DIR) / "z" / "COMMAND.COM";

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Seconds `command` took through the shell; negative when it failed.
double Timed(const std::string& command) {
  const auto t0 = Clock::now();
  const int status = std::system(command.c_str());
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// The tools in C:\BIN beside a project's sources, as the tests lay them out.
void Lay_Out(const fs::path& c, const std::string& project) {
  fs::remove_all(c);
  fs::create_directories(c);
  fs::copy(kDos / "msdos" / "tools4", c / "BIN", fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(kDos / project))
    if (e.path().filename() != "expected") fs::copy(e.path(), c / e.path().filename(), fs::copy_options::recursive);
}

double Ours(const fs::path& c, const std::string& line) {
  return Timed("cd " + Quoted(c.string()) + " && env -i PATH=/usr/bin:/bin DOSDRIVES=C=" + Quoted(c.string()) +
               " timeout 300 " + Quoted(kCommand.string()) + " /C " + Quoted(line) + " </dev/null >/dev/null 2>&1");
}

bool Have_Dosbox() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

// A session of DOSBox over `c` that runs `line` (none: only starts and
// ends), headless, with a configuration and a home folder of its own.
double Dosbox(const fs::path& root, const fs::path& c, const std::string& core, const std::string& line) {
  const fs::path conf = root / ("dosbox-" + core + ".conf");
  std::ofstream(conf) << "[cpu]\ncore=" << core << "\ncycles=max\n[mixer]\nnosound=true\n";
  std::string command = "cd " + Quoted(root.string()) + " && HOME=" + Quoted(root.string()) +
                        " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf " +
                        Quoted(conf.string()) + " -c " + Quoted("mount c " + c.string()) + " -c c:";
  if (!line.empty()) command += " -c " + Quoted(line);
  return Timed(command + " -c exit >/dev/null 2>&1");
}

void Report(const char* name, double ours, const double theirs[2]) {
  std::printf("%-28s %8.3f s", name, ours);
  for (int i = 0; i < 2; i++)
    if (theirs[i] > 0 && ours > 0)
      std::printf("   %8.3f s %6.1fx", theirs[i], theirs[i] / ours);
    else
      std::printf("   %8s   %6s ", "-", "-");
  std::printf("\n");
}

}  // namespace

int main() {
  if (!fs::exists(kCommand)) {
    std::printf("COMMAND.COM is not built\n");
    return 0;
  }
  std::string t = (fs::temp_directory_path() / "tolvane-bench-real-XXXXXX").string();
  const fs::path root = mkdtemp(t.data());
  const fs::path c = root / "c";
  const bool dosbox = Have_Dosbox();

  // The sort's input: lines of one to five words and a number.
  const char* words[] = {"alpha", "Bravo", "charlie", "delta", "Echo", "foxtrot", "golf", "hotel",
                         "India", "juliet", "kilo",  "lima",    "Mike",  "november", "oscar", "papa"};
  std::uint32_t seed = 2;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::string lines;
  for (int i = 0; i < 2500; i++) {
    for (std::uint32_t w = 1 + next() % 5; w-- > 0;) lines += std::string(words[next() % 16]) + " ";
    lines += std::to_string(next() % 100000) + "\r\n";
  }

  std::printf("%-28s %10s   %18s   %18s\n", "", "ours", "DOSBox normal", "DOSBox dynamic");
  // The build: each run in a fresh copy, so NMAKE finds everything to do.
  {
    double ours = 1e9;
    for (int i = 0; i < 3; i++) {
      Lay_Out(c, "wordcount");
      const double s = Ours(c, "BUILD.BAT");
      ours = s < 0 ? -1 : std::min(ours, s);
      if (s < 0) break;
    }
    double theirs[2] = {-1, -1};
    const char* cores[2] = {"normal", "dynamic"};
    for (int k = 0; dosbox && k < 2; k++) {
      double best = 1e9;
      for (int i = 0; i < 2; i++) {
        Lay_Out(c, "wordcount");
        const double empty = Dosbox(root, c, cores[k], "");
        const double full = Dosbox(root, c, cores[k], "CALL BUILD.BAT");
        if (empty < 0 || full < 0 || !fs::exists(c / "WORDS.OUT")) {
          best = -1;
          break;
        }
        best = std::min(best, full - empty);
      }
      theirs[k] = best;
    }
    Report("NMAKE build (CL, MASM, LIB)", ours, theirs);
  }
  // The sort, SORT.EXE built once on the machine.
  {
    Lay_Out(c, "sort");
    std::ofstream(c / "LINES.TXT", std::ios::binary) << lines;
    double ours = -1;
    if (Ours(c, "BUILD.BAT") >= 0) {
      ours = 1e9;
      for (int i = 0; i < 3 && ours > 0; i++) ours = std::min(ours, Ours(c, "SORT < LINES.TXT > SORTED.TXT"));
    }
    double theirs[2] = {-1, -1};
    const char* cores[2] = {"normal", "dynamic"};
    for (int k = 0; dosbox && ours > 0 && k < 2; k++) {
      double best = 1e9;
      for (int i = 0; i < 2; i++) {
        const double empty = Dosbox(root, c, cores[k], "");
        const double full = Dosbox(root, c, cores[k], "SORT < LINES.TXT > SORTED.TXT");
        if (empty < 0 || full < 0) {
          best = -1;
          break;
        }
        best = std::min(best, full - empty);
      }
      theirs[k] = best;
    }
    Report("SORT, 2,500 lines", ours, theirs);
  }
  if (!dosbox) std::printf("(DOSBox is not installed: its columns are empty)\n");
  std::printf("(the DOSBox columns: its time, then how many times ours)\n");
  fs::remove_all(root);
  return 0;
}
