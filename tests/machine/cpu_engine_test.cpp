// The processor's engine: the machine loads its own module from the top of
// the build (where it lies as installed, beside disk/ and z/), and a module
// that cannot be loaded there leaves DOS programs running on the shared
// library rather than failing them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/cpu_unicorn.h"
#include "support/dos_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = TOLVANE_BUILD_DIR;
const fs::path kModule = kBuild / "tolvane-cpu.so";

TEST(Cpu_Engine, TheMachineLoadsTheModuleAtTheTopOfTheBuild) {
  if (!fs::exists(kModule)) GTEST_SKIP() << "built without Unicorn's static library";
  ASSERT_NE(cpu::Unicorn(), nullptr);
  EXPECT_EQ(fs::path(cpu::Unicorn_Source()), kModule);
}

// COMMAND laid out in a folder of its own (z/ below it) beside a module file
// that is no library at all, as a broken upgrade might leave it.
TEST(Cpu_Engine, AModuleThatCannotBeLoadedFallsBackToTheSharedLibrary) {
  const fs::path hello = kBuild / "tests" / "dos" / "HELLO.COM";
  if (!fs::exists(hello)) GTEST_SKIP() << "nasm is not installed";
  std::string t = (fs::temp_directory_path() / "tolvane-engine-XXXXXX").string();
  const fs::path root = mkdtemp(t.data());
  fs::create_directories(root / "z");
  fs::create_directories(root / "c");
  fs::copy_file(kBuild / "z" / "COMMAND.COM", root / "z" / "COMMAND.COM");
  fs::copy_file(hello, root / "c" / "HELLO.COM");
  std::ofstream(root / "tolvane-cpu.so") << "not a library\n";
  const std::string command = "cd '" + (root / "c").string() + "' && env -i PATH=/usr/bin:/bin DOSDRIVES=C=" +
                              (root / "c").string() + " LD_DEBUG=files timeout -k 2 30 '" +
                              (root / "z" / "COMMAND.COM").string() + "' /C HELLO >'" + (root / "out").string() +
                              "' 2>'" + (root / "log").string() + "'";
  const int status = std::system(command.c_str());
  const std::string out = test::Dos_Folder::Read(root / "out"), log = test::Dos_Folder::Read(root / "log");
  fs::remove_all(root);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("Hello from DOS"), std::string::npos) << out;
  EXPECT_NE(log.find("libunicorn.so.2"), std::string::npos);
}

}  // namespace
