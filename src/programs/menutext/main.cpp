// MENUTEXT on the host: a machine of its own from the environment it is
// given (the drives that hold its files), its console on standard output as
// plain text, as COMMAND's is.
#include <cstdio>
#include <string>
#include <vector>

#include "host/config.h"
#include "machine/machine.h"
#include "machine/runtime.h"
#include "programs/menutext/menu_text_main.h"

int main(int argc, char** argv) {
  host::Config config;
  std::string error;
  if (!host::Read_Config(config, error)) {
    std::fprintf(stderr, "MENUTEXT: %s\n", error.c_str());
    return 2;
  }
  machine::Boot(config, machine::Presentation::Stream);
  const int code = rt::Run_Program(Menu_Text_Main, std::vector<std::string>(argv + 1, argv + argc));
  machine::Shut_Down();
  if (!rt::Error_Report().empty()) std::fprintf(stderr, "MENUTEXT: %s\n", rt::Error_Report().c_str());
  return code;
}
