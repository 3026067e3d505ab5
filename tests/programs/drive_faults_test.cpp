// The programs on drives that misbehave: symlinks planted in TOLVANE's
// folder, a second instance, FIFOs, device names, changing media, full disks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "machine/dos.h"
#include "machine/runtime.h"
#include "programs/colours/colours.h"
#include "programs/install/install.h"
#include "programs/launch/launcher.h"
#include "programs/launch/run_entry.h"
#include "programs/launch/swap_area.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// TOLVANE's folder (drive C:) with a file outside it that planted links name.
struct Planted {
  Test_Machine m{{"DOSEMS=off"}, false};
  fs::path drive = m.dir / "drive", secret = m.dir / "SECRET";
  explicit Planted(const std::string& link, bool dangling = false) {
    fs::create_directories(drive);
    if (!dangling) Put(secret, "outside");
    fs::create_symlink(secret, drive / link);
    m.config.drives[2].root = drive.string();
    m.config.host_cwd = drive.string();
    m.Boot();
  }
  bool Secret_Untouched() const { return Slurp(secret) == "outside"; }
};

TEST(PlantedLinks, TheSwapFileIsNotWrittenThroughALinkOut) {
  Planted p("KWZ.$$$");
  p.m.Run_Body([] {
    Launcher_Init();
    EXPECT_FALSE(Prepare_Swap_Area(rt::Swap_Boundary() + 5000, "KWZ.$$$"));
  });
  EXPECT_TRUE(p.Secret_Untouched());
}

TEST(PlantedLinks, TheColourFileIsNotWrittenThroughALinkOut) {
  Planted p("MENUCOLS.DAT");
  int code = p.m.Run_Body([] {
    Reset_Colours();
    Save_Colours();
  });
  EXPECT_EQ(code, dos::kAccessDenied) << rt::Error_Report();
  EXPECT_TRUE(p.Secret_Untouched());
}

TEST(PlantedLinks, ADanglingMenuFileLinkCreatesNothingOutside) {
  Planted p("KERLOM.DAT", true);
  p.m.Keys("\r\x1b");
  EXPECT_EQ(p.m.Run(Tolvane_Main), dos::kAccessDenied) << rt::Error_Report();
  EXPECT_FALSE(fs::exists(p.secret));
}

TEST(PlantedLinks, InstallDoesNotWriteThroughALinkedMenuFile) {
  Test_Machine m{{}, false};
  const fs::path floppy = m.dir / "floppy", hard = m.dir / "hard", secret = m.dir / "SECRET";
  fs::create_directories(floppy);
  fs::create_directories(hard / "TOLVANE");
  for (const char* f : {"TOLVANE.EXE", "GO.BAT", "MENUCOLS.DAT", "DEFAULT.DAT"}) Put(floppy / f, f);
  Put(secret, "outside");
  fs::create_symlink(secret, hard / "TOLVANE" / "KERLOM.DAT");
  m.config.drives[0] = m.config.drives[2];
  m.config.drives[0].root = floppy.string();
  m.config.drives[2].root = hard.string();
  m.config.host_cwd = floppy.string();
  m.Boot();
  m.Keys("\r\r\r\r\r");
  EXPECT_THROW(m.Run(Install_Main), headless::Out_Of_Keys);
  EXPECT_NE(m.Row(7).find("An error has occured in the installation procedure"), std::string::npos) << m.Row(7);
  EXPECT_EQ(Slurp(secret), "outside");
}

}  // namespace
