// The swap area: EMS first, the swap file otherwise, and the drive
// classification that keeps the swap file off floppy disks.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "programs/launch/launcher.h"
#include "programs/launch/run_entry.h"
#include "programs/launch/swap_area.h"
#include "support/machine_fixture.h"
#include "support/machine_probes.h"
#include "machine/dos.h"
#include "machine/ems.h"
#include "machine/runtime.h"

namespace {

using machine::Drive_Kind;

// Maps drive `letter` to a fresh folder below the test folder.
machine::Drive_Settings& Map(Test_Machine& m, char letter) {
  // Entries count from A, so 'D' takes entry 3, and adding 32 makes its folder name "d". Pass
  // capitals only: 'd' would index entry 35. The reference points into the machine's own settings,
  // so a caller can go on changing the drive until it boots.
  machine::Drive_Settings& d = m.config.drives[letter - 'A'];
  d.mapped = true;
  d.root = (m.dir / std::string(1, char(letter + 32))).string();
  std::filesystem::create_directories(d.root);
  return d;
}

// Each row sets up one drive, and all drives share one machine so that substitutions can point at
// each other. Classify_Drive is checked for the class, Is_Floppy_Drive for the answer the swap
// file depends on.
TEST(Classify_Drive, GivesEveryClassAndFollowsSubstitutions) {
  struct Case {
    char letter;
    Drive_Kind kind;
    char subst;
    std::optional<std::uint8_t> media, fats, spf;
    std::optional<std::uint16_t> highest;
    int cls;
    char real;
    bool floppy;
  };
  // The kind does not decide alone: N is declared Fixed, yet its media byte, FAT count, FAT size
  // and highest cluster together give kFloppy720. M, with another set of such values, fits no
  // class and counts as no floppy.
  const Case cases[] = {
      {'A', Drive_Kind::Floppy360, 0, {}, {}, {}, {}, kFloppy360, 'A', true},
      {'B', Drive_Kind::Floppy720, 0, {}, {}, {}, {}, kFloppy720, 'B', true},
      {'D', Drive_Kind::Floppy1200, 0, {}, {}, {}, {}, kFloppy1200, 'D', true},
      {'E', Drive_Kind::Floppy1440, 0, {}, {}, {}, {}, kFloppy1440, 'E', true},
      {'F', Drive_Kind::Floppy_Other, 0, {}, {}, {}, {}, kFloppyOther, 'F', true},
      {'G', Drive_Kind::Fixed, 0, 0xFD, 2, 3, {}, kMediaFdOdd, 'G', false},
      {'H', Drive_Kind::Fixed, 0, {}, {}, {}, {}, kFixedDisk, 'H', false},
      {'I', Drive_Kind::Fixed, 0, {}, 1, {}, {}, kSingleFat, 'I', false},
      {'J', Drive_Kind::Fixed, 'E', {}, {}, {}, {}, kSubstituted, 'E', true},   // to a 1.44 MB floppy
      {'K', Drive_Kind::Fixed, 'J', {}, {}, {}, {}, kSubstituted, 'E', true},   // a chain of two
      {'L', Drive_Kind::Fixed, 'H', {}, {}, {}, {}, kSubstituted, 'H', false},  // to a fixed disk
      {'M', Drive_Kind::Fixed, 0, 0xF0, 2, {}, 1000, kUnrecognised, 'M', false},
      {'N', Drive_Kind::Fixed, 0, 0xFA, 2, 2, 714, kFloppy720, 'N', true},
  };
  // With false the machine waits for the Boot() below, so the drive settings are complete before
  // it starts.
  Test_Machine m({}, false);
  for (const Case& c : cases) {
    machine::Drive_Settings& d = Map(m, c.letter);
    d.kind = c.kind;
    d.subst = c.subst;
    d.media = c.media;
    d.fats = c.fats;
    d.sectors_per_fat = c.spf;
    d.highest_cluster = c.highest;
  }
  m.Boot();
  m.Run_Body([&] {
    for (const Case& c : cases) {
      char real = 0;
      EXPECT_EQ(Classify_Drive(c.letter, real), c.cls) << c.letter;
      if (c.cls == kSubstituted) {
        // Only one step is reported here: K gives J, although J itself leads on to E.
        // Is_Floppy_Drive must still follow the whole chain, which is why K counts as a floppy.
        EXPECT_EQ(real, c.subst) << c.letter;
      }
      EXPECT_EQ(Is_Floppy_Drive(c.letter), c.floppy) << c.letter;
    }
    char real = 0;
    // Small letters are accepted too, and a character just past Z is refused like an unmapped
    // drive.
    EXPECT_EQ(Classify_Drive('h', real), kFixedDisk);
    EXPECT_EQ(Classify_Drive('Z' + 1, real), kInvalidDrive);
    EXPECT_EQ(Classify_Drive('P', real), kInvalidDrive);  // not mapped
    EXPECT_FALSE(Is_Floppy_Drive('P'));
  });
}

// What Prepare_Swap_Area got for an image of `bytes`, under `environment`.
struct Outcome {
  bool ok;
  bool ems;
  bool file;
  // Counted by the probe while the area is held; after the release it would be 0.
  std::uint16_t pages;
  bool messages;
};

// Takes one area through its whole life inside a single program run: initialise, prepare, note the
// state, release. The state has to be copied before Release_Swap_Area, because the callers check
// it only after the run has ended. The release is also called after a refusal, and must then leave
// no pages allocated.
Outcome Prepare(Test_Machine& m, std::uint32_t bytes, std::string_view name = "KWZ.$$$") {
  Outcome o{};
  m.Run_Body([&] {
    Launcher_Init();
    // The first argument is an end address, not a size, so the image's bytes are added to the swap
    // boundary.
    o.ok = Prepare_Swap_Area(rt::Swap_Boundary() + bytes, name);
    o.ems = Swap().ems_allocated;
    o.file = Swap().file_allocated;
    o.pages = probes::Ems_Pages_Allocated();
    o.messages = Swap_Messages_On();
    Release_Swap_Area();
    EXPECT_EQ(probes::Ems_Pages_Allocated(), 0);
  });
  return o;
}

TEST(Prepare_Swap_Area, TakesWholeEmsPagesAndGoesQuiet) {
  Test_Machine m;
  // Pages hold 16384 bytes and a part page counts as whole: 16384 bytes fit in one, 16385 need
  // two, and 100000 (6.1 pages) need seven.
  for (auto [bytes, pages] : {std::pair{1u, 1}, {16384u, 1}, {16385u, 2}, {100000u, 7}}) {
    const Outcome o = Prepare(m, bytes);
    EXPECT_TRUE(o.ok && o.ems && !o.file) << bytes;
    EXPECT_EQ(o.pages, pages) << bytes;
    EXPECT_FALSE(o.messages);
  }
  EXPECT_FALSE(m.Exists("KWZ.$$$"));
}

TEST(Prepare_Swap_Area, FallsBackToTheFileWithoutUsableEms) {
  // Four ways for EMS to be of no use: absent, without a page frame, on a remote device, or too
  // small. The 20000 bytes need two pages, and DOSEMS=16 gives one.
  for (const char* ems : {"DOSEMS=off", "DOSEMS=4096:noframe", "DOSEMS=4096:remote", "DOSEMS=16"}) {
    Test_Machine m({ems});
    const Outcome o = Prepare(m, 20000);  // 16 KiB of EMS cannot hold it
    EXPECT_TRUE(o.ok && o.file && !o.ems) << ems;
    EXPECT_TRUE(o.messages) << ems;
    EXPECT_FALSE(m.Exists("KWZ.$$$")) << ems;  // released again
  }
  // Before DOS 3.10 a remote device is not asked about.
  Test_Machine old({"DOSEMS=4096:remote", "DOSVER=3.0"});
  EXPECT_TRUE(Prepare(old, 20000).ems);
}

TEST(Prepare_Swap_Area, RefusesTheFileOnFloppiesFullDrivesAndEmptyNames) {
  // The image is 65536 bytes. Exactly that much free space is refused, while 98304 bytes are
  // enough, so the file needs some room to spare.
  const std::uint32_t bytes = 64 * 1024;
  struct Case {
    const char* what;
    std::optional<std::uint64_t> free;
    Drive_Kind kind;
    char subst;
    const char* name;
    bool ok;
  } const cases[] = {
      {"room for it", bytes + 32768, Drive_Kind::Fixed, 0, "KWZ.$$$", true},
      {"free space equal to the image", bytes, Drive_Kind::Fixed, 0, "KWZ.$$$", false},
      {"empty name", {}, Drive_Kind::Fixed, 0, "", false},
      {"floppy", {}, Drive_Kind::Floppy1440, 0, "KWZ.$$$", false},
      {"substituted floppy", {}, Drive_Kind::Fixed, 'A', "KWZ.$$$", false},
      {"drive named in the file name", {}, Drive_Kind::Fixed, 0, "A:KWZ.$$$", false},
      {"fixed drive named", {}, Drive_Kind::Floppy1440, 0, "D:\\KWZ.$$$", true},
  };
  for (const Case& c : cases) {
    // EMS is off so that the file is the only choice and a refusal of it shows in the result.
    Test_Machine m({"DOSEMS=off"}, false);
    Map(m, 'A').kind = Drive_Kind::Floppy720;
    Map(m, 'D');
    // Entry 2 is C:, the drive a name without a letter goes to. The case's settings land here,
    // while A: stays a floppy and D: a plain mapped drive for the names that carry a letter.
    machine::Drive_Settings& cdrive = m.config.drives[2];
    cdrive.free_bytes = c.free;
    cdrive.kind = c.kind;
    cdrive.subst = c.subst;
    m.Boot();
    EXPECT_EQ(Prepare(m, bytes, c.name).ok, c.ok) << c.what;
  }
}

TEST(Prepare_Swap_Area, RefusesAnEmptyImageAndASecondArea) {
  Test_Machine m;
  m.Run_Body([] {
    Launcher_Init();
    // An end at the boundary leaves nothing to save, and one below it must not be taken for a
    // size.
    EXPECT_FALSE(Prepare_Swap_Area(rt::Swap_Boundary(), "KWZ.$$$"));
    EXPECT_FALSE(Prepare_Swap_Area(rt::Swap_Boundary() - 16, "KWZ.$$$"));
    ASSERT_TRUE(Prepare_Swap_Area(rt::Swap_Boundary() + 100, "KWZ.$$$"));
    // Noted as the measure for the next attempt: a refused second area must leave this count
    // unchanged.
    const std::uint16_t one_area = probes::Ems_Pages_Allocated();
    EXPECT_GT(one_area, 0);
    EXPECT_FALSE(Prepare_Swap_Area(rt::Swap_Boundary() + 100, "KWZ.$$$"));
    EXPECT_EQ(probes::Ems_Pages_Allocated(), one_area) << "the refused one holds nothing";
    Release_Swap_Area();
    EXPECT_EQ(probes::Ems_Pages_Allocated(), 0);
    EXPECT_TRUE(Prepare_Swap_Area(rt::Swap_Boundary() + 100, "KWZ.$$$"));
    // Left held: the exit chain gives it back.
  });
  // A second run on the same machine, since the first one's exit chain has finished only when its
  // Run_Body returns.
  m.Run_Body([] { EXPECT_EQ(probes::Ems_Pages_Allocated(), 0); });
}

TEST(Make_Swap_File, HiddenSystemOwnerOnlyAndNeverBlockedByAStaleOne) {
  for (const char* version : {"DOSVER=5.0", "DOSVER=2.11"}) {
    SCOPED_TRACE(version);
    Test_Machine m({"DOSEMS=off", version});
    m.Run_Body([] {
      // A stale swap file of a killed run: hidden, system and read-only.
      std::uint16_t h = 0;
      ASSERT_EQ(dos::Create("KWZ.$$$", dos::kHidden | dos::kSystem, h), 0);
      dos::Close(h);
      // DOS does not create over or delete a read-only file, so preparing the area has to get past
      // this attribute first.
      ASSERT_EQ(dos::Set_Attributes("KWZ.$$$", dos::kHidden | dos::kSystem | dos::kReadOnly), 0);

      Launcher_Init();
      ASSERT_TRUE(Prepare_Swap_Area(rt::Swap_Boundary() + 5000, "KWZ.$$$"));
      std::uint16_t attributes = 0;
      ASSERT_EQ(dos::Get_Attributes("KWZ.$$$", attributes), 0);
      // The mask leaves out other bits, such as archive, and shows that read-only has gone from
      // the new file.
      EXPECT_EQ(attributes & (dos::kHidden | dos::kSystem | dos::kReadOnly), dos::kHidden | dos::kSystem);
      std::uint16_t done = 0;
      EXPECT_EQ(dos::Write(Swap().file_handle, "image", 5, done), 0);
      EXPECT_EQ(done, 5);
    });
    // Still held at the end: the exit chain deletes it.
    EXPECT_FALSE(m.Exists("KWZ.$$$"));
  }
  Test_Machine m({"DOSEMS=off"});
  m.Run_Body([&] {
    Launcher_Init();
    ASSERT_TRUE(Prepare_Swap_Area(rt::Swap_Boundary() + 5000, "KWZ.$$$"));
    // Host permissions are read while the area is held, because the release deletes the file.
    const auto perms = std::filesystem::status(m.Path("KWZ.$$$")).permissions();
    using P = std::filesystem::perms;
    EXPECT_EQ(perms & (P::group_all | P::others_all), P::none);
    Release_Swap_Area();
  });
  EXPECT_FALSE(m.Exists("KWZ.$$$"));
}

}  // namespace
