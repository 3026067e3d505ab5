// Processes: EXEC and Exec_Host, terminate, the environment, vectors and FCB parsing.
#include "machine/dos.h"

#include <algorithm>
#include <cstring>

#include "host/process.h"
#include "host/scratch.h"
#include "host/terminal.h"
#include "machine/bios_internal.h"
#include "machine/dos_internal.h"
#include "machine/dos_load.h"
#include "machine/dos_runner.h"
#include "machine/dos_state.h"
#include "machine/dos_structures.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace dos {

// ---- Environment ----------------------------------------------------------------------------------------
std::vector<std::string> Program_Environment() {
  std::vector<std::string> env;
  bool comspec = false;
  for (const auto& e : St().cfg.environment) {
    if (e.compare(0, 8, "COMSPEC=") == 0) comspec = true;
    env.push_back(e);
  }
  if (!comspec) env.push_back("COMSPEC=Z:\\COMMAND.COM");
  return env;
}

namespace {

// Reads the environment block at `seg` as NAME=value strings.
std::vector<std::string> Read_Env_Block(std::uint16_t seg) {
  std::vector<std::string> env;
  std::uint32_t a = mem::Linear(seg, 0), end = a + 0x8000;
  while (a < end && mem::Peek_Byte(a)) {
    std::string s;
    while (a < end && mem::Peek_Byte(a)) s += char(mem::Peek_Byte(a++));
    ++a;
    env.push_back(s);
  }
  return env;
}

std::string Read_Asciiz(std::uint32_t a, std::size_t max) {
  std::string s;
  const std::uint8_t* p = mem::Ptr(mem::Wrapped(a));
  for (std::size_t i = 0; s.size() < max && i < mem::kGuestSpan && p[i]; ++i) s += char(p[i]);
  return s;
}

// The program's name as the environment names it after its strings.
std::string Full_Dos_Name(const Path& p) {
  std::string name{char('A' + p.drive), ':'};
  for (const std::string& c : p.comps) name += "\\" + Upper(c);
  return name;
}

}  // namespace

// =====================================================================================================
// Vectors, FCBs, memory, processes

mem::Far_Ptr Get_Vector(std::uint8_t n) { return ivt::Get_Vector(n); }
void Set_Vector(std::uint8_t n, mem::Far_Ptr p) { ivt::Set_Vector(n, p); }

std::uint8_t Parse_Fcb(std::uint32_t text, std::uint8_t options, std::uint32_t fcb, std::uint32_t& stopped) {
  auto ch = [&](std::uint32_t a) { return char(mem::Peek_Byte(a)); };
  auto separator = [](char c) { return std::strchr(":.;,=+", c) != nullptr && c != 0; };
  auto terminator = [&](char c) {
    return (unsigned char)c <= ' ' || std::strchr(":.;,=+/\"[]<>|", c) != nullptr;
  };
  std::uint32_t a = text;
  if (options & 1) {
    while (ch(a) == ' ' || ch(a) == '\t') ++a;
    if (separator(ch(a))) ++a;
    while (ch(a) == ' ' || ch(a) == '\t') ++a;
  }
  std::uint8_t result = 0;
  char l = ch(a);
  if (l >= 'a' && l <= 'z') l = char(l - 32);
  if (l >= 'A' && l <= 'Z' && ch(a + 1) == ':') {
    mem::Poke_Byte(fcb, std::uint8_t(l - 'A' + 1));
    if (!St().drives[l - 'A'].cfg.mapped) result = 0xFF;
    a += 2;
  } else if (!(options & 2)) {
    mem::Poke_Byte(fcb, 0);
  }
  auto field = [&](std::uint32_t at, int len, bool keep) {
    bool any = false;
    char buf[8];
    std::memset(buf, ' ', sizeof buf);
    int i = 0;
    while (!terminator(ch(a))) {
      char c = ch(a);
      if (c == '*') {
        while (i < len) buf[i++] = '?';
        ++a;
        any = true;
        continue;
      }
      if (c >= 'a' && c <= 'z') c = char(c - 32);
      if (i < len) buf[i++] = c;
      ++a;
      any = true;
    }
    if (any || !keep) std::memcpy(mem::Ptr(at), buf, std::size_t(len));
    for (int k = 0; k < len; ++k)
      if (mem::Peek_Byte(at + std::uint32_t(k)) == '?' && result != 0xFF) result = 1;
  };
  field(fcb + 1, 8, options & 4);
  if (ch(a) == '.') {
    ++a;
    field(fcb + 9, 3, false);
  } else if (!(options & 8)) {
    std::memset(mem::Ptr(fcb + 9), ' ', 3);
  }
  stopped = a;
  return result;
}


