// DOS executables in the DOS emulator. One run writes a configuration file
// for the emulator (never the user's own, which stays unread) and a batch
// file on an exchange drive, a host folder of its own that the emulator
// mounts under a letter the machine leaves free. The batch file mounts the
// machine's drives, makes the current drive and directories current, runs
// the program with its tail and leaves the program's exit code in CODE.TXT
// through a ladder of IF ERRORLEVEL lines, since the emulator's own exit
// status does not carry it. Without a display the program's standard output
// goes to OUT.TXT there and is copied to this program's standard output
// after the run. The folder goes when the run ends.
#include "machine/dos_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/executable.h"
#include "host/files.h"
#include "host/scratch.h"
#include "machine/dos.h"
#include "machine/dos_state.h"

namespace dos {

namespace {

constexpr int kZ = 25;  // the emulator's own drive, holding its shell and MOUNT

bool Has_Com_Extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && Upper(name.substr(dot + 1)) == "COM";
}

// Text the emulator's batch files take as it stands: no control character
// (a line break would start another command) and none of the characters its
// shell reads as redirection, pipe or quote.
bool Plain_For_Batch(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::strchr("<>|\"", c)) return false;
  }
  return true;
}

// A batch file reads "%" as the start of a variable; "%%" is one "%".
std::string Escape_Percent(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// The emulator's shell passes a tail on as it stands unless it holds a
// redirection or pipe outside double quotes, or a control character other
// than a tab. Trailing blanks it drops.
bool Tail_Passes(std::string_view tail) {
  bool quoted = false;
  for (char c : tail) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
    if (c == '"') quoted = !quoted;
    else if (!quoted && std::strchr("<>|", c)) return false;
  }
  return true;
}

std::string Env_Value(const std::vector<std::string>& env, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const auto& e : env)
    if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
  return {};
}

void Set_Env(std::vector<std::string>& env, std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
  env.push_back(prefix + std::string(value));
}

// The emulator's program: a name with a folder in it as it is, a bare name
// from the host's PATH as the machine found it at start (or the usual
// folders), never the DOS PATH a program or batch file has set since.
std::string Find_Emulator(const std::string& name) {
  if (name.find('/') != std::string::npos) return host::Is_Executable(name) ? name : "";
  std::string search = Env_Value(St().cfg.environment, "PATH");
  if (search.empty()) search = "/usr/local/bin:/usr/bin:/bin";
  return host::Find_On_Path(name, search);
}

// The exchange drive: the highest letter that the machine does not map.
char Free_Letter() {
  for (int n = kZ - 1; n >= 3; --n)
    if (!St().drives[n].cfg.mapped) return char('A' + n);
  return 0;
}

// The MOUNT line for machine drive `n`, or "" when the emulator cannot have
// it: not mapped, not ready (no disk in the drive), or a folder name that a
// batch line cannot hold. A write-protected drive becomes a CD-ROM drive,
// the emulator's only drive that refuses writes.
std::string Mount_Line(int n) {
  const host::Drive_Config& d = St().drives[n].cfg;
  if (!d.mapped || d.not_ready) return "";
  const std::string folder = Root(n);
  if (!Plain_For_Batch(folder)) return "";
  std::string line = std::string("MOUNT ") + char('A' + n) + " \"" + Escape_Percent(folder) + "\"";
  const bool floppy = d.kind != host::Drive_Kind::Fixed;
  if (d.read_only) {
    line += " -t cdrom";
  } else {
    if (floppy) line += " -t floppy";
    if (d.free_bytes) {
      // The emulator counts a floppy's free space in KiB, a hard disk's in MiB.
      const std::uint64_t amount = floppy ? *d.free_bytes / 1024 : std::min<std::uint64_t>(*d.free_bytes >> 20, 2047);
      line += " -freesize " + std::to_string(amount);
    }
  }
  return line + " > NUL";
}

int Spawn_Error(int e) {
  switch (e) {
    case ENOENT: return kFileNotFound;
    case EACCES: case EPERM: case ETXTBSY: return kAccessDenied;
    case ENOMEM: case E2BIG: case EAGAIN: return kNotEnoughMemory;
    default: return kBadFormat;
  }
}

// The program's output, as the program wrote it, to this program's standard
// output: the console, or the file that handle 1 was redirected to.
void Copy_Output(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto count = std::uint16_t(std::min<std::size_t>(text.size() - at, 4096));
    std::uint16_t done = 0;
    if (Write(1, text.data() + at, count, done) != 0 || done == 0) return;
    at += done;
  }
}

// Runs the emulator quietly: its own messages would land on the terminal.
// The shell takes its program and arguments as positional parameters, so no
// name or path is read as shell text.
constexpr const char* kQuietShell = "exec \"$0\" \"$@\" </dev/null >/dev/null 2>&1";

}  // namespace

bool Is_Dos_Executable(const std::string& host_path) {
  unsigned char head[4] = {};
  const ssize_t n = host::Read_Head(host_path, head, sizeof head);
  if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'))) return true;
  if (n < 0 || !Has_Com_Extension(host_path)) return false;  // unreadable: the host says why
  if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return false;
  if (n >= 2 && head[0] == '#' && head[1] == '!') return false;
  return true;
}

