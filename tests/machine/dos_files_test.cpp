// DOS over host folders: drive mapping, lookup, attributes, find.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/machine_fixture.h"
#include "machine/dos.h"

namespace fs = std::filesystem;

namespace {

// Creates the file through the DOS calls and returns the number of bytes written. The checks here
// don't stop the test: after a failed Create, the Write and Close still run, on handle 0. The
// length is narrowed to 16 bits, so contents must stay below 65536 bytes.
std::uint16_t Make(const std::string& name, const std::string& bytes = "x", std::uint16_t attr = 0) {
  std::uint16_t h = 0, done = 0;
  EXPECT_EQ(dos::Create(name, attr, h), 0) << name;
  EXPECT_EQ(dos::Write(h, bytes.data(), std::uint16_t(bytes.size()), done), 0);
  EXPECT_EQ(dos::Close(h), 0);
  return done;
}

// Reads once into 256 bytes, so longer contents come back cut. "<missing>" stands for any error
// from Open, not just for a file that is not there.
std::string Read_All(const std::string& name) {
  std::uint16_t h = 0, done = 0;
  if (dos::Open(name, 0, h)) return "<missing>";
  char buf[256];
  dos::Read(h, buf, sizeof buf, done);
  dos::Close(h);
  return std::string(buf, done);
}

TEST(DosDrives, PathsStayInsideTheirDrive) {
  Test_Machine m({}, false);
  fs::create_directories(m.dir / "d" / "sub");
  // The drive table counts from 0 for A:, so index 3 is D:. Its root lies inside the folder C:
  // shows, and both fields are set before Boot.
  m.config.drives[3].mapped = true;
  m.config.drives[3].root = (m.dir / "d").string();
  m.Boot();

  // ".." at a root stays at the root, however often it is given.
  EXPECT_EQ(dos::Change_Directory("D:\\..\\..\\SUB"), 0);
  std::string cwd;
  // Drive numbers count from 1 in this call, with 0 for the current drive, so 4 is D:.
  // Current_Drive below counts from 0, where C: is 2.
  EXPECT_EQ(dos::Get_Current_Directory(4, cwd), 0);
  EXPECT_EQ(cwd, "SUB");
  EXPECT_EQ(dos::Current_Drive(), 2) << "CD on another drive does not switch drives";

  Make("d:OUT.TXT", "out");
  EXPECT_TRUE(fs::exists(m.dir / "d" / "sub" / "OUT.TXT")) << "relative to D's current directory";
  // D:'s current directory is SUB. The first ".." climbs to the root and the other two stay there,
  // so the file lands in the host folder d.
  Make("d:..\\..\\..\\UP.TXT", "up");
  EXPECT_TRUE(fs::exists(m.dir / "d" / "UP.TXT"));
  Make("D:/../../TOP.TXT", "top");
  EXPECT_TRUE(fs::exists(m.dir / "d" / "TOP.TXT"));
  // C:'s root is the parent of D:'s root. A path that climbed out of D: would therefore leave its
  // file here.
  EXPECT_FALSE(fs::exists(m.dir / "TOP.TXT"));

  // From here names without a drive letter mean D:, and OUT.TXT is found because D: is still in
  // SUB from the first CD.
  dos::Select_Drive(3);
  EXPECT_EQ(Read_All("OUT.TXT"), "out");
  EXPECT_EQ(Read_All("\\sub\\.\\out.txt"), "out");
  EXPECT_EQ(Read_All("C:\\d\\TOP.TXT"), "top") << "C: sees the same host folder below it";

  std::uint16_t h;
  EXPECT_EQ(dos::Open("Q:\\X", 0, h), 3) << "unmapped drive";
  EXPECT_EQ(dos::Change_Directory("Q:\\"), 15);
  // A folder missing on the way gives 3 (path not found), while a last name missing in a folder
  // that exists gives 2 (file not found).
  EXPECT_EQ(dos::Open("\\NOPE\\X.TXT", 0, h), 3);
  EXPECT_EQ(dos::Open("\\X.TXT", 0, h), 2);
  EXPECT_EQ(dos::Open(std::string(300, 'A'), 0, h), 3);
  // The literal is in two pieces because B is a hex digit: written as one, the escape would read
  // as \x01B.
  EXPECT_EQ(dos::Open(std::string("A\x01" "B"), 0, h), 2);
}

TEST(DosDrives, StartsInTheHostWorkingDirectory) {
  Test_Machine m({}, false);
  fs::create_directories(m.dir / "work" / "Deep");
  // The host directory lies below C:'s root, so it becomes C:'s current directory, spelled the DOS
  // way: work/Deep gives WORK\DEEP.
  m.config.host_cwd = (m.dir / "work" / "Deep").string();
  m.Boot();
  std::string cwd;
  dos::Get_Current_Directory(0, cwd);
  EXPECT_EQ(cwd, "WORK\\DEEP");

  // The same machine boots again with a host directory that is on no mapped drive. C: is then
  // still the current drive and starts at its root, which DOS reports as an empty string.
  m.config.host_cwd = "/nowhere-mapped";
  m.config.drives[2].root = (m.dir / "work").string();
  m.Boot();
  dos::Get_Current_Directory(0, cwd);
  EXPECT_EQ(cwd, "");
  EXPECT_EQ(dos::Current_Drive(), 2);
}

TEST(DosFiles, CaseInsensitiveLookupExactMatchWins) {
  Test_Machine m;
  m.Write_File("Readme.Txt", "mixed");
  m.Write_File("abc", "lower");
  // abc and ABC must be two files here, so this test needs a host file system that tells case
  // apart. Each is then opened by its exact spelling, where a look-up without regard to case could
  // return either.
  m.Write_File("ABC", "upper");
  fs::create_directory(m.dir / "Docs");
  m.Write_File("Docs/note", "n");

  EXPECT_EQ(Read_All("README.TXT"), "mixed");
  EXPECT_EQ(Read_All("readme.txt"), "mixed");
  EXPECT_EQ(Read_All("abc"), "lower");
  EXPECT_EQ(Read_All("ABC"), "upper");
  EXPECT_EQ(Read_All("DOCS\\NOTE"), "n");

  // The folder part is matched to the existing Docs and keeps its host spelling. It is the new
  // last name that is turned to upper case.
  Make("docs\\new.dat");
  EXPECT_TRUE(fs::exists(m.dir / "Docs" / "NEW.DAT")) << "new names are created upper case";
  EXPECT_EQ(dos::Rename("DOCS\\NEW.DAT", "docs\\renamed.dat"), 0);
  EXPECT_TRUE(fs::exists(m.dir / "Docs" / "RENAMED.DAT"));
  EXPECT_EQ(dos::Make_Directory("sub"), 0);
  EXPECT_TRUE(fs::is_directory(m.dir / "SUB"));
  // "sub" was made as SUB just above, so the name is taken and the call answers 5 (access denied).
  EXPECT_EQ(dos::Make_Directory("SUB"), 5);
  EXPECT_EQ(dos::Rename("README.TXT", "abc"), 5) << "the target exists";
}

TEST(DosFiles, ReadWriteSeekAndTruncate) {
  Test_Machine m;
  std::uint16_t h, done;
  std::uint32_t pos;
  ASSERT_EQ(dos::Create("F.BIN", 0, h), 0);
  EXPECT_EQ(dos::Write(h, "hello world", 11, done), 0);
  EXPECT_EQ(dos::Seek(h, 0, 5, pos), 0);
  // The position is 5 of 11 bytes, so the file is cut to its first five, "hello".
  EXPECT_EQ(dos::Write(h, "", 0, done), 0) << "a write of 0 bytes truncates";
  // Origin 2 counts from the end, so an offset of 0 returns the file's size.
  EXPECT_EQ(dos::Seek(h, 2, 0, pos), 0);
  EXPECT_EQ(pos, 5u);
  dos::Close(h);
  EXPECT_EQ(m.Read_File("F.BIN"), "hello");
  // The handle was given back by the first Close, so a second one gets 6 (invalid handle).
  EXPECT_EQ(dos::Close(h), 6);

  ASSERT_EQ(dos::Open("F.BIN", 0, h), 0);
  EXPECT_EQ(dos::Write(h, "x", 1, done), 5) << "opened for reading only";
  dos::Close(h);
  EXPECT_EQ(dos::Delete("F.BIN"), 0);
  EXPECT_EQ(dos::Delete("F.BIN"), 2);
}

// A file made with no name shows under no name until it is named (which
// closes it); a name taken meanwhile is refused, and one closed unnamed
// leaves nothing.
TEST(DosFiles, AnUnnamedFileAppearsWholeUnderItsName) {
  Test_Machine m;
  m.Write_File("TAKEN.TXT", "taken");
  // Looks at the folder through the host, not through DOS, so a temporary name that DOS hid from
  // its own listings would still show up.
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(m.dir)) out.insert(e.path().filename().string());
    return out;
  };
  // Taken as a snapshot so that the comparisons hold whatever the folder already contains.
  const std::set<std::string> before = names();
  std::uint16_t h, done;
  // A name that exists already is refused before any data is written. Name_Unnamed has to check
  // again, since the name can be taken in between.
  EXPECT_EQ(dos::Create_Unnamed("TAKEN.TXT", h), dos::kFileExists);
  ASSERT_EQ(dos::Create_Unnamed("NEW.TXT", h), dos::kOk);
  EXPECT_EQ(dos::Write(h, "whole", 5, done), dos::kOk);
  EXPECT_EQ(names(), before) << "no name while it is written";
  m.Write_File("NEW.TXT", "other");   // another program takes the name meanwhile
  // A refused name leaves the handle open and its data in place, so the next line can try another
  // name with the same handle.
  EXPECT_EQ(dos::Name_Unnamed(h, "NEW.TXT"), dos::kFileExists);
  ASSERT_EQ(dos::Name_Unnamed(h, "NEWER.TXT"), dos::kOk);
  EXPECT_EQ(dos::Close(h), dos::kInvalidHandle) << "named, it is closed";
  EXPECT_EQ(m.Read_File("NEW.TXT"), "other");
  EXPECT_EQ(Read_All("newer.txt"), "whole") << "named in the folder's index too";

  ASSERT_EQ(dos::Create_Unnamed("GONE.TXT", h), dos::kOk);
  EXPECT_EQ(dos::Write(h, "gone", 4, done), dos::kOk);
  EXPECT_EQ(dos::Close(h), dos::kOk);
  std::set<std::string> after = before;
  // NEW.TXT is the other program's file and NEWER.TXT the one named here. GONE.TXT must not
  // appear.
  after.insert({"NEW.TXT", "NEWER.TXT"});
  EXPECT_EQ(names(), after) << "closed without a name, it is gone";
}