// Runs a host process as EXEC does: in the current DOS directory, with the
// handles not marked no-inherit, the terminal handed over while it runs. A
// signal that ends the wait ends this program too.
static host::Spawn_Result Run_Child(const std::string& path, const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env) {
  State& s = St();
  std::string cwd;
  Path here{s.current, s.drives[s.current].cwd};
  if (Host_Dir(here, here.comps.size(), cwd)) cwd = Root(s.current);
  // The host child gets the files of the running program's handles, less
  // the no-inherit ones, as a DOS child would inherit them.
  std::vector<int> inherit;
  for (std::uint16_t i = 0, n = Jft_Size(s.psp); i < n; ++i)
    if (const Handle* h = Get(i); h && h->kind == Kind::File && !h->no_inherit &&
                                  std::find(inherit.begin(), inherit.end(), h->fd) == inherit.end())
      inherit.push_back(h->fd);
  // The standard handles as redirection left them become the child's 0, 1 and 2.
  int standard[3];
  for (std::uint16_t i = 0; i < 3; ++i) {
    const Handle* h = Get(i);
    standard[i] = !h                      ? -1
                  : h->kind == Kind::File ? h->fd
                  : h->dev == Dev::Nul    ? host::kNullDevice
                                          : -1;
  }
  bios::hw::Hand_Over_Screen();
  host::files::Let_Go_Of_Folders();   // nothing of ours holds a drive while the child runs
  host::Spawn_Result r = host::Spawn_And_Wait(path, argv, env, cwd, inherit, host::Pending_Signal, standard);
  bios::hw::Take_Back_Screen();
  if (r.signal) rt::Halt(128 + r.signal);
  return r;
}

