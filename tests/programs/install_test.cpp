// INSTALL over two drives: A: a floppy folder holding the distribution files
// and the current drive, C: a hard disk folder. The copies byte for byte, the
// screens, the answers to the questions, and every way it ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless.h"
#include "programs/install/install.h"
#include "machine/dos.h"
#include "support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kDelKey = 0x5300, kAltDKey = 0x2000, kF1Key = 0x3B00;

std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + i / 256) & 0xFF);
  return s;
}

struct Disk_File {
  const char* name;
  std::string bytes;
};

// Sizes that matter: a file just over one 2000-byte block, an empty file, a
// colour file and one menu record.
const std::vector<Disk_File>& Distribution() {
  static const std::vector<Disk_File> files = {
      {"TOLVANE.EXE", Bytes(2001, 1)},
      {"GO.BAT", ""},
      {"MENUCOLS.DAT", Bytes(25, 2)},
      {"DEFAULT.DAT", Bytes(3032, 3)},
  };
  return files;
}

// The name a distribution file is installed under.
std::string Target(const Disk_File& f) {
  return std::string(f.name) == "DEFAULT.DAT" ? "KERLOM.DAT" : f.name;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The machine: A: = floppy (current), C: = hard, with extra options for C:.
struct Install_Machine {
  Test_Machine m{{}, false};
  fs::path floppy = m.dir / "floppy";
  fs::path hard = m.dir / "hard";
  fs::path installed = hard / "TOLVANE";

  explicit Install_Machine(const std::string& hard_options = "", std::uint8_t dos_major = 5,
                           std::uint8_t dos_minor = 0) {
    fs::create_directory(floppy);
    fs::create_directory(hard);
    for (const Disk_File& f : Distribution()) Write(floppy / f.name, f.bytes);
    std::string error;
    const std::vector<std::string> env = {
        "DOSDRIVES=A=" + floppy.string() + ",C=" + hard.string() + hard_options,
        "DOSCLOCK=1992-03-02T13:05:09", "DOSLOCKS=", "PATH=/usr/bin:/bin", "HOME=" + m.dir.string()};
    if (!machine::Parse_Settings(env, floppy.string(), m.config, error)) ADD_FAILURE() << error;
    m.config.dos_major = dos_major;
    m.config.dos_minor = dos_minor;
    m.Boot();
  }

  // Keys as text; 0x7F stands for Del, 0x04 for Alt-D and 0x01 for F1.
  void Keys(const std::string& keys) {
    for (char c : keys) {
      if (c == 0x7F) m.Key(kDelKey);
      else if (c == 0x04) m.Key(kAltDKey);
      else if (c == 0x01) m.Key(kF1Key);
      else m.Keys(std::string(1, c));
    }
  }
  int Run() { return m.Run(Install_Main); }
  std::string Row(int row) const { return m.Row(row); }
  // The text from column `column`, `length` characters long.
  std::string At(int column, int row, std::size_t length) const {
    return m.Row(row).substr(std::size_t(column - 1), length);
  }
  bool Screen_Blank() const {
    for (int row = 1; row <= 25; ++row)
      if (m.Row(row) != std::string(80, ' ')) return false;
    return true;
  }
};

// Welcome, the three questions with their defaults, and the confirmation.
const std::string kAcceptAll = "\r\r\r\r\r";

void Expect_Error_Window(const Install_Machine& im) {
  EXPECT_NE(im.Row(7).find("An error has occured in the installation procedure"), std::string::npos);
  EXPECT_NE(im.Row(8).find("You may have entered an invalid "), std::string::npos);
  EXPECT_NE(im.Row(9).find("disk drive and directory combination."), std::string::npos);
  EXPECT_NE(im.Row(11).find("Please check your settings and run INSTALL again"), std::string::npos);
  EXPECT_NE(im.Row(14).find("Press any key to exit INSTALL"), std::string::npos);
  // The screen was cleared under the window.
  EXPECT_EQ(im.Row(3).find('\xB0'), std::string::npos);
}

TEST(Install, CopiesTheFourFilesByteForByteIntoAnExistingDirectory) {
  Install_Machine im;
  // Files of the same names are replaced, a longer old one cut to the new size.
  fs::create_directory(im.installed);
  Write(im.installed / "KERLOM.DAT", std::string(9000, 'o'));
  Write(im.installed / "OTHER.TXT", "kept");

  im.Keys(kAcceptAll);
  EXPECT_THROW(im.Run(), headless::Out_Of_Keys);  // the final window waits
  EXPECT_NE(im.Row(7).find("Tolvane is now installed on your hard disk"), std::string::npos);
  EXPECT_NE(im.Row(12).find("Press any key to exit"), std::string::npos);
  EXPECT_EQ(im.Row(3)[0], '\xB0') << "drawn over the heading screen";

  for (const Disk_File& f : Distribution()) {
    const std::string target = Target(f);
    ASSERT_TRUE(fs::exists(im.installed / target)) << target;
    EXPECT_EQ(Read(im.installed / target), f.bytes) << target;
  }
  EXPECT_FALSE(fs::exists(im.installed / "DEFAULT.DAT"));
  EXPECT_EQ(Read(im.installed / "OTHER.TXT"), "kept");
  EXPECT_EQ(Read(im.floppy / "DEFAULT.DAT"), Distribution()[3].bytes) << "the source is untouched";

  Install_Machine again;
  again.Keys(kAcceptAll + " ");
  EXPECT_EQ(again.Run(), 0);
  EXPECT_TRUE(again.Screen_Blank());
  EXPECT_EQ(Read(again.installed / "TOLVANE.EXE"), Distribution()[0].bytes);
}

TEST(Install, HeadingScreenAndWelcomeWindow) {
  Install_Machine im("", 3, 30);
  im.Keys("q");  // not Enter or Esc: the window comes again
  EXPECT_THROW(im.Run(), headless::Out_Of_Keys);
  const std::string title = "Tolvane Installation";
  EXPECT_EQ(im.At(40 - int(title.size()) / 2, 1, title.size()), title);
  EXPECT_EQ(headless::Attribute_At(30, 1), 0x70);
  EXPECT_EQ(im.At(1, 2, 20), "Monday March 2, 1992");
  EXPECT_EQ(headless::Attribute_At(1, 2), 0x70);
  EXPECT_EQ(im.At(65, 2, 16), "DOS Version 3.30");
  // Shade over rows 3 to 25, yellow on black, outside the window.
  for (int row : {3, 4, 16, 25}) {
    EXPECT_EQ(im.Row(row), std::string(80, '\xB0')) << row;
    EXPECT_EQ(headless::Attribute_At(80, row), 0x0E) << row;
  }
  // The message window: a double frame from 10,5 to 70,15.
  EXPECT_EQ(headless::Char_At(10, 5), 0xC9);
  EXPECT_EQ(headless::Char_At(70, 15), 0xBC);
  EXPECT_EQ(headless::Attribute_At(10, 5), 0x70);
  const std::string welcome = "Tolvane will now be installed on your hard disk";
  const std::size_t at = im.Row(7).find(welcome);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(int(at) + 1 + int(welcome.size()) / 2, 40, 1) << "centred in columns 10 to 70";
  EXPECT_EQ(headless::Attribute_At(int(at) + 1, 7), 0x0E);
  EXPECT_NE(im.Row(12).find("Press ENTER to continue or ESC to exit"), std::string::npos);

  Install_Machine five;
  five.Keys("\r");
  EXPECT_THROW(five.Run(), headless::Out_Of_Keys);
  EXPECT_EQ(five.At(65, 2, 15), "DOS Version 5.0");
}

TEST(Install, EscAtTheWelcomeWindowEndsWithCodeOne) {
  // Other keys, extended ones too, show the window again; so does a new pass.
  for (const std::string keys : {"\x1b", "x\x1b", "\x01\x1b", "\r\r\r\r\x1b\x1b"}) {
    Install_Machine im;
    im.Keys(keys);
    EXPECT_EQ(im.Run(), 1) << keys.size();
    EXPECT_TRUE(im.Screen_Blank());
    EXPECT_TRUE(fs::is_empty(im.hard)) << "nothing made";
  }
}

TEST(Install, QuestionFramesStayOneUnderTheOther) {
  Install_Machine im;
  im.Keys("\r\r\r");  // the directory question waits
  EXPECT_THROW(im.Run(), headless::Out_Of_Keys);
  struct Question {
    int column, row;
    std::string prompt, answer;
    int length;
  };
  const Question questions[] = {
      {10, 5, "Which disk drive are you installing Tolvane FROM?  ", "A", 1},
      {17, 10, "Enter disk drive to install Tolvane on  ", "C", 1},
      {10, 15, "Enter directory drive to install Tolvane in  ", "TOLVANE", 8},
  };
  for (const Question& q : questions) {
    const int field = q.column + 1 + int(q.prompt.size());
    const int right = q.column + int(q.prompt.size()) + q.length + 1;
    EXPECT_EQ(headless::Char_At(q.column, q.row), 0xBA) << q.row;  // double sides
    EXPECT_EQ(headless::Char_At(right, q.row), 0xBA) << q.row;
    EXPECT_EQ(headless::Attribute_At(q.column, q.row - 1), 0x0F) << q.row;
    EXPECT_EQ(im.At(q.column + 1, q.row, q.prompt.size()), q.prompt);
    EXPECT_EQ(headless::Attribute_At(q.column + 1, q.row), 0x0F) << q.row;
    EXPECT_EQ(im.At(field, q.row, q.answer.size()), q.answer);
    EXPECT_EQ(headless::Attribute_At(field, q.row), 0x70) << q.row;
    if (int(q.answer.size()) < q.length) {
      EXPECT_EQ(headless::Char_At(field + int(q.answer.size()), q.row), 250) << q.row;
    }
  }
}

TEST(Install, AnswersAsTheConfirmationScreenShowsThem) {
  struct Case {
    const char* what;
    std::string keys;  // welcome, then the three questions
    std::string source, destination, directory;
    std::size_t beeps;
  };
  const Case cases[] = {
      {"defaults", "\r\r\r\r", "A", "C", "TOLVANE", 0},
      {"lower case typed over the defaults", "\rb\rd\r\x04" "App s\r", "B", "D", "App s", 0},
      {"Esc keeps the pass's default", "\rx\x1b" "y\x1b" "\x04z\x1b", "A", "C", "TOLVANE", 0},
      {"digits and punctuation refused", "\r1:\r\\\r9.\r", "A", "C", "TOLVANE", 5},
      {"deleted answers are empty", "\r\x7f\r\x7f\r\x04\r", "", "", "", 0},
  };
  for (const Case& c : cases) {
    Install_Machine im;
    im.Keys(c.keys);
    EXPECT_THROW(im.Run(), headless::Out_Of_Keys) << c.what;  // the confirmation waits
    EXPECT_EQ(im.At(2, 6, 31), "Drive to install Tolvane FROM  ") << c.what;
    EXPECT_EQ(im.At(2, 8, 45), "Drive where Tolvane will be installed ON is  ") << c.what;
    EXPECT_EQ(im.At(2, 10, 46), "Directory where Tolvane will be installed is  ") << c.what;
    const std::string shade(9, '\xB0');
    EXPECT_EQ(im.At(60, 6, 9), (c.source + shade).substr(0, 9)) << c.what;
    EXPECT_EQ(im.At(60, 8, 9), (c.destination + shade).substr(0, 9)) << c.what;
    EXPECT_EQ(im.At(60, 10, 9), (c.directory + shade).substr(0, 9)) << c.what;
    EXPECT_EQ(headless::Attribute_At(2, 6), 0x70);
    EXPECT_NE(im.Row(25).find("Press ENTER to confirm choices ESC to alter"), std::string::npos);
    EXPECT_EQ(headless::Beeps().size(), c.beeps) << c.what;
  }
}

TEST(Install, EscAtTheConfirmationAsksAgainFromTheDefaults) {
  Install_Machine im;
  // First pass: B, D, NEW; other keys at the confirmation are ignored; Esc.
  im.Keys("\rb\rd\r\x04NEW\rxq\x1b");
  im.Keys("\r\r");  // second pass: welcome, source; the destination question waits
  EXPECT_THROW(im.Run(), headless::Out_Of_Keys);
  const int source_field = 10 + 1 + int(std::string("Which disk drive are you installing Tolvane FROM?  ").size());
  EXPECT_EQ(headless::Char_At(source_field, 5), 'A');

  Install_Machine done;
  done.Keys("\rb\rd\r\x04NEW\r\x1b" + kAcceptAll + " ");
  EXPECT_EQ(done.Run(), 0);
  EXPECT_TRUE(fs::exists(done.installed / "KERLOM.DAT")) << "installed with the defaults";
  EXPECT_FALSE(fs::exists(done.hard / "NEW"));
}

// Every failure shows the error window, ends with exit code 0 and a clear
// screen, and leaves the files copied before it.
TEST(Install, FailuresShowTheErrorWindow) {
  struct Case {
    const char* what;
    std::string keys;
    std::function<void(Install_Machine&)> prepare;
    bool directory_made;
    int files_copied;
  };
  const Case cases[] = {
      {"destination is the current drive", "\r\rA\r\r\r", nullptr, false, 0},
      {"destination in lower case names the current drive", "\r\ra\r\r\r", nullptr, false, 0},
      {"empty source drive", "\r\x7f\r\r\r\r", nullptr, true, 0},
      {"empty destination drive", "\r\r\x7f\r\r\r", nullptr, false, 0},
      {"blank destination drive", "\r\r \r\r\r", nullptr, false, 0},
      {"source drive that does not exist", "\rQ\r\r\r\r", nullptr, true, 0},
      {"destination drive that does not exist", "\r\rQ\r\r\r", nullptr, false, 0},
      {"source file missing", kAcceptAll,
       [](Install_Machine& im) { fs::remove(im.floppy / "GO.BAT"); }, true, 1},
      {"read-only source file", kAcceptAll,
       [](Install_Machine& im) {
         fs::permissions(im.floppy / "MENUCOLS.DAT", fs::perms::owner_read | fs::perms::group_read);
       },
       true, 2},
      {"destination not creatable", kAcceptAll,
       [](Install_Machine& im) {
         fs::create_directories(im.installed / "GO.BAT");  // a directory in its place
       },
       true, 1},
      {"full disk", kAcceptAll,
       [](Install_Machine& im) {
         fs::create_directory(im.installed);
         fs::create_symlink("/dev/full", im.installed / "KERLOM.DAT");
       },
       true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install_Machine im;
    if (c.prepare) c.prepare(im);
    im.Keys(c.keys);
    EXPECT_THROW(im.Run(), headless::Out_Of_Keys) << c.what;
    Expect_Error_Window(im);
    EXPECT_EQ(fs::exists(im.installed), c.directory_made) << c.what;
    // Copies before the failing file stay whole; none after it is made.
    for (int i = 0; i < 4; ++i) {
      const Disk_File& f = Distribution()[std::size_t(i)];
      const fs::path target = im.installed / Target(f);
      if (i < c.files_copied) {
        EXPECT_EQ(Read(target), f.bytes) << c.what << " " << f.name;
      } else if (i > c.files_copied) {
        EXPECT_FALSE(fs::exists(target)) << c.what << " " << f.name;
      }
    }

    Install_Machine end;
    if (c.prepare) c.prepare(end);
    end.Keys(c.keys + "x");
    EXPECT_EQ(end.Run(), 0) << c.what;
    EXPECT_TRUE(end.Screen_Blank()) << c.what;
  }
}

// Source and destination the same directory: refused before a file is
// opened, so the files to copy are not cut to nothing.
TEST(Install, TheSourceDirectoryAsDestinationIsRefused) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"root of C: to C:\\", "\rC\r\r\x04\r\r"},
      {"lower-case letters", "\rc\rc\r\x04\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install_Machine im;
    for (const Disk_File& f : Distribution()) Write(im.hard / f.name, f.bytes);
    im.Keys(c.keys + "x");
    EXPECT_EQ(im.Run(), 0);
    for (const Disk_File& f : Distribution())
      EXPECT_TRUE(Read(im.hard / f.name) == f.bytes) << f.name << " changed";
    EXPECT_FALSE(fs::exists(im.hard / "KERLOM.DAT"));
  }
}