int Make_Emulator_Files(int drive, const std::string& host_path, std::string_view tail,
                        const std::string& io_folder, bool headless, Emulator_Files& files) {
  State& s = St();
  if (!Tail_Passes(tail)) return kInvalidParameter;
  const char io = Free_Letter();
  if (!io) return kInvalidDrive;
  if (!Plain_For_Batch(io_folder)) return kGeneralFailure;

  // The program by its path on its drive, as the emulator sees it.
  const std::string root = Root(drive);
  const std::string base = root == "/" ? "/" : root + "/";
  if (drive == kZ || host_path.compare(0, base.size(), base) != 0) return kPathNotFound;
  std::string program = std::string{char('A' + drive), ':', '\\'} + Upper(host_path.substr(base.size()));
  for (char& c : program)
    if (c == '/') c = '\\';
  if (!Plain_For_Batch(program) || program.find(' ') != std::string::npos) return kPathNotFound;

  const std::string crlf = "\r\n";
  std::string& b = files.batch;
  b = "@ECHO OFF" + crlf;
  b += "VER SET " + std::to_string(s.cfg.dos_major) + " " + std::to_string(s.cfg.dos_minor) + crlf;
  bool mounted[26] = {};
  for (int n = 0; n < 26; ++n) {
    if (n == kZ || n == io - 'A') continue;
    const std::string mount = Mount_Line(n);
    if (mount.empty()) continue;
    mounted[n] = true;
    b += mount + crlf;
  }
  if (!mounted[drive]) return kPathNotFound;
  const int current = mounted[s.current] ? s.current : drive;
  // Each drive's current directory, then the current drive.
  for (int n = 0; n < 26; ++n) {
    std::string dir;
    if (!mounted[n] || Get_Current_Directory(std::uint8_t(n + 1), dir) != 0 || dir.empty()) continue;
    if (!Plain_For_Batch(dir) || dir.find(' ') != std::string::npos) {
      if (n == current) return kPathNotFound;
      continue;
    }
    b += std::string{char('A' + n), ':'} + crlf + "CD \\" + Escape_Percent(dir) + crlf;
  }
  b += std::string{char('A' + current), ':'} + crlf;

  const std::string io_root = std::string{io, ':', '\\'};
  const std::string code_file = io_root + "CODE.TXT";
  b += "IF NOT EXIST " + Escape_Percent(program) + " GOTO MISSING" + crlf;
  // The emulator's shell takes what follows the name as part of it unless a
  // blank comes between (DOS would pass ",A" after PROG as the tail ",A").
  const bool separated = tail.empty() || tail[0] == ' ' || tail[0] == '\t';
  b += (headless ? "> " + io_root + "OUT.TXT " : std::string()) + Escape_Percent(program) +
       (separated ? "" : " ") + Escape_Percent(tail) + crlf;
  for (int level = 255; level >= 1; --level)
    b += "IF ERRORLEVEL " + std::to_string(level) + " GOTO E" + std::to_string(level) + crlf;
  b += "ECHO 0 > " + code_file + crlf + "EXIT" + crlf;
  for (int level = 255; level >= 1; --level)
    b += ":E" + std::to_string(level) + crlf + "ECHO " + std::to_string(level) + " > " + code_file + crlf + "EXIT" + crlf;
  b += ":MISSING" + crlf + "ECHO MISSING > " + code_file + crlf + "EXIT" + crlf;

  std::string& c = files.config;
  c = "# One run of a DOS program, written by the machine; removed after the run.\n";
  c += "[sdl]\nfullscreen=false\n";
  c += "[dosbox]\nmemsize=16\n";
  c += std::string("[dos]\nems=") + (s.cfg.ems_on ? "true" : "false") + "\n";
  if (headless) c += "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n";
  c += "[autoexec]\n@ECHO OFF\n";
  c += std::string("MOUNT ") + io + " \"" + Escape_Percent(io_folder) + "\" > NUL\n";
  c += io_root + "RUN.BAT\nEXIT\n";
  files.io_drive = io;
  return 0;
}

int Run_Dos_Program(int drive, const std::string& host_path, std::string_view tail,
                    std::vector<std::string> env, Child_Runner run, std::uint8_t& exit_code) {
  exit_code = 0;
  const std::string& runner = St().cfg.dos_runner;
  if (runner.empty()) return kBadFormat;
  const std::string emulator = Find_Emulator(runner);
  if (emulator.empty()) return runner[0] == '/' && host::files::Path_Present(runner) ? kAccessDenied : kFileNotFound;

  host::Scratch_Folder folder;
  if (!folder.Make("tolvane-dos-") || !folder.Make_Folder("io")) return kNotEnoughMemory;
  const bool headless = Env_Value(env, "DISPLAY").empty() && Env_Value(env, "WAYLAND_DISPLAY").empty();
  Emulator_Files files;
  if (int e = Make_Emulator_Files(drive, host_path, tail, folder.Path() + "/io", headless, files)) return e;
  const std::string config = folder.Path() + "/DOSBOX.CONF";
  if (!folder.Write_File("DOSBOX.CONF", files.config) || !folder.Write_File("io/RUN.BAT", files.batch)) return kGeneralFailure;
  if (headless) {
    Set_Env(env, "SDL_VIDEODRIVER", "dummy");
    Set_Env(env, "SDL_AUDIODRIVER", "dummy");
  }

  const host::Spawn_Result r =
      run("/bin/sh", {"/bin/sh", "-c", kQuietShell, emulator, "-conf", config}, env);
  if (r.error) return Spawn_Error(r.error);
  if (headless) Copy_Output(folder.Read_File("io/OUT.TXT"));

  const std::string code = folder.Read_File("io/CODE.TXT");
  if (code.rfind("MISSING", 0) == 0) return kFileNotFound;
  std::size_t digits = 0;
  while (digits < code.size() && digits < 3 && code[digits] >= '0' && code[digits] <= '9') ++digits;
  if (digits == 0) return kGeneralFailure;  // the emulator ended before the program did
  exit_code = std::uint8_t(std::stoi(code.substr(0, digits)));
  return 0;
}

}  // namespace dos