int Exec(std::uint32_t path, std::uint32_t block) {
  State& s = St();
  std::string dos_path = Read_Asciiz(path, 128);
  // No program named (an empty COMSPEC) is "file not found", wherever DOS stands.
  if (dos_path.empty()) return kFileNotFound;
  Named n;
  if (int e = Find_Named(dos_path, n, kForRead)) return e;
  if (n.path.comps.empty() || n.dev != Dev::None || !n.place.exists) return kFileNotFound;
  host::files::Info info;
  if (host::files::Stat(n.place, info)) return kFileNotFound;
  if (info.kind != host::files::Kind::File) return kAccessDenied;
  const std::string& host = n.place.path;

  std::uint16_t env_seg = mem::Peek_Word(block);
  if (env_seg == 0) env_seg = mem::Peek_Word(mem::Linear(s.psp, layout::psp::kEnvironment));
  std::vector<std::string> env = env_seg ? Read_Env_Block(env_seg) : Program_Environment();
  mem::Far_Ptr tail{mem::Peek_Word(block + 2), mem::Peek_Word(block + 4)};
  if (Is_Dos_Executable(host) && s.cfg.dos_runner == "machine") {
    // A DOS program runs here, on the machine's processor.
    return load::Exec(Full_Dos_Name(n.path), host, block, 0);
  }
  if (Is_Dos_Executable(host)) {
    // A DOS program runs in the DOS emulator, with the tail exactly as given.
    std::string_view dos_tail(reinterpret_cast<const char*>(mem::Ptr(tail.Linear() + 1)),
                              std::min<std::uint8_t>(mem::Peek_Byte(tail.Linear()), 127));
    dos_tail = dos_tail.substr(0, dos_tail.find('\r'));
    std::uint8_t code = 0;
    if (int e = Run_Dos_Program(n.path.drive, host, dos_tail, env, Run_Child, code)) return e;
    s.child_code = code;
    return 0;
  }
  std::vector<std::string> argv{host};
  std::uint8_t len = std::min<std::uint8_t>(mem::Peek_Byte(tail.Linear()), 127);
  // A host program gets the tail split at blanks as its arguments; a program
  // of this machine (COMMAND) reads the tail itself, exactly, from DOSTAIL,
  // which no other program is given.
  std::string raw(reinterpret_cast<const char*>(mem::Ptr(tail.Linear() + 1)), len);
  if (const std::size_t cr = raw.find('\r'); cr != std::string::npos) raw.resize(cr);
  // A machine program gets this machine's drives and directories, and
  // hands back what it changed of them when it ends.
  host::Scratch_Folder back;
  const bool machine_program = Is_Machine_Program(host);
  if (machine_program) {
    env.push_back("DOSTAIL=" + raw);
    if (std::string screen = bios::hw::Screen_For_Child(); !screen.empty()) env.push_back("DOSSCREEN=" + screen);
    // Keys read from the terminal and not used here are the child's to read
    // first, as a PC's buffer holds them for whoever reads next.
    if (std::string keys = bios::hw::Keys_For_Child(); !keys.empty()) env.push_back("DOSKEYS=" + keys);
    env.push_back("DOSDIRS=" + internal::Directories_Text());
    if (back.Make("tolvane-dirs-")) env.push_back("DOSDIRSOUT=" + back.Path() + "/DIRS");
  }
  std::string word;
  for (std::uint32_t i = 0; i <= len; ++i) {
    char c = i < len ? char(mem::Peek_Byte(tail.Linear() + 1 + i)) : ' ';
    if (c == '\r') c = ' ';
    if (c == ' ' || c == '\t') {
      if (!word.empty()) argv.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  host::Spawn_Result r = Run_Child(host, argv, env);
  if (r.error) return Map_Spawn_Errno(r.error);
  if (machine_program) internal::Take_Directories(back.Read_File("DIRS"));
  s.child_code = std::uint8_t(r.exit_code);
  return kOk;
}

int Exec_Load(std::uint32_t path, std::uint32_t block, std::uint8_t mode) {
  const std::string dos_path = Read_Asciiz(path, 128);
  if (dos_path.empty()) return kFileNotFound;
  Named n;
  if (int e = Find_Named(dos_path, n, kForRead)) return e;
  if (n.path.comps.empty() || n.dev != Dev::None || !n.place.exists) return kFileNotFound;
  if (St().cfg.dos_runner != "machine") return kBadFormat;
  // An overlay is any file, loaded as an image where it has no EXE header;
  // only a program to run must be a DOS executable.
  if (mode != 3 && !Is_Dos_Executable(n.place.path)) return kBadFormat;
  return load::Exec(Full_Dos_Name(n.path), n.place.path, block, mode);
}

int Exec_Host(const std::vector<std::string>& argv, int& exit_code) {
  State& s = St();
  exit_code = 0;
  if (argv.empty() || argv[0].empty()) return kFileNotFound;
  std::uint16_t env_seg = s.psp ? mem::Peek_Word(mem::Linear(s.psp, layout::psp::kEnvironment)) : 0;
  std::vector<std::string> env = env_seg ? Read_Env_Block(env_seg) : Program_Environment();
  std::string path = argv[0];
  if (path.find('/') == std::string::npos) {
    std::string search = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& e : env)
      if (e.compare(0, 5, "PATH=") == 0) search = e.substr(5);
    path = host::Find_On_Path(argv[0], search);
    if (path.empty()) return kFileNotFound;
  }
  host::Spawn_Result r = Run_Child(path, argv, env);
  if (r.error) return kFileNotFound;
  exit_code = r.exit_code;
  return kOk;
}

void Terminate(std::uint8_t code) {
  if (load::In_Dos_Program()) load::End_Process(code, load::kNormal);
  rt::Halt(code);
}

// =====================================================================================================
// Environment, date and time

std::string Get_Env(std::string_view name, bool* present) {
  if (present) *present = false;
  std::vector<std::string> env;
  std::uint16_t seg = St().psp ? mem::Peek_Word(mem::Linear(St().psp, layout::psp::kEnvironment)) : 0;
  env = seg ? Read_Env_Block(seg) : Program_Environment();
  std::string prefix = std::string(name) + "=";
  for (const auto& e : env)
    if (e.compare(0, prefix.size(), prefix) == 0) {
      if (present) *present = true;
      return e.substr(prefix.size());
    }
  return {};
}

}  // namespace dos
