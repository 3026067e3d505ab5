#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "machine/settings.h"
#include "machine/boot.h"
#include "machine/machine.h"

namespace machine {

int Run_In_Terminal(const char* program_name, rt::Program_Main main, int argc, char** argv) {
  machine::Settings config;
  std::string error;
  if (!machine::Read_Settings(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = 0;
  try {
    Boot(config, Presentation::Terminal);
    code = rt::Run_Program(main, args);
    Shut_Down();
  } catch (const std::exception& e) {
    Shut_Down();
    std::fprintf(stderr, "%s: %s\n", program_name, e.what());
    return 2;
  }
  // Printed only now, on the terminal as it was found, so it stays readable.
  if (!rt::Error_Report().empty()) std::printf("%s\n", rt::Error_Report().c_str());
  return code;
}

int Run_Streamed(rt::Program_Main main, int argc, char** argv) {
  machine::Settings config;
  std::string error;
  if (!machine::Read_Settings(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Boot(config, Presentation::Stream);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = rt::Run_Program(main, args);
  Shut_Down();
  // Standard output may be a file or a pipe the caller reads: the report
  // goes beside it.
  if (!rt::Error_Report().empty()) std::fprintf(stderr, "%s\n", rt::Error_Report().c_str());
  return code;
}

}  // namespace machine
