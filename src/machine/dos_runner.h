// DOS executables on a Linux host. EXEC tells a DOS program from a host one
// by its content and runs it in the DOS emulator that DOSRUNNER names
// (DOSBox), which gets the machine's drives as its mounts, the current drive
// and directory, the program and its command tail; the program's exit code
// comes back as the exit code of the EXEC.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/process.h"

namespace dos {

// True for an "MZ" (or "ZM") executable, and for a .COM file that is neither
// an ELF program nor a "#!" script: those are host programs, whatever their name.
bool Is_Dos_Executable(const std::string& host_path);

// How EXEC starts a host process: in the current DOS directory, with the
// terminal handed over while it runs.
using Child_Runner = host::Spawn_Result (*)(const std::string& path, const std::vector<std::string>& argv,
                                            const std::vector<std::string>& env);

// Runs the DOS program `host_path` of drive `drive` (0 = A) with the command
// tail `tail` (without its CR) in the emulator, started through `run` with
// `env` as its environment. Returns 0 with the program's exit code in
// `exit_code`, or a DOS error: 2 when there is no emulator (or the program is
// not found inside it), 11 when DOSRUNNER is empty, 87 for a tail that the
// emulator's shell would not pass on as it is (a redirection or a control
// character), 31 when the emulator ended without the program's result.
int Run_Dos_Program(int drive, const std::string& host_path, std::string_view tail,
                    std::vector<std::string> env, Child_Runner run, std::uint8_t& exit_code);

// The emulator's configuration and the batch file that runs the program, as
// Run_Dos_Program writes them (for tests): `io_folder` is the host folder of
// the emulator's exchange drive, `headless` sends the program's standard
// output to a file there. Fails like Run_Dos_Program for what it refuses.
struct Emulator_Files {
  std::string config;  // the emulator's configuration file, [autoexec] included
  std::string batch;   // RUN.BAT on the exchange drive
  char io_drive = 0;   // the exchange drive's letter
};
int Make_Emulator_Files(int drive, const std::string& host_path, std::string_view tail,
                        const std::string& io_folder, bool headless, Emulator_Files& files);

}  // namespace dos
