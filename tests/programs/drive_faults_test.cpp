// The programs on drives that misbehave: symlinks planted in TOLVANE's
// folder, a second instance, FIFOs, device names, changing media, full disks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/terminal.h"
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
#include "support/machine_probes.h"

namespace fs = std::filesystem;

namespace {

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
  p.m.Run_Body_Ending(dos::kAccessDenied, [] {
    Reset_Colours();
    Save_Colours();
  });
  EXPECT_TRUE(p.Secret_Untouched());
}

TEST(PlantedLinks, SavesReplaceALinkOutInsteadOfWritingThroughIt) {
  for (const char* name : {"CHOICES.BAT", "KERLOM.DAT"}) {
    SCOPED_TRACE(name);
    Planted p(name);
    const bool menu = std::string(name) == "KERLOM.DAT";
    const int code = p.m.Run_Body([&] {
      if (menu) {
        Clear_Table();
        Loop().menu_file = name;
        Save_Menu();
      } else {
        Write_Empty_Choices();
      }
    });
    EXPECT_EQ(code, 0) << rt::Error_Report();
    EXPECT_TRUE(p.Secret_Untouched());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.drive / name)));
    EXPECT_EQ(fs::file_size(p.drive / name), menu ? std::uintmax_t(kRecordSize) : 0u);
  }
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

