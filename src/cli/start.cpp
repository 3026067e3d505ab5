#include "start.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "folders.h"
#include "host/cp437.h"

extern char** environ;

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMachineVariables[] = {"DOSDRIVES", "DOSVER", "DOSEMS", "DOSVIDEO",
                                             "DOSCLOCK", "DOSLOCKS", "DOSRUNNER", "DOSTAIL"};

}  // namespace

bool Drive_Folder(const std::string& folder, std::string& out, std::string& error) {
  std::error_code ec;
  out = fs::canonical(folder, ec).string();
  if (ec) {
    error = "cannot use " + folder + " as a drive: " + ec.message();
    return false;
  }
  if (out.find_first_of(",:") != std::string::npos) {
    error = "cannot use " + out + " as a drive: a drive's folder may hold no ',' or ':'";
    return false;
  }
  return true;
}

namespace {

bool Maps_Z(const std::string& drives) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = drives.find(',', at);
    const std::string entry = drives.substr(at, end - at);
    const std::size_t first = entry.find_first_not_of(' ');
    if (first != std::string::npos && (entry[first] == 'Z' || entry[first] == 'z') && entry.find('=') == first + 1)
      return true;
    if (end == std::string::npos) return false;
    at = end + 1;
  }
}

}  // namespace

bool Desktop_Drives(const std::string& folder, const std::string& tree, std::string& drives, std::string& error) {
  std::string c, h, z;
  if (!Drive_Folder(folder, c, error) || !Drive_Folder(tree + "/z", z, error)) return false;
  drives = "C=" + c;
  // The shipped menu runs programs of the host from D:.
  if (fs::is_directory("/usr/bin")) drives += ",D=/usr/bin:ro";
  // A home that is not there (a system account) is simply no drive.
  if (fs::is_directory(Home()) && !Drive_Folder(Home(), h, error)) return false;
  if (!h.empty()) drives += ",H=" + h;
  drives += ",Z=" + z + ":ro";
  return true;
}

std::string Start_Menu(const std::string& folder, const std::string& tree, const std::string& menu) {
  std::string error;
  const char* given = std::getenv("DOSDRIVES");
  std::string drives;
  if (given) {
    drives = given;
    std::string z;
    if (!Maps_Z(drives)) {
      if (!Drive_Folder(tree + "/z", z, error)) return error;
      drives += (drives.empty() ? "Z=" : ",Z=") + z + ":ro";
    }
  } else if (!Desktop_Drives(folder, tree, drives, error)) {
    return error;
  }
  setenv("DOSDRIVES", drives.c_str(), 1);
  unsetenv("DOSTAIL");
  if (chdir(folder.c_str()) != 0) return "cannot enter " + folder + ": " + std::strerror(errno);
  if (menu.empty()) {
    const std::string command = tree + "/z/COMMAND.COM";
    execl(command.c_str(), "COMMAND.COM", "GO.BAT", static_cast<char*>(nullptr));
    return "cannot start " + command + ": " + std::strerror(errno);
  }
  const std::string program = folder + "/TOLVANE.EXE";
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
  const std::string program = tree + "/MENUTEXT.EXE";
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    for (const char* v : kMachineVariables) unsetenv(v);
    setenv("DOSDRIVES", drives.c_str(), 1);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>("MENUTEXT.EXE")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  if (child < 0) {
    close(out[0]);
    output = std::string("cannot start MENUTEXT: ") + std::strerror(errno);
    return 1;
  }
  output.clear();
  char buf[8192];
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
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
    char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    for (int k = 1; k <= extra && i + k < console_text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(console_text[i + k]) & 0x3F);
    i += std::size_t(extra) + 1;
    const int code = c < 0x80 ? int(c) : host::Unicode_To_Cp437(c);
    bytes += code < 0 ? '?' : char(code);
  }
  return bytes;
}

}  // namespace cli
