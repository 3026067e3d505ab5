// A drive C: over a fresh folder holding the DOS test programs, and COMMAND
// /C run over it as a user runs it: a host process under `timeout`, its
// standard input from a file, its output (OUT.TXT, beside the drive's
// folder, off the drive) and exit code read back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test {

struct Dos_Folder {
  std::filesystem::path root, c;

  Dos_Folder() {
    namespace fs = std::filesystem;
    std::string t = (fs::temp_directory_path() / "tolvane-dos-XXXXXX").string();
    root = mkdtemp(t.data());
    c = root / "c";
    fs::create_directories(c);
    for (const auto& e : fs::directory_iterator(Programs()))
      if (e.is_regular_file()) fs::copy_file(e.path(), c / e.path().filename());
  }
  ~Dos_Folder() { std::filesystem::remove_all(root); }
  Dos_Folder(const Dos_Folder&) = delete;
  Dos_Folder& operator=(const Dos_Folder&) = delete;

  static std::filesystem::path Programs() { return std::filesystem::path(TOLVANE_BUILD_DIR) / "tests" / "dos"; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(c / name, std::ios::binary) << bytes;
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string File(const std::string& name) const { return Read(c / name); }
  std::string Output() const { return Read(root / "OUT.TXT"); }

  // COMMAND /C `line`, standard input from `input`; gives COMMAND's exit code.
  // `drives` adds to C: (",A=..."), `env` more NAME=value words.
  int Run(const std::string& line, const std::string& input = "", const std::string& drives = "",
          const std::string& env = "") const {
    std::ofstream(root / "IN.TXT", std::ios::binary) << input;
    std::string quoted;
    for (char ch : line) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    const std::string command_com = (std::filesystem::path(TOLVANE_BUILD_DIR) / "z" / "COMMAND.COM").string();
    const std::string command = "cd '" + c.string() + "' && env -i PATH=/usr/bin:/bin DOSDRIVES=C=" + c.string() +
                                drives + " " + env + " timeout -k 2 30 '" + command_com + "' /C '" + quoted + "' <'" +
                                (root / "IN.TXT").string() + "' >'" + (root / "OUT.TXT").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

}  // namespace test
