// The folder COMMAND's tests run it over: drives C: and D: side by side in
// a temporary folder, COMMAND started as the host process it is, with the
// clock and time zone fixed, its output kept in OUT.TXT beside the drives.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace command_test {

namespace fs = std::filesystem;

inline const fs::path kChild = fs::path(TOLVANE_BUILD_DIR) / "child" / "CHILD.EXE";
inline const fs::path kCommand = fs::path(TOLVANE_BUILD_DIR) / "z" / "COMMAND.COM";

// C: and D: are two folders side by side; COMMAND's output and the child's
// report go beside them, off the drives. Names starting "d/" are on D:.
struct Folder {
  fs::path root, dir;
  Folder() {
    std::string t = (fs::temp_directory_path() / "tolvane-command-XXXXXX").string();
    root = mkdtemp(t.data());
    dir = root / "c";
    fs::create_directories(dir);
    fs::create_directories(root / "d" / "SUB");
  }
  ~Folder() { fs::remove_all(root); }
  fs::path Path(const std::string& name) const { return name.rfind("d/", 0) == 0 ? root / name : dir / name; }
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(Path(name).parent_path());
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(name == "OUT.TXT" || name == "REPORT.TXT" ? root / name : Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  void Child(const std::string& name) const {
    fs::create_directories(Path(name).parent_path());
    fs::copy_file(kChild, Path(name));
  }
  // A host program that says its own name.
  void Script(const std::string& name) const {
    Write(name, "#!/bin/sh\necho " + name + "\n");
    fs::permissions(Path(name), fs::perms::owner_exec, fs::perm_options::add);
  }

  // Runs COMMAND with `args` in the host folder `cwd` (below C:), the clock
  // and the time zone fixed; gives its exit code. Its output is in OUT.TXT.
  // Standard input is /dev/null, or the output of the host command `input`.
  // A COMMAND that has not ended in a minute is stopped: the test fails
  // rather than hangs.
  int Run(const std::string& args, const std::string& cwd = "", const std::string& extra = "",
          const std::string& input = "") const {
    const std::string command = "cd '" + (cwd.rfind("d", 0) == 0 ? root / cwd : dir / cwd).string() + "' && " +
                                (input.empty() ? "" : input + " | ") +
                                "timeout -k 5 60 env -i PATH=/usr/bin:/bin TZ=UTC DOSCLOCK=2026-12-24T09:30:00 DOSDRIVES=C=" +
                                dir.string() + ":free=2097152,D=" + (root / "d").string() + " CHILD_REPORT=" +
                                (root / "REPORT.TXT").string() + " " + extra + " '" + kCommand.string() + "' " +
                                args + (input.empty() ? " </dev/null" : "") + " >" + (root / "OUT.TXT").string() +
                                " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs `text` as the batch file T.BAT; gives what it printed.
  std::string Batch(const std::string& text, const std::string& args = "") const {
    Write("T.BAT", text);
    Run("T.BAT " + args);
    return Read("OUT.TXT");
  }
};

// The lines of the report that say which program ran with which arguments.
inline std::string Runs(const std::string& report) {
  std::string out, line;
  std::istringstream in(report);
  while (std::getline(in, line))
    if (line.rfind("arg", 0) == 0 || line.rfind("prog=", 0) == 0 || line.rfind("cwd=", 0) == 0) out += line + "\n";
  return out;
}

// Windows-style lines for the expected texts.
inline std::string Dos(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace command_test
