// The full name of a file (60h): the drive and path from the root, with the
// symlinks inside the drive followed to what they lead to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/machine_fixture.h"
#include "machine/dos.h"

namespace fs = std::filesystem;

TEST(DosTrueName, FullNamesFollowLinksInsideTheDrive) {
  Test_Machine m;
  fs::create_directories(m.dir / "MENUS" / "OLD");
  m.Write_File("MENUS/REAL.DAT", "r");
  fs::create_symlink("MENUS/REAL.DAT", m.Path("LINK.DAT"));
  fs::create_symlink("MENUS", m.Path("DIRLINK"));
  fs::create_symlink("../REAL.DAT", m.Path("MENUS/OLD/UP.DAT"));
  fs::create_symlink("/etc/passwd", m.Path("OUT.DAT"));
  struct Case {
    const char* name;
    int error;
    const char* full;
  };
  const Case cases[] = {
      {"MENUS\\REAL.DAT", 0, "C:\\MENUS\\REAL.DAT"},
      {"c:\\menus\\real.dat", 0, "C:\\MENUS\\REAL.DAT"},
      {"link.dat", 0, "C:\\MENUS\\REAL.DAT"},
      {"DIRLINK\\REAL.DAT", 0, "C:\\MENUS\\REAL.DAT"},
      {"MENUS\\OLD\\UP.DAT", 0, "C:\\MENUS\\REAL.DAT"},
      {"new.dat", 0, "C:\\NEW.DAT"},
      {"MENUS\\..\\nul.txt", 0, "C:/NUL"},
      {"OUT.DAT", 2, ""},
      {"NODIR\\X.DAT", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string full;
    EXPECT_EQ(c.error, dos::True_Name(c.name, full));
    if (c.error == 0) {
      EXPECT_EQ(c.full, full);
    }
  }
}
