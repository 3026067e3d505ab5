// COMMAND: the machine's command interpreter, the program COMSPEC names.
//   COMMAND /C line    runs one line
//   COMMAND            an interactive session: the user's host shell, left with exit
//   COMMAND X.BAT      runs a batch file
// It boots a machine of its own from the environment it inherits (the same
// DOSDRIVES, the current directory from the host working directory), so its
// drive changes, CD and program look-ups follow DOS. A line whose first word
// names no DOS program, nor a drive or a path, goes to the host shell as typed.
// Batch files also know labels, GOTO and IF [NOT] ERRORLEVEL n, so that a
// batch file can act on the exit code of the program it ran.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace {


#pragma pack(push, 1)
struct Exec_Area {
  std::uint16_t environment;
  mem::Far_Ptr tail, fcb1, fcb2;
  char path[128];
  std::uint8_t tail_text[128];
  std::uint8_t fcb_1[37], fcb_2[37];
};
#pragma pack(pop)

struct Command_State {
  bool echo;
  int last_code;
  Exec_Area exec;
};
rt::Module_State<Command_State> S;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

mem::Far_Ptr Far(const void* p) {
  const auto linear = std::uint32_t(static_cast<const std::uint8_t*>(p) - mem::Base());
  return mem::Far_Ptr{std::uint16_t(linear & 0xF), std::uint16_t(linear >> 4)};
}
std::uint32_t Linear_Of(const void* p) { return Far(p).Linear(); }

// Console output through DOS handle 1, as a DOS program writes it.
void Say(std::string_view text) {
  std::uint16_t done = 0;
  dos::Write(1, text.data(), std::uint16_t(text.size()), done);
}

// A host program (a line that names no DOS program goes to the host shell);
// its exit status, or 127 when the host cannot start it.
int Run_Host(const std::vector<std::string>& argv) {
  int code = 0;
  return dos::Exec_Host(argv, code) == 0 ? code : 127;
}

// A program of the machine's DOS, started through EXEC with `tail`. The
// interpreter's own exit code is that of the last program it ran.
int Run_Program(const std::string& path, std::string_view tail) {
  Exec_Area& x = S->exec;
  std::memset(static_cast<void*>(&x), 0, sizeof x);
  const std::size_t n = std::min<std::size_t>(path.size(), sizeof x.path - 1);
  std::memcpy(x.path, path.data(), n);
  const std::size_t t = std::min<std::size_t>(tail.size(), 126);
  x.tail_text[0] = std::uint8_t(t);
  std::memcpy(x.tail_text + 1, tail.data(), t);
  x.tail_text[1 + t] = 0x0D;
  std::uint32_t stopped = 0;
  dos::Parse_Fcb(Linear_Of(x.tail_text + 1), 0x01, Linear_Of(x.fcb_1), stopped);
  dos::Parse_Fcb(stopped, 0x01, Linear_Of(x.fcb_2), stopped);
  x.environment = mem::Peek_Word(mem::Linear(rt::Prefix_Seg(), 0x2C));
  x.tail = Far(x.tail_text);
  x.fcb1 = Far(x.fcb_1);
  x.fcb2 = Far(x.fcb_2);
  const int error = dos::Exec(Linear_Of(x.path), Linear_Of(&x));
  if (error == 2 || error == 3) Say("Bad command or file name\r\n");
  else if (error != 0) Say("Exec failure (DOS error " + std::to_string(error) + ")\r\n");
  return error;
}

bool Is_File(const std::string& name) {
  std::uint16_t attributes = 0;
  return dos::Get_Attributes(name, attributes) == 0 && !(attributes & (dos::kDirectory | dos::kVolume));
}

std::string Extension(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/:");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Upper(name.substr(dot + 1));
}

// The file a command word names: as given when it has an extension, else
// with .COM, .EXE, .BAT and then bare, as DOS tries them.
std::string Find_Program(const std::string& word) {
  if (!Extension(word).empty()) return Is_File(word) ? word : "";
  for (const char* ext : {".COM", ".EXE", ".BAT", ""})
    if (Is_File(word + ext)) return word + ext;
  return "";
}

// A command word with a drive or a backslash names a DOS file, never a host command.
bool Names_Dos_Path(const std::string& word) {
  const bool drive = word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
  return drive || word.find('\\') != std::string::npos;
}

void Change_Directory(std::string_view argument) {
  const std::string arg = Trim(argument);
  if (arg.empty()) {
    std::string dir;
    dos::Get_Current_Directory(0, dir);
    Say(std::string{char('A' + dos::Current_Drive()), ':', '\\'} + dir + "\r\n");
    return;
  }
  if (dos::Change_Directory(arg) != 0) Say("Invalid directory\r\n");
}

// What a line asks of the batch file that holds it.
enum class Flow { Next, Chain, Go_To };

