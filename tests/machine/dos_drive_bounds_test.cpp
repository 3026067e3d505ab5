// No way out of a drive's folder: symlinks planted in the folder, for every
// call that reads or writes by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "machine/dos.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string Directory_Of(const std::string& name) { return name.substr(0, name.rfind('\\') + 1); }

// Drive C: is `drive` below the test folder; `outside` sits beside it.
struct Bounded {
  Test_Machine m{{}, false};
  fs::path drive = m.dir / "drive", outside = m.dir / "outside";
  Bounded() {
    fs::create_directories(drive / "SUB");
    fs::create_directories(outside);
    std::ofstream(outside / "SECRET") << "outside";
    std::ofstream(drive / "SUB" / "REAL.DAT") << "inside";
    fs::create_symlink("../outside/SECRET", drive / "REL.DAT");           // relative, out
    fs::create_symlink(outside / "SECRET", drive / "ABS.DAT");            // absolute, out
    fs::create_symlink(outside / "NEW", drive / "DANGLE.DAT");            // dangling, out
    fs::create_symlink("SUB/../../outside/SECRET", drive / "DOTS.DAT");   // out through ..
    fs::create_symlink("../outside", drive / "OUTDIR");                   // a folder out
    fs::create_symlink("SUB/REAL.DAT", drive / "IN.DAT");                 // stays inside
    fs::create_symlink(drive / "SUB", drive / "INDIR");                   // absolute, inside
    fs::create_symlink("SUB/NEW.DAT", drive / "INNEW.DAT");               // dangling, inside
    m.config.drives[2].root = drive.string();
    m.Boot();
  }
};

TEST(DosBounds, NoSymlinkCarriesAReadOrAWriteOutOfTheDrive) {
  Bounded b;
  b.m.Run_Body([] {
    for (const char* name : {"REL.DAT", "ABS.DAT", "DANGLE.DAT", "DOTS.DAT", "OUTDIR\\SECRET"}) {
      SCOPED_TRACE(name);
      std::uint16_t h, attributes;
      EXPECT_EQ(dos::Open(name, 0, h), dos::kFileNotFound) << "a read";
      EXPECT_EQ(dos::Get_Attributes(name, attributes), dos::kFileNotFound);
      EXPECT_EQ(dos::Open(name, 2, h), dos::kAccessDenied) << "a write";
      EXPECT_EQ(dos::Create(name, 0, h), dos::kAccessDenied);
      EXPECT_EQ(dos::Set_Attributes(name, dos::kReadOnly), dos::kAccessDenied);
      if (std::string(name).find('\\') == std::string::npos) {
        EXPECT_EQ(dos::Create_New(name, 0, h), dos::kFileExists) << "a link is a name that is taken";
      }
    }
    // A rename whose target is a link out renames over the link, in the folder.
    std::uint16_t h, done;
    ASSERT_EQ(dos::Create("MOVED.TXT", 0, h), dos::kOk);
    dos::Write(h, "moved", 5, done);
    dos::Close(h);
    EXPECT_EQ(dos::Replace("MOVED.TXT", "ABS.DAT"), dos::kOk);
    EXPECT_EQ(dos::Make_Directory("OUTDIR\\MADE"), dos::kPathNotFound);
    EXPECT_EQ(dos::Change_Directory("OUTDIR"), dos::kPathNotFound);
    dos::Search s;
    EXPECT_EQ(dos::Find_First("OUTDIR\\*.*", 0x3F, s), dos::kPathNotFound);
    ASSERT_EQ(dos::Find_First("*.DAT", 0x3F, s), dos::kOk);
    std::string found = s.name;
    while (dos::Find_Next(s) == dos::kOk) found += std::string(" ") + s.name;
    EXPECT_EQ(found, "ABS.DAT IN.DAT") << "links out are not listed; ABS.DAT is now a file";
  });
  EXPECT_EQ(Slurp(b.outside / "SECRET"), "outside");
  EXPECT_FALSE(fs::exists(b.outside / "NEW"));
  EXPECT_FALSE(fs::exists(b.outside / "MADE"));
  EXPECT_EQ(fs::status(b.outside / "SECRET").permissions() & fs::perms::owner_write, fs::perms::owner_write);
  EXPECT_EQ(Slurp(b.drive / "ABS.DAT"), "moved");
}

