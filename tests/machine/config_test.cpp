// The machine's configuration variables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "machine/settings.h"

namespace {

TEST(Config, ReadsEveryVariable) {
  machine::Settings c;
  std::string error;
  // The entries name C before A, yet each lands by its letter: drives[0] is A, drives[2] is C,
  // drives[4] is E.
  ASSERT_TRUE(machine::Parse_Settings({"DOSDRIVES=C=/,a=/media/fl/:floppy1440:ro,D=/data:notready:free=123:media=f0:fats=1:spf=9:clusters=2848,E=/e:subst=a",
                                  "DOSVER=3.1", "DOSEMS=2048:noframe", "DOSVIDEO=7", "DOSCLOCK=1992-03-02T13:05:09",
                                  "DOSLOCKS=num"},
                                 "/home", c, error)) << error;
  EXPECT_EQ(c.drives[0].root, "/media/fl");
  EXPECT_EQ(c.drives[0].kind, machine::Drive_Kind::Floppy1440);
  EXPECT_TRUE(c.drives[0].read_only);
  // A root is held without its trailing slash, so "/media/fl/" becomes "/media/fl" and "/" becomes
  // empty.
  EXPECT_EQ(c.drives[2].root, "");
  EXPECT_TRUE(c.drives[3].not_ready);
  EXPECT_EQ(c.drives[3].free_bytes, 123u);
  EXPECT_EQ(c.drives[3].media, 0xF0);
  EXPECT_EQ(c.drives[3].fats, 1);
  EXPECT_EQ(c.drives[3].sectors_per_fat, 9);
  EXPECT_EQ(c.drives[3].highest_cluster, 2848);
  EXPECT_EQ(c.drives[4].subst, 'A');
  EXPECT_FALSE(c.drives[1].mapped);
  EXPECT_EQ(c.dos_major, 3);
  // The minor version counts in hundredths: 3.1 means 3.10, hence 10 and not 1.
  EXPECT_EQ(c.dos_minor, 10);
  EXPECT_TRUE(c.ems_on && c.ems_noframe && !c.ems_remote);
  EXPECT_EQ(c.ems_kib, 2048u);
  EXPECT_EQ(c.video, machine::Video_Choice::Mode);
  EXPECT_EQ(c.video_mode, 7);
  // Seconds since 1970 with no time zone applied: 8,096 days * 86,400 + 47,109 s for 13:05:09.
  EXPECT_EQ(c.clock_start, 699541509);
  EXPECT_EQ(c.caps, false);
  EXPECT_EQ(c.num, true);
  EXPECT_EQ(c.host_cwd, "/home");

  // The same c is parsed into again: caps, false after the first call, must lose its value, so
  // nothing may carry over from an earlier parse.
  ASSERT_TRUE(machine::Parse_Settings({"NO_COLOR=1"}, "/", c, error));
  EXPECT_EQ(c.video, machine::Video_Choice::Mono);
  EXPECT_TRUE(c.drives[2].mapped) << "C=/ by default";
  EXPECT_FALSE(c.caps.has_value()) << "locks from the terminal";
  // Set but empty differs from absent: both locks are then known to be off.
  ASSERT_TRUE(machine::Parse_Settings({"DOSLOCKS="}, "/", c, error));
  EXPECT_EQ(c.caps, false);
  EXPECT_EQ(c.num, false);
}

TEST(Config, MalformedValueIsOneLineNamingTheVariable) {
  // Some of these are well formed but impossible, such as 30 February or drive C given twice.
  const char* bad[] = {
      "DOSDRIVES=C:/", "DOSDRIVES=C=relative", "DOSDRIVES=C=/:floppy999", "DOSDRIVES=C=/:free=lots",
      "DOSDRIVES=C=/,C=/tmp", "DOSDRIVES=D=/:subst=Q", "DOSDRIVES=C=/:media=XYZ", "DOSDRIVES=",
      "DOSVER=5", "DOSVER=five.0", "DOSVER=5.123", "DOSEMS=lots", "DOSEMS=64:fast", "DOSVIDEO=purple",
      "DOSCLOCK=1992-02-30T00:00:00", "DOSCLOCK=yesterday", "DOSLOCKS=shift",
      "DOSGRAPHICS=iterm",
  };
  for (const char* entry : bad) {
    machine::Settings c;
    std::string error;
    EXPECT_FALSE(machine::Parse_Settings({entry}, "/", c, error)) << entry;
    std::string name = std::string(entry).substr(0, std::string(entry).find('='));
    // rfind from position 0 can match only at the very start, so "DOSVER=5" needs a message
    // beginning "DOSVER: ".
    EXPECT_EQ(error.rfind(name + ": ", 0), 0u) << entry << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// A fixed drive over a folder that is not there is refused at start-up,
// naming the variable; a floppy or a not-ready drive may lack its folder.
TEST(Config, StartUpRefusesAFixedDriveWithoutItsFolder) {
  // /etc/passwd exists but is no folder, so being there is not enough.
  const struct { const char* drives; bool ok; } cases[] = {
      {"C=/tmp", true},
      {"C=/tmp,A=/no/such/folder:floppy1440", true},
      {"C=/tmp,D=/no/such/folder:notready", true},
      {"C=/no/such/folder", false},
      {"C=/tmp,D=/etc/passwd", false},
  };
  const char* before = std::getenv("DOSDRIVES");
  // Copied, since setenv may invalidate the pointer getenv gave.
  const std::string saved = before ? before : "";
  for (const auto& t : cases) {
    setenv("DOSDRIVES", t.drives, 1);
    machine::Settings c;
    std::string error;
    EXPECT_EQ(machine::Read_Settings(c, error), t.ok) << t.drives << " -> " << error;
    if (!t.ok) {
      EXPECT_EQ(error.rfind("DOSDRIVES: drive ", 0), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
  // An empty DOSDRIVES is itself refused, so a variable that was absent must be removed, not set
  // to "".
  if (before) setenv("DOSDRIVES", saved.c_str(), 1);
  else unsetenv("DOSDRIVES");
}

}  // namespace