// Runs one line. Flow::Chain when the line hands control to the batch file it
// names (`target`): the current one then ends, as DOS chains without CALL.
// Flow::Go_To when it is GOTO: `target` is the label.
Flow Run_Line(std::string_view raw, std::string& target) {
  std::string line = Trim(raw);
  if (!line.empty() && line[0] == '@') line = Trim(std::string_view(line).substr(1));
  if (line.empty() || line[0] == ':') return Flow::Next;  // a label is no command
  const std::string upper = Upper(line);

  // IF [NOT] ERRORLEVEL n command: true when the last program's exit code is n or more.
  if (upper.rfind("IF ", 0) == 0) {
    std::string rest = Trim(std::string_view(line).substr(3));
    bool negate = false;
    if (Upper(rest).rfind("NOT ", 0) == 0) {
      negate = true;
      rest = Trim(std::string_view(rest).substr(4));
    }
    if (Upper(rest).rfind("ERRORLEVEL ", 0) != 0) {
      Say("Syntax error\r\n");
      return Flow::Next;
    }
    rest = Trim(std::string_view(rest).substr(11));
    const std::size_t end = rest.find(' ');
    const std::string number = rest.substr(0, end);
    if (number.empty() || number.size() > 3 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      Say("Syntax error\r\n");
      return Flow::Next;
    }
    const bool holds = (S->last_code & 0xFF) >= std::stoi(number);
    if (holds == negate || end == std::string::npos) return Flow::Next;
    return Run_Line(std::string_view(rest).substr(end), target);
  }
  if (upper.rfind("GOTO ", 0) == 0 || upper == "GOTO") {
    target = Upper(Trim(std::string_view(line).substr(4)));
    if (!target.empty() && target[0] == ':') target.erase(0, 1);
    target = target.substr(0, target.find(' '));
    return Flow::Go_To;
  }

  if (upper == "ECHO OFF") { S->echo = false; return Flow::Next; }
  if (upper == "ECHO ON") { S->echo = true; return Flow::Next; }
  if (upper == "REM" || upper.rfind("REM ", 0) == 0) return Flow::Next;

  if (line.size() == 2 && line[1] == ':' && std::isalpha(static_cast<unsigned char>(line[0]))) {
    const auto drive = std::uint8_t(std::toupper(static_cast<unsigned char>(line[0])) - 'A');
    dos::Select_Drive(drive);
    if (dos::Current_Drive() != drive) Say("Invalid drive\r\n");
    return Flow::Next;
  }
  for (const char* cd : {"CD", "CHDIR"}) {
    const std::size_t n = std::strlen(cd);
    if (upper.rfind(cd, 0) == 0 && (upper.size() == n || upper[n] == ' ' || upper[n] == '\\' || upper[n] == '.')) {
      Change_Directory(std::string_view(line).substr(n));
      return Flow::Next;
    }
  }

  const std::size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank);
  const std::string tail = blank == std::string::npos ? "" : line.substr(blank);
  const std::string program = Find_Program(word);
  if (!program.empty()) {
    if (Extension(program) == "BAT") {
      target = program;
      return Flow::Chain;
    }
    const int error = Run_Program(program, tail);
    S->last_code = error ? 1 : dos::Child_Return_Code();
    return Flow::Next;
  }
  if (Names_Dos_Path(word)) {
    // A missing D:\PATH\PROG means nothing to the host shell either.
    Say("Bad command or file name\r\n");
    S->last_code = 1;
    return Flow::Next;
  }
  S->last_code = Run_Host({"/bin/sh", "-c", line});
  return Flow::Next;
}

// The line after label `label` (upper case, without the colon), or npos.
std::size_t Find_Label(const std::string& text, const std::string& label) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(at, end - at));
    if (!line.empty() && line[0] == ':') {
      line = Upper(Trim(std::string_view(line).substr(1)));
      if (line.substr(0, line.find(' ')) == label) return end + 1;
    }
    at = end + 1;
  }
  return std::string::npos;
}

// Reads a batch file through DOS and runs its lines; a Ctrl-Z ends it. A
// line naming another batch file goes on there (a loop such as GO.BAT
// naming itself again runs as long as DOS would run it).
void Run_Batch(std::string name) {
  while (!name.empty()) {
    std::uint16_t handle = 0;
    if (dos::Open(name, 0x00, handle) != 0) {
      Say("Batch file missing\r\n");
      return;
    }
    std::string text;
    char buf[4096];
    for (;;) {
      std::uint16_t done = 0;
      if (dos::Read(handle, buf, sizeof buf, done) != 0 || done == 0) break;
      text.append(buf, done);
    }
    dos::Close(handle);

    std::string next;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      const std::size_t eof = line.find('\x1A');
      const bool last = eof != std::string::npos;
      if (last) line.resize(eof);
      const std::string shown = Trim(line);
      if (S->echo && !shown.empty() && shown[0] != '@') {
        std::string dir;
        dos::Get_Current_Directory(0, dir);
        Say(std::string("\r\n") + char('A' + dos::Current_Drive()) + ":\\" + dir + ">" + shown + "\r\n");
      }
      std::string target;
      const Flow flow = Run_Line(line, target);
      if (flow == Flow::Chain) {
        next = target;
        break;
      }
      if (flow == Flow::Go_To) {
        at = Find_Label(text, target);
        if (at == std::string::npos) {
          Say("Label not found\r\n");
          break;
        }
        continue;
      }
      if (last) break;
    }
    name = next;
  }
}

// One line given on the command line: a batch file it names runs too.
void Run_Command_Line(std::string_view line) {
  std::string target;
  if (Run_Line(line, target) == Flow::Chain) Run_Batch(target);
}

void Interactive() {
  const std::string shell = dos::Get_Env("SHELL");
  S->last_code = Run_Host({shell.empty() ? "/bin/sh" : shell});
}

void Command_Main(const std::vector<std::string>&) {
  S->echo = true;
  // The command tail from the program prefix, as DOS leaves it there: with
  // every blank the caller typed (the host arguments in `args` lose runs of them).
  const std::uint32_t psp = mem::Linear(rt::Prefix_Seg(), 0);
  const std::string tail(reinterpret_cast<const char*>(mem::Ptr(psp + 0x81)), std::min<int>(mem::Peek_Byte(psp + 0x80), 126));
  std::string line = Trim(tail);
  if (line.empty()) {
    Interactive();
  } else if (Upper(line.substr(0, 2)) == "/C") {
    Run_Command_Line(std::string_view(line).substr(2));
  } else {
    Run_Command_Line(line);
  }
  rt::Halt(S->last_code & 0xFF);
}

}  // namespace

int main(int argc, char** argv) { return machine::Run_Streamed(Command_Main, argc, argv); }