TEST(DosBounds, SymlinksThatStayInsideStillWork) {
  Bounded b;
  b.m.Run_Body([] {
    std::uint16_t h, done;
    char buf[16];
    ASSERT_EQ(dos::Open("IN.DAT", 2, h), dos::kOk);
    ASSERT_EQ(dos::Read(h, buf, sizeof buf, done), dos::kOk);
    EXPECT_EQ(std::string(buf, done), "inside");
    dos::Close(h);
    ASSERT_EQ(dos::Open("INDIR\\REAL.DAT", 0, h), dos::kOk) << "an absolute link into the drive";
    dos::Close(h);
    ASSERT_EQ(dos::Create("INNEW.DAT", 0, h), dos::kOk) << "a dangling link inside creates its target";
    dos::Write(h, "new", 3, done);
    dos::Close(h);
    EXPECT_EQ(dos::Change_Directory("INDIR"), dos::kOk);
    std::string cwd;
    dos::Get_Current_Directory(0, cwd);
    EXPECT_EQ(cwd, "SUB") << "the current directory is where the link leads";
  });
  EXPECT_EQ(Slurp(b.drive / "SUB" / "NEW.DAT"), "new");
}

// Folders a call walked, changed by another program before the next call:
// moved out of the drive with a symlink left in their place, renamed, or the
// drive's folder itself swapped. The next call finds what stands there now
// and never reaches the folder where it went.
TEST(DosBounds, FoldersChangedBetweenTwoCallsAreWalkedAfresh) {
  Bounded b;
  fs::create_directories(b.drive / "A" / "B");
  std::ofstream(b.drive / "A" / "B" / "DEEP.DAT") << "deep";
  struct Change {
    const char* what;
    const char* name;                     // opened before and after the change
    std::function<void()> change;
    int read, write;                      // what a read and a write open answer after it
  };
  const fs::path drive = b.drive, outside = b.outside;
  const std::vector<Change> changes = {
      {"a folder moved out, a symlink in its place", "SUB\\REAL.DAT",
       [&] {
         fs::rename(drive / "SUB", outside / "SUB");
         fs::create_symlink(outside / "SUB", drive / "SUB");
       },
       dos::kFileNotFound, dos::kAccessDenied},
      {"a folder on the way moved out, a relative symlink in its place", "A\\B\\DEEP.DAT",
       [&] {
         fs::rename(drive / "A", outside / "A");
         fs::create_symlink("../outside/A", drive / "A");
       },
       dos::kFileNotFound, dos::kAccessDenied},
      {"a folder renamed", "SUB\\REAL.DAT", [&] { fs::rename(drive / "SUB", drive / "MOVED"); }, dos::kPathNotFound,
       dos::kPathNotFound},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive);
    fs::remove_all(outside);
    fs::create_directories(drive / "SUB");
    fs::create_directories(drive / "A" / "B");
    fs::create_directories(outside);
    std::ofstream(drive / "SUB" / "REAL.DAT") << "inside";
    std::ofstream(drive / "A" / "B" / "DEEP.DAT") << "deep";
    b.m.Run_Body([&] {
      std::uint16_t h;
      ASSERT_EQ(dos::Open(c.name, 0, h), dos::kOk) << "before the change";
      dos::Close(h);
      c.change();
      EXPECT_EQ(dos::Open(c.name, 0, h), c.read) << "a read";
      EXPECT_EQ(dos::Open(c.name, 2, h), c.write) << "a write";
      const std::string made = Directory_Of(c.name) + "MADE.DAT";
      EXPECT_NE(dos::Create(made, 0, h), dos::kOk) << "a create";
    });
    EXPECT_FALSE(fs::exists(outside / "SUB" / "MADE.DAT"));
    EXPECT_FALSE(fs::exists(outside / "A" / "B" / "MADE.DAT"));
  }

  // The drive's folder itself swapped for another: its files are the new one's.
  b.m.Run_Body([&] {
    std::uint16_t h;
    ASSERT_EQ(dos::Open("SUB\\MOVED.DAT", 0, h), dos::kPathNotFound);
    fs::rename(drive, b.m.dir / "old");
    fs::create_directories(drive / "SUB");
    std::ofstream(drive / "SUB" / "MOVED.DAT") << "new";
    ASSERT_EQ(dos::Open("SUB\\MOVED.DAT", 0, h), dos::kOk);
    dos::Close(h);
  });
}

// While the program waits for the user, nothing of ours holds a drive's
// folders open (the user may unmount one meanwhile).
TEST(DosBounds, NoFolderIsHeldOpenWhileTheProgramWaits) {
  Bounded b;
  const fs::path sub = fs::canonical(b.drive / "SUB");
  auto held = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(e.path(), ec) == sub) ++n;
    }
    return n;
  };
  b.m.Key('x');
  b.m.Run_Body([&] {
    std::uint16_t h;
    ASSERT_EQ(dos::Open("SUB\\REAL.DAT", 0, h), dos::kOk);
    dos::Close(h);
    bios::Wait_For_Input(10);
    EXPECT_EQ(held(), 0);
  });
}

}  // namespace
