// The full name of a file (60h): the drive and path from the root, with the
// symlinks inside the drive followed to what they lead to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/machine_fixture.h"
#include "machine/dos.h"

namespace fs = std::filesystem;

// Builds a small tree of files and links in the machine's directory, then passes each name in a
// table to dos::True_Name. The error code is compared for every row, the resulting name only where
// success is expected.
TEST(DosTrueName, FullNamesFollowLinksInsideTheDrive) {
  Test_Machine m;
  fs::create_directories(m.dir / "MENUS" / "OLD");
  m.Write_File("MENUS/REAL.DAT", "r");
  fs::create_symlink("MENUS/REAL.DAT", m.Path("LINK.DAT"));
  fs::create_symlink("MENUS", m.Path("DIRLINK"));
  // The target counts from the directory holding the link, so from MENUS/OLD it leads to
  // MENUS/REAL.DAT.
  fs::create_symlink("../REAL.DAT", m.Path("MENUS/OLD/UP.DAT"));
  fs::create_symlink("/etc/passwd", m.Path("OUT.DAT"));
  struct Case {
    const char* name;
    // Governs the last component only: with false, link.dat stays C:\LINK.DAT, yet
    // DIRLINK\REAL.DAT still becomes C:\MENUS\REAL.DAT.
    bool follow_last;
    int error;
    const char* full;
  };
  const Case cases[] = {
      {"MENUS\\REAL.DAT", true, 0, "C:\\MENUS\\REAL.DAT"},
      {"c:\\menus\\real.dat", true, 0, "C:\\MENUS\\REAL.DAT"},
      {"link.dat", true, 0, "C:\\MENUS\\REAL.DAT"},
      {"link.dat", false, 0, "C:\\LINK.DAT"},
      {"DIRLINK\\REAL.DAT", true, 0, "C:\\MENUS\\REAL.DAT"},
      {"DIRLINK\\REAL.DAT", false, 0, "C:\\MENUS\\REAL.DAT"},
      {"MENUS\\OLD\\UP.DAT", true, 0, "C:\\MENUS\\REAL.DAT"},
      {"new.dat", true, 0, "C:\\NEW.DAT"},
      {"MENUS\\..\\nul.txt", true, 0, "C:/NUL"},
      {"OUT.DAT", true, 2, ""},
      {"NODIR\\X.DAT", true, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow_last ? "" : " (the link itself)"));
    std::string full;
    EXPECT_EQ(c.error, dos::True_Name(c.name, full, c.follow_last));
    if (c.error == 0) {
      EXPECT_EQ(c.full, full);
    }
  }
}
