// The host's main of the command interpreter. Given a line to run it shares
// the terminal as a plain stream (its output lands among the host programs'
// output, and it reads no keys). At its prompt, when standard input and
// output are a terminal, it also takes the keys: the terminal in raw mode,
// console text still written through as a plain terminal shows it.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/config.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/machine.h"

namespace machine {

int Run_Interpreter(rt::Program_Main main, int argc, char** argv, bool wants_keys) {
  host::Config config;
  std::string error;
  if (!host::Read_Config(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool keys = wants_keys && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  int code = 0;
  try {
    Boot(config, keys ? Presentation::Terminal : Presentation::Stream);
    if (keys) {
      // Out of the full screen at once: the prompt goes on below what the
      // terminal shows, as DOS's prompt follows a program's output.
      bios::hw::Hand_Over_Screen();
      bios::hw::Take_Back_Screen();
    }
    code = rt::Run_Program(main, args);
    Shut_Down();
  } catch (const std::exception& e) {
    Shut_Down();
    std::fprintf(stderr, "COMMAND: %s\n", e.what());
    return 2;
  }
  if (!rt::Error_Report().empty()) std::printf("%s\n", rt::Error_Report().c_str());
  return code;
}

bool Reads_Terminal_Keys() { return How() == Presentation::Terminal; }

}  // namespace machine