// A write-protected hard disk: the critical error window names it, and
// aborting it fails the step (the directory is skipped, the first copy
// fails into the error window).
TEST(Install, WriteProtectedDestinationAsksThroughTheCriticalErrorWindow) {
  Install_Machine im(":ro");
  im.Keys(kAcceptAll);
  EXPECT_THROW(im.Run(), headless::Out_Of_Keys);
  EXPECT_NE(im.Row(7).find("Disk in drive C: is write protected "), std::string::npos) << im.Row(7);
  EXPECT_NE(im.Row(8).find("Remove the write protect tab to continue."), std::string::npos);

  Install_Machine aborted(":ro");
  aborted.Keys(kAcceptAll + "a");  // abort the directory; the first copy asks again
  EXPECT_THROW(aborted.Run(), headless::Out_Of_Keys);
  EXPECT_NE(aborted.Row(7).find("Disk in drive C: is write protected "), std::string::npos);
  EXPECT_EQ(aborted.At(3, 5, 12), "Copying TOLV") << "on the copy screen, left of the window";

  Install_Machine ended(":ro");
  ended.Keys(kAcceptAll + "aa");
  EXPECT_THROW(ended.Run(), headless::Out_Of_Keys);
  Expect_Error_Window(ended);
  EXPECT_TRUE(fs::is_empty(ended.hard));
}

}  // namespace
