// Telling the machine's own programs (which read the exact command tail)
// from every other host executable, by their headers alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine/dos.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(MachineProgram, KnownByItsSectionAlone) {
  const fs::path build(TOLVANE_BUILD_DIR);
  const fs::path dir = fs::temp_directory_path() / ("machine-program-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string command = Slurp(build / "z" / "COMMAND.COM");
  ASSERT_GT(command.size(), 4096u);
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  struct Case { std::string path; bool machine; } cases[] = {
      {(build / "z" / "COMMAND.COM").string(), true},
      {(build / "disk" / "TOLVANE.EXE").string(), true},
      {(build / "child" / "CHILD.EXE").string(), false},   // a host program of the tests
      {"/bin/sh", false},
      {write("EMPTY", ""), false},
      {write("SCRIPT", "#!/bin/sh\necho TOLVANE machine program: takes DOSTAIL\n"), false},
      {write("DOS.EXE", "MZ" + std::string(200, '\0')), false},
      {write("HEAD", command.substr(0, 64)), false},          // the ELF header, no section table
      {write("CUT", command.substr(0, command.size() / 2)), false},  // the table cut off
      {(dir / "MISSING").string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::Is_Machine_Program(c.path), c.machine) << c.path;
  fs::remove_all(dir);
}

}  // namespace
