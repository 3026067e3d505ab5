// COMMAND: the machine's command interpreter, the program COMSPEC names.
//   COMMAND /C line    runs one line and ends with the last program's exit code
//   COMMAND X.BAT      runs a batch file (any line given runs as with /C)
//   COMMAND /K line    runs the line, then gives the prompt
//   COMMAND            the DOS prompt, until EXIT
// It runs on a machine of its own booted from the environment it inherits
// (the same DOSDRIVES, the current directory from the host working
// directory), and does everything through that machine's DOS.
#include <cstring>

#include "command/command.h"
#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace cmd {

namespace {
rt::Module_State<Shell_State> S;

// The command tail from the program prefix, as DOS leaves it there: with
// every blank the caller typed.
std::string Tail() {
  const std::uint32_t psp = mem::Linear(rt::Prefix_Seg(), 0);
  const int length = std::min<int>(mem::Peek_Byte(psp + 0x80), 126);
  return std::string(reinterpret_cast<const char*>(mem::Ptr(psp + 0x81)), std::size_t(length));
}

// The pipe files of a line that a signal or Ctrl-Break ended go with
// COMMAND. They are closed first: DOS deletes no file that is open.
void Remove_Pipe_Files() {
  for (std::uint16_t h = 0; h < kHandleCount; ++h) {
    std::uint16_t info = 0;
    if (dos::Ioctl_Device_Info(h, info) == dos::kOk && !(info & kIsDevice)) dos::Close(h);
  }
  Remove_All_Temporary();
}

void Run_Given(std::string_view line) {
  const Outcome o = Run_Line(line);
  if (o.flow == Flow::Chain) Run_Batch(o.target, o.args);
}

}  // namespace

void Main(const std::vector<std::string>&) {
  Shell_State& s = State();
  s.echo = true;
  s.interactive = machine::Reads_Terminal_Keys();
  rt::Add_Exit_Proc(Remove_Pipe_Files);
  Environment_Init();
  std::string host_path = Get_Var("PATH");
  if (host_path.find('/') == std::string::npos) host_path = "/usr/local/bin:/usr/bin:/bin";
  std::strncpy(s.host_path, host_path.c_str(), sizeof s.host_path - 1);

  std::string line = Trim(Tail());
  // Switches before the line: /C and /K take the rest; /E:size and /P are for
  // DOS's own COMMAND and mean nothing here.
  bool stay = line.empty();
  while (!line.empty() && line[0] == '/') {
    const std::string sw = Upper(line.substr(0, 2));
    if (sw == "/C" || sw == "/K") {
      stay = sw == "/K";
      line = Trim(std::string_view(line).substr(2));
      break;
    }
    std::size_t end = 1;
    while (end < line.size() && !Is_Blank(line[end]) && line[end] != '/') ++end;
    line = Trim(std::string_view(line).substr(end));
    stay = line.empty();
  }
  if (!line.empty()) Run_Given(line);
  if (stay && !s.exit_asked) {
    s.echo = true;
    // What COPY was writing here when an earlier COMMAND was killed. Only
    // for the prompt: finding them reads the whole folder, which a line run
    // with /C in a large folder (each menu entry) should not pay for.
    Remove_Stale_Copies("");
    Interactive();
  }
  rt::Check_Signal();   // a signal during the last command ends COMMAND with 128 + it
  rt::Halt(s.last_code & 0xFF);
}

Shell_State& State() { return *S; }

}  // namespace cmd

int main(int argc, char** argv) {
  // The prompt holds the terminal; a line to run shares it as a stream.
  bool prompt = argc == 1;
  for (int i = 1; i < argc && !prompt; ++i)
    if (cmd::Upper(argv[i]) == "/K") prompt = true;
  return machine::Run_Interpreter(cmd::Main, argc, argv, prompt);
}