// A file's date and time set through its handle is the local time given,
// also where summer time begins or ends: an hour that comes twice is its
// first, one that never comes counts from before the change (as mktime has it).
TEST(DosFiles, FileTimeSetIsTheLocalTimeGiven) {
  struct Case {
    const char* what;
    int year, month, day, hour, minute;
  } const cases[] = {
      {"winter", 2024, 1, 15, 13, 20},
      {"summer", 2024, 7, 15, 13, 20},
      {"the hour that comes twice", 2024, 10, 27, 2, 30},
      {"the hour that never comes", 2024, 3, 31, 2, 30},
  };
  // The value is copied because setenv may invalidate the string getenv returned. Afterwards the
  // pointer is tested for null only, to tell an unset TZ from an empty one.
  const char* was = getenv("TZ");
  const std::string saved = was ? was : "";
  // In this zone clocks went back from 3:00 to 2:00 on 27 October 2024 and forward from 2:00 to
  // 3:00 on 31 March 2024, so 2:30 comes twice on the first date and never on the second.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  Test_Machine m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t h = 0;
    ASSERT_EQ(dos::Create("TIMED.TXT", 0, h), dos::kOk);
    // DOS packs a date as years since 1980 from bit 9, the month from bit 5 and the day below: 15
    // January 2024 is 44 << 9 | 1 << 5 | 15 = 0x582F.
    const std::uint16_t date = std::uint16_t((c.year - 1980) << 9 | c.month << 5 | c.day);
    // The hour starts at bit 11 and the minute at bit 5, so 13:20 is 0x6A80. The low five bits
    // hold the seconds in steps of two and stay 0, as tm_sec does below.
    const std::uint16_t time = std::uint16_t(c.hour << 11 | c.minute << 5);
    EXPECT_EQ(dos::Set_File_Time(h, time, date), dos::kOk);
    dos::Close(h);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    // -1 leaves it to mktime to work out whether summer time applies. A fixed 0 or 1 would shift
    // some of the cases by an hour.
    tm.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(stat((m.dir / "TIMED.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, mktime(&tm));
  }
  // The zone belongs to the whole process, so it is put back for the tests that run after this
  // one.
  if (was) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(DosFiles, AttributesSurviveCloseAndReopen) {
  Test_Machine m;
  Make("SWAP.$$$", "image", dos::kHidden | dos::kSystem);
  std::uint16_t a = 0;
  ASSERT_EQ(dos::Get_Attributes("swap.$$$", a), 0);
  // Create adds the archive bit to the attributes it is given: hidden 2 and system 4 come back as
  // 0x26.
  EXPECT_EQ(a, dos::kHidden | dos::kSystem | dos::kArchive);
  EXPECT_EQ(fs::status(m.Path("SWAP.$$$")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // The new set replaces the old one: system and archive are not named here, so they are gone when
  // the attributes are read again below.
  ASSERT_EQ(dos::Set_Attributes("SWAP.$$$", dos::kReadOnly | dos::kHidden), 0);
  std::uint16_t h;
  EXPECT_EQ(dos::Open("SWAP.$$$", 2, h), 5) << "read-only";
  EXPECT_EQ(dos::Delete("SWAP.$$$"), 5);
  // Read-only refuses opening for writing (mode 2) and deleting, but mode 0 still works.
  ASSERT_EQ(dos::Open("SWAP.$$$", 0, h), 0);
  dos::Close(h);
  ASSERT_EQ(dos::Get_Attributes("SWAP.$$$", a), 0);
  EXPECT_EQ(a, dos::kReadOnly | dos::kHidden);

  m.Write_File("PLAIN.TXT", "p");
  ASSERT_EQ(dos::Get_Attributes("PLAIN.TXT", a), 0);
  EXPECT_EQ(a, dos::kArchive) << "a file without stored attributes counts as archive";
  // Stored attributes of 0 are not the same as none stored: this file reads back as 0, while
  // PLAIN.TXT counts as archive. Clearing read-only is also what lets the Delete below succeed.
  ASSERT_EQ(dos::Set_Attributes("SWAP.$$$", 0), 0);
  ASSERT_EQ(dos::Get_Attributes("SWAP.$$$", a), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(dos::Delete("SWAP.$$$"), 0);
}

TEST(DosFiles, AttributesReadFromTheSharedXattrForms) {
  Test_Machine m;
  m.Write_File("PROBE", "");
  // A trial write on a scratch file, because not every file system takes user attributes. The
  // length 4 includes the closing NUL of "0x0".
  if (setxattr(m.Path("PROBE").c_str(), "user.DOSATTRIB", "0x0", 4, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on this file system";
  // Both binary forms are 24 bytes long but keep the attributes in different places: at offset 8
  // where the leading number is 3, and at offset 4 where it is 1. 0x06 is hidden and system, 0x22
  // hidden and archive.
  std::string samba_v3(24, '\0');
  samba_v3[0] = 3; samba_v3[2] = 3; samba_v3[8] = 0x06;
  std::string samba_v1(24, '\0');
  samba_v1[0] = 1; samba_v1[2] = 1; samba_v1[4] = 0x22;
  struct Case { std::string stored; std::uint16_t expect; } cases[] = {
      {std::string("0x2\0", 4), dos::kHidden},
      {"0x24", dos::kSystem | dos::kArchive},  // without the NUL
      {samba_v3, dos::kHidden | dos::kSystem},
      {samba_v1, dos::kHidden | dos::kArchive},
  };
  for (const auto& c : cases) {
    m.Write_File("F", "");
    ASSERT_EQ(setxattr(m.Path("F").c_str(), "user.DOSATTRIB", c.stored.data(), c.stored.size(), 0), 0);
    // Starts at a value no case expects, so a call that reports success without setting it fails
    // the check.
    std::uint16_t a = 0xFFFF;
    ASSERT_EQ(dos::Get_Attributes("F", a), 0);
    EXPECT_EQ(a, c.expect) << c.stored.size();
  }
  ASSERT_EQ(dos::Set_Attributes("F", dos::kSystem), 0);
  char buf[16] = {};
  // F still holds the 24-byte form of the last case. A length of 4 shows that it was replaced by
  // the text form, closing NUL included.
  ASSERT_EQ(getxattr(m.Path("F").c_str(), "user.DOSATTRIB", buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), std::string("0x4\0", 4));
}

// A program created through DOS (INSTALL's copy of TOLVANE.EXE) can be run
// by the host; other files get no execute bit.
TEST(DosFiles, CreatedProgramsCanBeRun) {
  Test_Machine m;
  for (const char* name : {"PROG.EXE", "TOOL.COM", "DATA.DAT", "NOEXT", "GO.BAT"}) {
    Make(name);
    ASSERT_TRUE(fs::exists(m.Path(name))) << name;
    const bool runnable = (fs::status(m.Path(name)).permissions() & fs::perms::owner_exec) != fs::perms::none;
    const std::string n = name;
    // All five files hold the same single byte, so the name alone decides. GO.BAT gets no execute
    // bit either, although DOS would run it.
    EXPECT_EQ(runnable, n.find(".EXE") != std::string::npos || n.find(".COM") != std::string::npos) << name;
  }
}

TEST(DosFind, MasksAndAttributes) {
  Test_Machine m;
  m.Write_File("A.TXT", "12345");
  m.Write_File("b.dat", "");
  m.Write_File("NOEXT", "");
  m.Write_File("A Long Name.text", "");
  // Made through DOS because the hidden attribute has to be stored with the file.
  Make("H.TXT", "", dos::kHidden);
  fs::create_directory(m.dir / "SUB");
  m.Write_File("SUB/IN.TXT", "");
  Make("SUB\\HID.TXT", "", dos::kHidden);

  // Gathers names into a set, so the order in which DOS returns them does not matter. Any error
  // ends the loop, and a failed Find_First gives an empty set.
  auto find = [](const std::string& mask, std::uint16_t attr) {
    std::set<std::string> names;
    dos::Search s;
    for (int e = dos::Find_First(mask, attr, s); e == 0; e = dos::Find_Next(s)) names.insert(s.name);
    return names;
  };
  using Names = std::set<std::string>;
  // Plain files are found whatever the attribute says; hidden files and directories need their bit
  // in it, and 63 sets all six. "A Long Name.text" loses its blanks, keeps six characters and gets
  // a tail: ALONGN~1.TEX. "*" has no extension part and so finds NOEXT alone. The "." and ".."
  // entries count as directories and show up in SUB but not in the root.
  struct Case { std::string mask; std::uint16_t attr; Names expect; } cases[] = {
      {"*.*", 0, {"A.TXT", "B.DAT", "NOEXT", "ALONGN~1.TEX"}},
      {"*.*", 63, {"A.TXT", "B.DAT", "NOEXT", "ALONGN~1.TEX", "H.TXT", "SUB"}},
      {"*.TXT", dos::kHidden, {"A.TXT", "H.TXT"}},
      {"?.*", dos::kDirectory, {"A.TXT", "B.DAT"}},
      {"*", 0, {"NOEXT"}},
      {"*.TEX", 0, {"ALONGN~1.TEX"}},
      {"c:\\sub\\*.*", 63, {".", "..", "IN.TXT", "HID.TXT"}},
      {"c:\\sub\\*.*", 0, {"IN.TXT"}},
      // A mask without a name finds nothing: a directory is found by its name.
      {"SUB\\", 63, {}},
      {"C:\\", 63, {}},
      {"", 63, {}},
      {"SUB", 63, {"SUB"}},
      {"b.DAT", 0, {"B.DAT"}},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.mask, c.attr), c.expect) << c.mask << " " << c.attr;

  dos::Search s;
  // A mask that matches nothing gives 18 (no more files); a folder that does not exist gives 3.
  EXPECT_EQ(dos::Find_First("*.XYZ", 63, s), 18);
  EXPECT_EQ(dos::Find_First("NOPE\\*.*", 63, s), 3);
  ASSERT_EQ(dos::Find_First("A.TXT", 0, s), 0);
  // The check macros take their arguments by reference, and a reference cannot be bound to a
  // packed field, hence the copy.
  std::uint32_t size = s.size;  // the record is packed
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(s.attribute, dos::kArchive);
  ASSERT_EQ(dos::Find_First("ALONG*.*", 0, s), 0);
  EXPECT_EQ(dos::Found_Long_Name(s), "A Long Name.text");
}

TEST(DosDevices, ByNameInEveryFolder) {
  Test_Machine m;
  fs::create_directory(m.dir / "SUB");
  std::uint16_t h, dx, done;
  std::uint8_t al;
  ASSERT_EQ(dos::Open("SUB\\NUL", 2, h), 0);
  EXPECT_EQ(dos::Ioctl_Device_Info(h, dx), 0);
  // Bit 7 of the device word tells a device from a file.
  EXPECT_TRUE(dx & 0x80);
  EXPECT_EQ(dos::Write(h, "gone", 4, done), 0);
  // NUL drops the data but reports all four bytes as written.
  EXPECT_EQ(done, 4);
  dos::Close(h);
  EXPECT_FALSE(fs::exists(m.dir / "SUB" / "NUL"));

  // Programs look for expanded memory by opening this name, then checking that it is a device and
  // that its output status is ready (0xFF), as the next lines do.
  ASSERT_EQ(dos::Open("EMMXXXX0", 2, h), 0);
  EXPECT_EQ(dos::Ioctl_Device_Info(h, dx), 0);
  EXPECT_TRUE(dx & 0x80);
  EXPECT_EQ(dos::Ioctl_Output_Status(h, al), 0);
  EXPECT_EQ(al, 0xFF);
  EXPECT_EQ(dos::Ioctl_Handle_Remote(h, dx), 0);
  EXPECT_FALSE(dx & 0x8000);
  dos::Close(h);

  m.Write_File("F", "");
  ASSERT_EQ(dos::Open("F", 0, h), 0);
  EXPECT_EQ(dos::Ioctl_Device_Info(h, dx), 0);
  // For a file bit 7 is clear and the low bits hold the drive, counted from 0.
  EXPECT_EQ(dx, 2) << "a file on drive C";
  dos::Close(h);
}

TEST(DosEnvironment, ComspecDefaultsAndStaysEmptyWhenEmpty) {
  // Unset and empty are different: without COMSPEC a default is filled in, while "COMSPEC=" stays
  // present with an empty value.
  struct Case { std::vector<std::string> env; std::string expect; bool present; } cases[] = {
      {{}, "Z:\\COMMAND.COM", true},
      {{"COMSPEC="}, "", true},
      {{"COMSPEC=C:\\SH.COM"}, "C:\\SH.COM", true},
  };
  for (const auto& c : cases) {
    Test_Machine m(c.env);
    bool present = false;
    int code = m.Run_Body([&] { EXPECT_EQ(dos::Get_Env("COMSPEC", &present), c.expect); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(dos::Get_Env("HOME"), m.dir.string());
  }
}

}  // namespace

// A name found without regard to case follows the folder as it changes, also
// when the folder's listing is kept between look-ups (a folder that has not
// changed for two seconds) and a change leaves its modification time as it
// was, as one within a tick of a coarse file-system clock would.
TEST(DosLookup, CaseInsensitiveNamesFollowTheFolder) {
  Test_Machine m;
  std::uint16_t a = 0;
  // Any error counts as not found, so this tells whether a name resolves and not why it failed.
  const auto found = [&](const char* name) { return dos::Get_Attributes(name, a) == 0; };
  std::ofstream(m.dir / "first.txt") << "x";
  struct stat before;
  ASSERT_EQ(::stat(m.dir.c_str(), &before), 0);
  // Puts the folder's modification time back to the one the listing was read under, and leaves the
  // access time alone. A kept listing that relied on this time alone would miss the change.
  const auto same_mtime = [&] {
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m.dir.c_str(), times, 0), 0);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));   // the folder settles
  EXPECT_TRUE(found("FIRST.TXT"));
  // These two look-ups come after the wait, so the listing can be kept from here on, and it has no
  // later.txt in it.
  EXPECT_FALSE(found("LATER.TXT"));
  std::ofstream(m.dir / "later.txt") << "x";
  same_mtime();
  EXPECT_TRUE(found("LATER.TXT")) << "a file made after the listing was kept";
  // Only the case changes, so the typed name still matches without regard to case, but the host
  // name to open is a different one.
  fs::rename(m.dir / "first.txt", m.dir / "First.TXT");
  same_mtime();
  EXPECT_TRUE(found("first.txt")) << "a file renamed after the listing";
  fs::remove(m.dir / "later.txt");
  EXPECT_FALSE(found("LATER.TXT")) << "a file removed after the listing";
}
