// MENUCOLS.DAT: the start values, loading the last whole record, saving the
// first record only, and the pairs that reach the screen colours.
#include <gtest/gtest.h>

#include <string>

#include "programs/colours/colours.h"
#include "support/machine_fixture.h"

namespace {

// The file exists and holds no byte.
bool Zero_Length(const Test_Machine& m, const std::string& name) {
  return m.Exists(name) && m.Read_File(name).empty();
}

// Makes one record whose bytes count up from first, so a value read back shows its record and
// offset. From 1, the last two bytes are 0x18 and 0x19, which read low byte first give the box
// style 0x1918; from 40 they give 0x403F.
std::string Scheme_Bytes(char first) {
  std::string r;
  for (int i = 0; i < kSchemeSize; ++i) r += char(first + i);
  return r;
}

TEST(Colours, LoadTakesTheLastWholeRecordOrEndsWithTheReport) {
  struct Case {
    const char* what;
    std::string file;
    int code;
    Byte first;             // byte 0 of the scheme after loading
    std::uint16_t box_style;
  };
  // A record is 25 bytes with the box style in the last two, hence the 23 zeros before the 9. The
  // last file is one record plus 5 bytes, so its second read comes up short.
  const Case cases[] = {
      {"zero length keeps the start values", "", 0, 0, 5},
      {"one record", Scheme_Bytes(1), 0, 1, 0x1918},
      {"two records: the second", Scheme_Bytes(1) + Scheme_Bytes(40), 0, 40, 0x403F},
      {"box style 9", std::string(23, '\0') + std::string("\x09\x00", 2), 0, 0, 9},
      {"30 bytes: short last read", Scheme_Bytes(1) + "12345", 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Write_File("MENUCOLS.DAT", c.file);
    // Marker values that no case expects, so a body that stops before reading the scheme back
    // shows up.
    Byte first = 0xEE;
    std::uint16_t box = 0xEEEE;
    // The reset comes first because an empty file supplies nothing: what is read back then is the
    // start values, 0 and box style 5.
    auto load = [&] {
      Reset_Colours();
      Load_Colours();
      first = Scheme().main_bg;
      box = Box_Style();
    };
    if (c.code == 0) {
      EXPECT_EQ(0, m.Run_Body(load));
      EXPECT_EQ(c.first, first);
      EXPECT_EQ(c.box_style, box);
    } else {
      m.Run_Body_Ending(c.code, load);
      EXPECT_EQ(0u, rt::Error_Report().find("Runtime error 100 at "));
    }
  }
}

TEST(Colours, SaveRewritesTheFirstRecordAndKeepsTheRest) {
  struct Case {
    std::string before, after;
  };
  // Scheme_Bytes(1) with byte 0 turned from 1 into 7, still 25 bytes long.
  const std::string changed = std::string(1, '\x07') + Scheme_Bytes(1).substr(1);
  const Case cases[] = {
      {"", changed.substr(0, 1) + std::string(22, '\0') + std::string("\x05\x00", 2)},
      {Scheme_Bytes(1) + Scheme_Bytes(40), changed + Scheme_Bytes(40)},
  };
  for (const Case& c : cases) {
    Test_Machine m;
    m.Write_File("MENUCOLS.DAT", c.before);
    const bool from_file = !c.before.empty();
    ASSERT_EQ(0, m.Run_Body([from_file] {
      Reset_Colours();
      if (from_file)  // the first record, as a set-up screen holds it
        for (int i = 0; i < kSchemeSize; ++i) Scheme_Byte(i) = Byte(1 + i);
      Scheme().main_bg = 7;
      Save_Colours();
    }));
    // The whole file is compared, so the second record must survive: 50 bytes before, 50 after.
    EXPECT_EQ(c.after, m.Read_File("MENUCOLS.DAT"));
  }
}

TEST(Colours, EnsureCreatesAnEmptyFileAndSaveNeedsOne) {
  Test_Machine m;
  ASSERT_EQ(0, m.Run_Body([] { Ensure_Colour_File(); }));
  EXPECT_TRUE(Zero_Length(m, "MENUCOLS.DAT"));
  std::filesystem::remove(m.Path("MENUCOLS.DAT"));
  // Saving does not create the file: with none there the body ends with code 2, so
  // Ensure_Colour_File has to come first.
  m.Run_Body_Ending(2, [] { Save_Colours(); });
}

}  // namespace
