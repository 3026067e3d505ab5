// DOS programs on the machine's processor, against DOSBox in the same run
// where it is installed:
//   - COMMAND /C to the first output byte of a small program (HELLO.COM),
//     with the built-in CPU and with DOSRUNNER=dosbox;
//   - a tight DEC/JNZ loop (LOOP.COM) in instructions per second, and the
//     same loop in DOSBox at its default speed and at cycles=max;
//   - an INT 21h round trip (RTRIP.COM: 1,000,000 calls of 19h);
//   - the processor time of a program that polls for a key (POLL.COM, INT
//     21h 0Bh in a loop) over two seconds with no key coming; a program
//     that waits in INT 21h 08h sleeps in the host's wait for input, with no
//     wake-up but the timer's, as the last row shows.
// The programs are the test programs of tests/dos. Reports only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double Ms_Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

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

// Runs `argv` in `dir` with `env`; gives the milliseconds to its first
// output byte (and, in `total`, to its end). -1 when it printed nothing.
// Standard input is /dev/null, or `input` where one is given.
double Run_Timed(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
                 double* total = nullptr, int input = -1) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (input >= 0) posix_spawn_file_actions_adddup2(&fa, input, 0);
  else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  const std::string here = fs::current_path().string();
  fs::current_path(dir);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  double first = -1;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
      if (first < 0) first = Ms_Since(t0);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (total) *total = Ms_Since(t0);
  close(out[0]);
  return first;
}

double Children_Cpu_Ms() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1000 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1000;
}

// How often the ended children have gone to sleep and been woken (their
// voluntary context switches, every thread counted).
long Children_Wake_Ups() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_nvcsw;
}

// DOSBox alone running `program` from `dir` (or nothing), at `cycles`; the
// whole run's milliseconds.
double Dosbox_Run(const std::string& dosbox, const std::string& dir, const std::string& program, const std::string& cycles) {
  const std::string conf = dir + "/BENCH.CONF";
  std::ofstream(conf) << "[sdl]\nfullscreen=false\n[cpu]\ncycles=" << cycles
                      << "\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nMOUNT C \"" << dir
                      << "\" > NUL\nC:\n" << program << "\nEXIT\n";
  const auto t0 = Clock::now();
  const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" + dosbox + "' -conf '" + conf +
                          "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return -1;
  return Ms_Since(t0);
}

}  // namespace

int main() {
  const std::string build = TOLVANE_BUILD_DIR;
  const std::string command = build + "/z/COMMAND.COM", programs = build + "/tests/dos";
  if (access(command.c_str(), X_OK) != 0 || !fs::exists(programs + "/LOOP.COM")) {
    std::printf("needs COMMAND.COM and the DOS test programs (nasm): not measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-cpu-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  for (const char* p : {"HELLO.COM", "LOOP.COM", "RTRIP.COM", "POLL.COM", "ASKKEY.COM"}) fs::copy_file(programs + "/" + p, dir + "/" + p);
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "DOSDRIVES=C=" + dir, "DOSEMS=off"};
  std::vector<std::string> env_dosbox = env;
  env_dosbox.push_back("DOSRUNNER=dosbox");
  const std::string dosbox = Find_Dosbox();

  // Start to first output.
  std::vector<double> first, first_dosbox;
  for (int i = 0; i < 20; ++i) first.push_back(Run_Timed({command, "/C", "HELLO"}, env, dir));
  if (!dosbox.empty())
    for (int i = 0; i < 3; ++i) first_dosbox.push_back(Run_Timed({command, "/C", "HELLO"}, env_dosbox, dir));
  std::printf("COMMAND /C HELLO to first output: machine median %.1f ms", Median(first));
  if (!first_dosbox.empty())
    std::printf(", DOSRUNNER=dosbox median %.0f ms (machine %.2f%% of it)", Median(first_dosbox),
                100 * Median(first) / Median(first_dosbox));
  std::printf("\n");

  // The loop and the round trips, less the start and end of a small program.
  double hello_total = 0, loop_total = 0, rtrip_total = 0;
  std::vector<double> base;
  for (int i = 0; i < 5; ++i) {
    Run_Timed({command, "/C", "HELLO"}, env, dir, &hello_total);
    base.push_back(hello_total);
  }
  Run_Timed({command, "/C", "LOOP"}, env, dir, &loop_total);
  Run_Timed({command, "/C", "RTRIP"}, env, dir, &rtrip_total);
  const double loop_ms = loop_total - Median(base), rtrip_ms = rtrip_total - Median(base);
  std::printf("tight loop (1,000,000,000 instructions): %.0f ms, %.0f M instructions/s\n", loop_ms, 1e6 / loop_ms);
  std::printf("INT 21h round trip (1,000,000 calls of 19h): %.0f ms, %.2f us a call\n", rtrip_ms, rtrip_ms / 1000);

  if (!dosbox.empty()) {
    // The same loop, 50,000,000 rounds: its count is the dword after MOV ECX.
    std::ifstream in(dir + "/LOOP.COM", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::uint32_t rounds = 50000000;
    std::memcpy(bytes.data() + 2, &rounds, 4);
    std::ofstream(dir + "/LOOP50M.COM", std::ios::binary) << bytes;
    for (const char* cycles : {"auto", "max"}) {
      const double alone = Dosbox_Run(dosbox, dir, "", cycles);
      const double run = Dosbox_Run(dosbox, dir, "LOOP50M.COM", cycles);
      if (alone > 0 && run > alone)
        std::printf("DOSBox cycles=%s: the loop of 100,000,000 instructions %.0f ms, %.0f M instructions/s\n", cycles,
                    run - alone, 1e5 / (run - alone));
    }
  }

  // A program that polls for a key, two seconds with none coming. (Under
  // DOSBox the emulator outlives the timeout's signal to COMMAND, so its
  // time would not be counted here: the machine only.)
  const double before = Children_Cpu_Ms();
  Run_Timed({"/usr/bin/timeout", "2", command, "/C", "POLL"}, env, dir);
  const double used = Children_Cpu_Ms() - before;
  std::printf("a program polling for a key, 2 s: %.0f ms of processor time, %.1f%% of a core\n", used, used / 20);

  // A program that waits for a key in INT 21h 08h, two seconds with none
  // coming on a standard input that stays open: its wake-ups a second,
  // against the timer's 18.2.
  int keys[2];
  if (pipe2(keys, O_CLOEXEC) == 0) {
    const double cpu_before = Children_Cpu_Ms();
    const long woken_before = Children_Wake_Ups();
    Run_Timed({"/usr/bin/timeout", "2", command, "/C", "ASKKEY"}, env, dir, nullptr, keys[0]);
    close(keys[0]);
    close(keys[1]);
    std::printf("a program waiting for a key, 2 s: %.1f wake-ups a second (the timer's: 18.2), %.0f ms of processor time\n",
                double(Children_Wake_Ups() - woken_before) / 2, Children_Cpu_Ms() - cpu_before);
  }
  fs::remove_all(dir);
  return 0;
}
