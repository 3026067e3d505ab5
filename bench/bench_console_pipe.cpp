// A DOS program's console output to a pipe: 10 MiB through INT 21h 02h (one
// character a call) and through 40h (32 KiB a call), run by COMMAND /C on
// the machine's own processor with its standard output a pipe that this
// program drains, beside cat sending a 10 MiB file through the same kind of
// pipe. Each run is checked by the bytes that arrive. COMMAND_COM in the
// environment times another build's COMMAND.COM (an older one, to compare).
// Reports only; nothing is asserted.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBytes = 10u << 20;

// 160 x 65536 times INT 21h 02h with DL 'A', then exit 0.
const unsigned char kByChar[] = {0xBE, 0xA0, 0x00,              // mov si, 160
                                 0x31, 0xC9,                    // xor cx, cx
                                 0xB2, 0x41, 0xB4, 0x02,        // mov dl, 'A' / mov ah, 2
                                 0xCD, 0x21, 0xE2, 0xF8,        // int 21h / loop
                                 0x4E, 0x75, 0xF3,              // dec si / jnz
                                 0xB8, 0x00, 0x4C, 0xCD, 0x21}; // exit 0
// 32 KiB of 'A' at 0200h, then 320 times INT 21h 40h of it to handle 1.
const unsigned char kByBlock[] = {0xBF, 0x00, 0x02, 0xB9, 0x00, 0x80,  // mov di, 200h / mov cx, 8000h
                                  0xB0, 0x41, 0xF3, 0xAA,              // mov al, 'A' / rep stosb
                                  0xBE, 0x40, 0x01,                    // mov si, 320
                                  0xBB, 0x01, 0x00, 0xB9, 0x00, 0x80,  // mov bx, 1 / mov cx, 8000h
                                  0xBA, 0x00, 0x02, 0xB4, 0x40,        // mov dx, 200h / mov ah, 40h
                                  0xCD, 0x21, 0x4E, 0x75, 0xF0,        // int 21h / dec si / jnz
                                  0xB8, 0x00, 0x4C, 0xCD, 0x21};       // exit 0

// Runs `argv` in `dir` with its standard output a pipe read here to its end;
// gives the milliseconds, or -1 when the bytes that came were not `expected`.
double Time_Through_Pipe(const std::vector<std::string>& argv, const std::string& dir, const std::string& drives,
                         std::size_t expected) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string d = "DOSDRIVES=" + drives;
    char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(d.c_str()), nullptr};
    execve(args[0], args.data(), env);
    _exit(127);
  }
  close(fds[1]);
  std::size_t got = 0;
  bool all_a = true;
  static char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) all_a &= buf[i] == 'A';
    got += std::size_t(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != expected || !all_a) return -1;
  return ms;
}

void Report(const char* what, std::vector<double> ms) {
  if (ms.empty() || std::find(ms.begin(), ms.end(), -1.0) != ms.end()) {
    std::printf("%s: failed (wrong output or exit code)\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-58s median %8.1f ms, min %8.1f ms (%zu runs)\n", what, ms[ms.size() / 2], ms.front(), ms.size());
}

}  // namespace

int main() {
  const char* other = std::getenv("COMMAND_COM");
  const std::string command_com = other && *other ? other : std::string(TOLVANE_BUILD_DIR) + "/z/COMMAND.COM";
  if (access(command_com.c_str(), X_OK) != 0) {
    std::printf("needs %s: not measured\n", command_com.c_str());
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-pipe-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string dir = templ;
  std::ofstream(dir + "/BYCHAR.COM", std::ios::binary).write(reinterpret_cast<const char*>(kByChar), sizeof kByChar);
  std::ofstream(dir + "/BYBLOCK.COM", std::ios::binary).write(reinterpret_cast<const char*>(kByBlock), sizeof kByBlock);
  std::ofstream(dir + "/TEN.TXT", std::ios::binary) << std::string(kBytes, 'A');
  const std::string drives = "C=" + dir;
  const int runs = 3;
  std::vector<double> by_char, by_block, cat;
  for (int i = 0; i < runs; ++i) {
    by_char.push_back(Time_Through_Pipe({command_com, "/C", "BYCHAR"}, dir, drives, kBytes));
    by_block.push_back(Time_Through_Pipe({command_com, "/C", "BYBLOCK"}, dir, drives, kBytes));
    cat.push_back(Time_Through_Pipe({"/bin/cat", "TEN.TXT"}, dir, drives, kBytes));
  }
  std::printf("10 MiB of console output to a pipe (%s):\n", command_com.c_str());
  Report("  COMMAND /C, INT 21h 02h (a character a call)", by_char);
  Report("  COMMAND /C, INT 21h 40h (32 KiB a call)", by_block);
  Report("  cat of a 10 MiB file", cat);
  fs::remove_all(dir);
  return 0;
}
