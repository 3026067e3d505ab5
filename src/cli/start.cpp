/*
 * Starts the machine's programs as host processes, passing them the drive map through DOSDRIVES.
 * The menu takes over the calling process by exec, so code after that exec is reached only on
 * failure. MENUTEXT runs instead in a forked child, whose standard output comes back through a
 * pipe. A separate helper turns UTF-8 console text back into code page 437 bytes.
 */
#include "start.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "folders.h"
#include "host/cp437.h"

extern char** environ;

namespace cli {

namespace {

constexpr const char* kMachineVariables[] = {"DOSDRIVES", "DOSVER", "DOSEMS", "DOSVIDEO",
                                             "DOSCLOCK", "DOSLOCKS", "DOSRUNNER", "DOSGRAPHICS", "DOSTAIL"};

}  // namespace

std::string Start_Menu(const std::string& folder, const std::string& tree, const std::string& drives,
                       const std::string& menu) {
  setenv("DOSDRIVES", drives.c_str(), 1);
  unsetenv("DOSTAIL");
  // The folder is entered before the exec, so a relative `tree` would be looked up from there.
  if (chdir(folder.c_str()) != 0) return "cannot enter " + folder + ": " + std::strerror(errno);
  if (menu.empty()) {
    const std::string command = tree + "/z/COMMAND.COM";
    execl(command.c_str(), "COMMAND.COM", "GO.BAT", static_cast<char*>(nullptr));
    return "cannot start " + command + ": " + std::strerror(errno);
  }
  const std::string program = tree + "/disk/TOLVANE.EXE";
  execl(program.c_str(), "TOLVANE.EXE", menu.c_str(), static_cast<char*>(nullptr));
  return "cannot start " + program + ": " + std::strerror(errno);
}

int Run_Menu_Text(const std::string& tree, const std::string& drives, const std::string& cwd,
                  const std::vector<std::string>& args, std::string& output) {
  int out[2];
  if (pipe(out) != 0) {
    output = std::string("cannot start MENUTEXT: ") + std::strerror(errno);
    return 1;
  }
  const std::string program = Menu_Text_Program(tree);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Done after the fork, so the caller's own environment keeps its values.
    for (const char* v : kMachineVariables) unsetenv(v);
    setenv("DOSDRIVES", drives.c_str(), 1);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>("MENUTEXT.EXE")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this write end, the read loop would never see end of file.
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    output = std::string("cannot start MENUTEXT: ") + std::strerror(errno);
    return 1;
  }
  output.clear();
  char buf[8192];
  // Drained before waitpid: a child blocked on a full pipe could not exit.
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) output.append(buf, std::size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    // 127 is also the child's code for a failed execv, so it gets the message only when nothing
    // was written.
    if (WEXITSTATUS(status) == 127 && output.empty()) output = "cannot start " + program;
    return WEXITSTATUS(status);
  }
  output += "MENUTEXT ended by signal " + std::to_string(WTERMSIG(status));
  return 1;
}

std::string Message_Bytes(const std::string& console_text) {
  std::string bytes;
  for (std::size_t i = 0; i < console_text.size();) {
    const unsigned char b = static_cast<unsigned char>(console_text[i]);
    // The lead byte gives the count of following bytes and the mask for its own bits: C3 A9 has
    // one, so 03h shifted by 6 with 29h makes U+00E9, byte 82h.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
    char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    for (int k = 1; k <= extra && i + k < console_text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(console_text[i + k]) & 0x3F);
    i += std::size_t(extra) + 1;
    const int code = c < 0x80 ? int(c) : host::Unicode_To_Cp437(c);
    // A character outside the code page becomes one '?'.
    bytes += code < 0 ? '?' : char(code);
  }
  return bytes;
}

}  // namespace cli
