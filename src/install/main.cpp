// INSTALL on the host: reads the machine's configuration, boots the machine
// in the terminal, runs the installer on it and gives the terminal back.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/config.h"
#include "install/install.h"
#include "platform/machine.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  host::Config config;
  std::string error;
  if (!host::Read_Config(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  try {
    machine::Boot(config, machine::Presentation::Terminal);
    code = rt::Run_Program(Install_Main, args);
    machine::Shut_Down();
  } catch (const std::exception& e) {
    machine::Shut_Down();
    std::fprintf(stderr, "INSTALL: %s\n", e.what());
    return 2;
  }
  if (!rt::Error_Report().empty()) std::printf("%s\n", rt::Error_Report().c_str());
  return code;
}
