// The host's main of the command interpreter. Given a line to run it shares
// the terminal as a plain stream: its output lands among the host programs'
// output as text, and when standard input is a terminal it takes keys from
// it (PAUSE, DEL's question, Ctrl-C in a batch file), the terminal in raw
// mode only while it waits, so the programs it runs find the terminal as it
// was. At its prompt, when standard input and output are a terminal, it
// holds the terminal in raw mode, console text still written through as a
// plain terminal shows it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "machine/settings.h"
#include "host/process.h"
#include "host/stream_host.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/machine.h"

namespace machine {

int Run_Interpreter(rt::Program_Main main, int argc, char** argv, bool wants_keys) {
  machine::Settings config;
  std::string error;
  if (!machine::Read_Settings(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool full = wants_keys && host::Standard_Streams_On_Terminal();
  // None when standard input is no terminal: every wait ends at once.
  host::Screen_Host* stream_keys = full ? nullptr : host::Stream_Keys_Open();
  int code = 0;
  try {
    Boot(config, full ? Presentation::Terminal : Presentation::Stream, stream_keys);
    if (full) {
      // Out of the full screen at once: the prompt goes on below what the
      // terminal shows, as DOS's prompt follows a program's output.
      bios::hw::Hand_Over_Screen();
      bios::hw::Take_Back_Screen();
    }
    code = rt::Run_Program(main, args);
    Shut_Down();
  } catch (const std::exception& e) {
    Shut_Down();
    host::Stream_Keys_Close();
    std::fprintf(stderr, "COMMAND: %s\n", e.what());
    return 2;
  }
  host::Stream_Keys_Close();
  if (!rt::Error_Report().empty()) std::printf("%s\n", rt::Error_Report().c_str());
  return code;
}

bool Reads_Terminal_Keys() {
  return How() == Presentation::Terminal || (How() == Presentation::Stream && bios::hw::Has_Host());
}

}  // namespace machine