// Another process of the machine in the same folder: a child of the test
// that holds a file open with the access and sharing given until told to end.
struct Other_Instance {
  pid_t pid = -1;
  int told[2], ready[2];
  Other_Instance(const char* name, std::uint8_t access) {
    if (pipe(told) || pipe(ready)) ADD_FAILURE() << "no pipe";
    pid = fork();
    if (pid == 0) {
      close(told[1]);
      close(ready[0]);
      std::uint16_t h = 0;
      const char ok = dos::Open(name, access, h) == dos::kOk ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      if (read(told[0], &c, 1) < 0) _exit(1);
      _exit(0);
    }
    close(told[0]);
    close(ready[1]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') ADD_FAILURE() << "the other instance did not open " << name;
    close(ready[0]);
  }
  void End() {
    if (pid < 0) return;
    close(told[1]);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Other_Instance() { End(); }
};

TEST(Sharing, ASecondInstanceGetsNoSwapFileWhileTheFirstHoldsIt) {
  Test_Machine m({"DOSEMS=off"});
  m.Write_File("KWZ.$$$", "first instance's image");
  Other_Instance first("KWZ.$$$", 0x92);  // read/write, deny all, as the swap file is held
  m.Run_Body([&] {
    Launcher_Init();
    EXPECT_FALSE(Prepare_Swap_Area(rt::Swap_Boundary() + 5000, "KWZ.$$$"));
    std::uint16_t h;
    EXPECT_EQ(dos::Open("KWZ.$$$", 0, h), dos::kSharingViolation);
    EXPECT_EQ(dos::Delete("KWZ.$$$"), dos::kSharingViolation);
    first.End();
    EXPECT_TRUE(Prepare_Swap_Area(rt::Swap_Boundary() + 5000, "KWZ.$$$")) << "once the first is gone";
    Release_Swap_Area();
  });
  EXPECT_FALSE(m.Exists("KWZ.$$$"));
}

TEST(Sharing, ModesAllowWhatTheyShareAndRefuseWhatTheyDeny) {
  struct Case { std::uint8_t held, wanted; int expect; } cases[] = {
      {0x40, 0x42, dos::kOk},                 // deny none, then read/write
      {0x20, 0x40, dos::kOk},                 // deny write, then read
      {0x20, 0x41, dos::kSharingViolation},   // deny write, then write
      {0x30, 0x41, dos::kOk},                 // deny read, then write
      {0x30, 0x40, dos::kSharingViolation},   // deny read, then read
      {0x10, 0x40, dos::kSharingViolation},   // deny all, then read
      {0x00, 0x20, dos::kOk},                 // compatibility read, then read denying write
      {0x02, 0x20, dos::kSharingViolation},   // compatibility read/write, then read denying write
      {0x42, 0x20, dos::kSharingViolation},   // read/write held, then read denying write
      {0x40, 0x20, dos::kOk},                 // read held, then read denying write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.held) << " then " << int(c.wanted));
    Test_Machine m;
    m.Write_File("DATA.DAT", "data");
    Other_Instance other("DATA.DAT", c.held);
    std::uint16_t h;
    const int got = dos::Open("DATA.DAT", c.wanted, h);
    EXPECT_EQ(got, c.expect);
    if (got == dos::kOk) dos::Close(h);
  }
}

// A save while another instance is in the middle of its own: each writes
// beside the menu file under its own name, and the other's stays untouched.
TEST(Saves, EachSaveHasItsOwnTemporaryFileAndStaleOnesGo) {
  Test_Machine m;
  m.Write_File("KERLOM.DAT", std::string(kRecordSize, 'o'));
  m.Write_File("KERLOM.DAT.$$$", "other's save, old style");
  m.Write_File("KERLOM.DAT.0F0F.$$$", "other's save");
  m.Write_File("KERLOM.DAT.1234.$$$", "left by a killed run");
  m.Write_File("KERLOM.DAT.$$$.KEEP", "not ours");
  Other_Instance saving("KERLOM.DAT.0F0F.$$$", 0x02);
  Other_Instance saving_old("KERLOM.DAT.$$$", 0x02);
  ASSERT_EQ(m.Run_Body([] {
    Clear_Table();
    Table().title1 = "Mine";
    Loop().menu_file = "KERLOM.DAT";
    Save_Menu();
  }), 0) << rt::Error_Report();
  EXPECT_EQ(m.Read_File("KERLOM.DAT").size(), std::size_t(kRecordSize));
  EXPECT_EQ(m.Read_File("KERLOM.DAT")[2934 + 1], 'M');
  EXPECT_EQ(m.Read_File("KERLOM.DAT.0F0F.$$$"), "other's save");
  EXPECT_EQ(m.Read_File("KERLOM.DAT.$$$"), "other's save, old style");
  EXPECT_FALSE(m.Exists("KERLOM.DAT.1234.$$$")) << "a stale one goes at the next save";
  EXPECT_TRUE(m.Exists("KERLOM.DAT.$$$.KEEP"));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(m.dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 4u) << "no temporary file of this save is left";
}

// A FIFO, a socket or a device in a file's place is refused at once
// (access denied): opening it would wait for a writer that never comes.
TEST(NotAFile, AFifoAsTheMenuOrColourFileEndsTheProgramAtOnce) {
  alarm(30);  // a program held in open() fails the test instead of hanging it
  for (const char* name : {"KERLOM.DAT", "MENUCOLS.DAT"}) {
    SCOPED_TRACE(name);
    Test_Machine m;
    if (std::string(name) != "KERLOM.DAT") m.Write_File("KERLOM.DAT", "");
    ASSERT_EQ(mkfifo(m.Path(name).c_str(), 0600), 0);
    m.Keys("\r\x1b");
    EXPECT_EQ(m.Run(Tolvane_Main), dos::kAccessDenied) << rt::Error_Report();
    m.Run_Body([&] {
      std::uint16_t h;
      EXPECT_EQ(dos::Open(name, 0, h), dos::kAccessDenied);
      EXPECT_EQ(dos::Open(name, 1, h), dos::kAccessDenied);
      EXPECT_EQ(dos::Create(name, 0, h), dos::kAccessDenied);
    });
  }
  alarm(0);
}

// A sub-menu named after a DOS device: its file is the device, so loading
// reads nothing and saving writes to the device; no file appears.
TEST(DeviceNames, ASubMenuNamedAfterADeviceLoadsAndSaves) {
  struct Case { const char* menu; bool printer_ready; int code; } cases[] = {
      {"NUL.DAT", false, 0},
      {"CON.DAT", false, 0},
      {"PRN.DAT", true, 0},
      {"LPT1.DAT", true, 0},
      {"LPT1.DAT", false, 152},  // no printer: not ready, and the default handler fails the write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    Test_Machine m;
    const auto body = [&] {
      if (c.printer_ready) probes::Set_Printer_Fault(0);
      Clear_Table();
      Table().title1 = "Devices";
      Load_Menu(c.menu);
      EXPECT_EQ(Table().title1.View(), "Devices") << "a device gives no record";
      Loop().menu_file = c.menu;
      Save_Menu();
    };
    if (c.code == 0) m.Run_Body(body);
    else m.Run_Body_Ending(c.code, body);
    EXPECT_TRUE(fs::is_empty(m.dir)) << "nothing written into the folder";
  }
}

// A save that the disk has no room for ends with the run-time error of a
// full disk and leaves the menu file whole, with no temporary file behind.
TEST(FullDisk, ASavePastFreeBytesKeepsTheOldMenu) {
  Test_Machine m({"DOSDRIVES=C=/:free=2048"}, false);
  m.config.drives[2].root = m.dir.string();
  m.Boot();
  const std::string old(kRecordSize, 'o');
  m.Write_File("KERLOM.DAT", old);
  m.Run_Body_Ending(101, [] {
    Clear_Table();
    Loop().menu_file = "KERLOM.DAT";
    Save_Menu();
  });
  EXPECT_EQ(m.Read_File("KERLOM.DAT"), old);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(m.dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

bool Owner_Only(const fs::path& p) {
  using P = fs::perms;
  return (fs::status(p).permissions() & (P::group_all | P::others_all)) == P::none;
}

TEST(Secrets, MenuFilesAreCreatedForTheirOwnerOnly) {
  Test_Machine m;
  m.Keys(std::string(1, ' ') + "\x1b");  // the first-start window, then Esc ends
  EXPECT_EQ(m.Run(Tolvane_Main), 0) << rt::Error_Report();
  ASSERT_TRUE(m.Exists("KERLOM.DAT"));
  EXPECT_TRUE(Owner_Only(m.Path("KERLOM.DAT"))) << "the empty menu file of the first start";

  Test_Machine im{{}, false};
  const fs::path floppy = im.dir / "floppy", hard = im.dir / "hard";
  fs::create_directories(floppy);
  fs::create_directories(hard);
  for (const char* f : {"TOLVANE.EXE", "GO.BAT", "MENUCOLS.DAT", "DEFAULT.DAT"}) Put(floppy / f, f);
  im.config.drives[0] = im.config.drives[2];
  im.config.drives[0].root = floppy.string();
  im.config.drives[2].root = hard.string();
  im.config.host_cwd = floppy.string();
  im.Boot();
  im.Keys("\r\r\r\r\r ");
  EXPECT_EQ(im.Run(Install_Main), 0);
  ASSERT_TRUE(fs::exists(hard / "TOLVANE" / "KERLOM.DAT"));
  EXPECT_TRUE(Owner_Only(hard / "TOLVANE" / "KERLOM.DAT")) << "INSTALL's KERLOM.DAT";
  EXPECT_FALSE(Owner_Only(hard / "TOLVANE" / "GO.BAT")) << "the other copies as DOS creates files";
}

// What a killed run left goes at the next start in that folder, unless a
// running instance still holds it.
TEST(Leftovers, AStartRemovesWhatNoRunningInstanceHolds) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by a running instance" : "left by a killed run");
    Test_Machine m;
    m.Write_File("KERLOM.DAT", "");
    m.Write_File("KWZ.$$$", "image");
    m.Write_File("KERLOM.DAT.1234.$$$", "save");
    m.Write_File("GAMES.DAT.$$$", "save");
    m.Write_File("CHOICES.BAT.0001.$$$", "batch");
    m.Write_File("OTHER.$$$", "not ours");
    std::optional<Other_Instance> swap, save;
    if (held) {
      swap.emplace("KWZ.$$$", 0x92);
      save.emplace("KERLOM.DAT.1234.$$$", 0x02);
    }
    m.Keys("\x1b");
    EXPECT_EQ(m.Run(Tolvane_Main), 0) << rt::Error_Report();
    EXPECT_EQ(m.Exists("KWZ.$$$"), held);
    EXPECT_EQ(m.Exists("KERLOM.DAT.1234.$$$"), held);
    EXPECT_FALSE(m.Exists("GAMES.DAT.$$$"));
    EXPECT_FALSE(m.Exists("CHOICES.BAT.0001.$$$"));
    EXPECT_TRUE(m.Exists("OTHER.$$$"));
  }
}

TEST(Leftovers, NothingToRemoveAsksNothingOnAWriteProtectedDrive) {
  Test_Machine m({}, false);
  m.config.drives[2].read_only = true;
  m.Boot();
  m.Write_File("KERLOM.DAT", "");
  m.Write_File("MENUCOLS.DAT", std::string(25, '\x07'));
  EXPECT_THROW(m.Run(Tolvane_Main), headless::Out_Of_Keys);  // waits at the main menu
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(m.Row(row).find("write protected"), std::string::npos) << row;
}
