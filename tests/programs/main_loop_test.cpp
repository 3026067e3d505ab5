// Whole runs of TOLVANE on the headless machine: the first start, sub-menus
// in and out, the command-line argument, and bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "machine/bios.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"

namespace {

// The file exists and holds no byte.
bool Zero_Length(const Test_Machine& m, const std::string& name) {
  return m.Exists(name) && m.Read_File(name).empty();
}

constexpr std::uint16_t kEscWord = 0x011B, kEnterWord = 0x1C0D, kUpWord = 0x4800,
                        kDownWord = 0x5000, kLeftWord = 0x4B00, kRightWord = 0x4D00;

// A menu record whose entries `subs` (1 to 16) open the sub-menus named.
std::string Menu(const std::vector<std::pair<int, std::string>>& subs, const std::string& title = "") {
  std::string r(kRecordSize, '\0');
  auto put = [&r](int offset, const std::string& s) {
    r[offset] = char(s.size());
    r.replace(offset + 1, s.size(), s);
  };
  for (auto& [k, name] : subs) {
    put(0 + (k - 1) * 41, "Menu " + name);
    put(656 + (k - 1) * 41, "\\");
    put(1312 + (k - 1) * 2, "C");
    put(1344 + (k - 1) * 14, "TOLVANE.EXE");
    put(2016 + (k - 1) * 41, name);
    put(2704 + (k - 1) * 2, "R");
  }
  put(2934, title);
  return r;
}

bool Row_Has(const Test_Machine& m, int row, const std::string& text) {
  return m.Row(row).find(text) != std::string::npos;
}

TEST(MainLoop, FirstStartWithoutKerlomShowsTheErrorWindowAndCreatesEmptyFiles) {
  Test_Machine m;
  std::string scheme(25, '\0');
  scheme[19] = 15; scheme[20] = 3;   // help window: white on cyan
  scheme[21] = 1;  scheme[22] = 3;   // help text: blue on cyan
  m.Write_File("MENUCOLS.DAT", scheme);
  // Waiting in the error window: the script has no key for it.
  EXPECT_THROW(m.Run(Tolvane_Main), headless::Out_Of_Keys);
  // Each text centred between columns 14 and 70, on its row.
  auto centred = [&m](int row, const std::string& text) {
    std::size_t p = m.Row(row).find(text);
    if (p == std::string::npos) return -100;
    return int(p + 1) + int(text.size()) / 2 - 42;   // 42: the middle of 14..70
  };
  EXPECT_NEAR(0, centred(6, " ERROR "), 1);
  EXPECT_NEAR(0, centred(8, "Unable to find KERLOM.DAT"), 1);
  EXPECT_NEAR(0, centred(9, "Creating new file"), 1);
  EXPECT_NEAR(0, centred(12, "Press any key to continue"), 1);
  EXPECT_EQ(0x0E, headless::Attribute_At(int(m.Row(6).find("ERROR")) + 1, 6));   // yellow on black
  EXPECT_EQ(0x70, headless::Attribute_At(int(m.Row(12).find("Press")) + 1, 12)); // black on light grey
  EXPECT_EQ(0xDA, headless::Char_At(14, 6));                       // single frame
  EXPECT_EQ(0xD9, headless::Char_At(70, 16));
  EXPECT_EQ(0x3F, headless::Attribute_At(14, 6));
  EXPECT_EQ(0x31, headless::Attribute_At(int(m.Row(8).find("Unable")) + 1, 8));
  EXPECT_FALSE(m.Exists("KERLOM.DAT"));                            // created after the window

  Test_Machine second;
  second.Keys(" ");  // the window's key, then the main menu waits
  EXPECT_THROW(second.Run(Tolvane_Main), headless::Out_Of_Keys);
  EXPECT_TRUE(Zero_Length(second, "KERLOM.DAT"));
  EXPECT_TRUE(Zero_Length(second, "MENUCOLS.DAT"));
  // Sixteen empty slots, A to P, two to a row.
  std::string letters;
  for (int row = 3; row <= 24; ++row)
    for (char c : second.Row(row).substr(30, 20))
      if (c >= 'A' && c <= 'P') letters += c;
  EXPECT_EQ("ABCDEFGHIJKLMNOP", letters);

  Test_Machine third;
  third.Keys(" \x1b");
  EXPECT_EQ(0, third.Run(Tolvane_Main));
  EXPECT_TRUE(Zero_Length(third, "CHOICES.BAT"));
  EXPECT_TRUE(Zero_Length(third, "KERLOM.DAT"));
}

TEST(MainLoop, EscOnASubMenuGoesStraightBackToKerlomFromAnyDepth) {
  Test_Machine m;
  m.Write_File("KERLOM.DAT", Menu({{1, "WORK"}}));
  m.Write_File("MENUCOLS.DAT", "");
  m.Write_File("WORK.DAT", Menu({{2, "DEEP"}}));
  // a: into WORK; b: into DEEP, which is created empty; Esc: back to the top;
  // Esc: the end. Had Esc gone back only one level, the keys would run out.
  m.Keys("ab\x1b\x1b");
  EXPECT_EQ(0, m.Run(Tolvane_Main));
  EXPECT_TRUE(Zero_Length(m, "DEEP.DAT"));
  EXPECT_TRUE(Zero_Length(m, "CHOICES.BAT"));
}

TEST(MainLoop, ANewSubMenuShowsEmptyAndItsFileStaysEmpty) {
  Test_Machine m;
  m.Write_File("KERLOM.DAT", Menu({{3, "NEW"}}, "Top menu"));
  m.Write_File("MENUCOLS.DAT", "");
  m.Keys("c");
  EXPECT_THROW(m.Run(Tolvane_Main), headless::Out_Of_Keys);
  bool title_shown = false, entry_shown = false;
  for (int row = 1; row <= 25; ++row) {
    title_shown |= Row_Has(m, row, "Top menu");
    entry_shown |= Row_Has(m, row, "Menu NEW");
  }
  EXPECT_FALSE(title_shown);  // the table was cleared for the new sub-menu
  EXPECT_FALSE(entry_shown);
  EXPECT_TRUE(Zero_Length(m, "NEW.DAT"));
}

TEST(MainLoop, TheCommandLineArgumentNamesTheMenuOfEveryPass) {
  struct Case {
    const char* argument;
    std::string keys;
    bool ends;          // the program ends with these keys, exit code 0
  };
  const Case cases[] = {
      // KERLOM.DAT: as without an argument, but the sub-menu never opens; its
      // file is still created.
      {"KERLOM.DAT", "a\x1b", true},
      // Any other menu: Esc only redraws it.
      {"OTHER.DAT", "\x1b\x1b", false},
      {"kerlom.dat", "\x1b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Test_Machine m;
    m.Write_File("KERLOM.DAT", Menu({{1, "WORK"}}));
    m.Write_File("OTHER.DAT", Menu({}, "Other"));
    m.Write_File("MENUCOLS.DAT", "");
    m.Keys(c.keys);
    if (c.ends) {
      EXPECT_EQ(0, m.Run(Tolvane_Main, {c.argument}));
      EXPECT_TRUE(Zero_Length(m, "CHOICES.BAT"));
      EXPECT_TRUE(Zero_Length(m, "WORK.DAT"));
    } else {
      EXPECT_THROW(m.Run(Tolvane_Main, {c.argument}), headless::Out_Of_Keys);
      EXPECT_FALSE(m.Exists("CHOICES.BAT"));
    }
  }
}

// Passwords the loop asks: the entry password before a sub-menu opens, and
// the exit password of the menu that Esc leaves. Every key of each script is
// used up only when the loop asked exactly where it should.
TEST(MainLoop, EntryAndExitPasswordsGuardTheSubMenuAndTheWayOut) {
  struct Case {
    const char* what;
    bool entry_password, top_exit_password, sub_exit_password;
    std::string keys;
  };
  const Case cases[] = {
      {"wrong entry password: the sub-menu stays shut", true, false, false, "aWRONG\r\x1b"},
      {"right entry password opens it", true, false, false, "aSECRET\r\x1b\x1b"},
      {"wrong exit password keeps the program running", false, true, false,
       "\x1bWRONG\r\x1bSECRET\r"},
      {"the sub-menu's own exit password", false, false, true, "a\x1bWRONG\r\x1bSECRET\r\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    std::string top = Menu({{1, "WORK"}}), work = Menu({});
    auto password = [](std::string& r, int offset, int flag_offset, bool on) {
      const std::string secret = "\x06SECRET";
      r.replace(offset, secret.size(), secret);
      // Not in force: an exit flag is one byte 0x00 when its password was removed.
      r.replace(flag_offset, 2, on ? std::string("\x01Y") : std::string("\x01\0", 2));
    };
    password(top, 2768, 2736, c.entry_password);
    password(top, 2912, 2930, c.top_exit_password);
    password(work, 2912, 2930, c.sub_exit_password);
    m.Write_File("KERLOM.DAT", top);
    m.Write_File("WORK.DAT", work);
    m.Write_File("MENUCOLS.DAT", "");
    m.Keys(c.keys);
    EXPECT_EQ(0, m.Run(Tolvane_Main));
    EXPECT_EQ(0u, headless::Keys_Left());
    EXPECT_TRUE(Zero_Length(m, "CHOICES.BAT"));
  }
}

// The loop ends through a BATCH-mode entry too, also when a command-line
// argument keeps Esc from ending it; an entry of any other mode does nothing
// and the menu comes back.
TEST(MainLoop, ABatchEntryEndsTheProgramAndAnInertOneDoesNothing) {
  struct Case {
    const char* what;
    const char* mode;
    std::vector<std::string> args;
    std::string keys;
    bool ends;
  };
  const Case cases[] = {
      {"batch entry", "B", {}, "a", true},
      {"batch entry under an argument", "B", {"KERLOM.DAT"}, "a", true},
      {"batch entry under another menu's argument", "B", {"OTHER.DAT"}, "\x1b" "a", true},
      {"lower-case mode", "b", {}, "a\x1b", true},
      {"empty mode", "", {"OTHER.DAT"}, "a\x1b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    std::string menu = Menu({});
    auto put = [&menu](int offset, const std::string& s) {
      menu[offset] = char(s.size());
      menu.replace(offset + 1, s.size(), s);
    };
    put(656, "\\");
    put(1312, "C");
    put(1344, "ED.EXE");
    put(2704, c.mode);
    m.Write_File("KERLOM.DAT", menu);
    m.Write_File("OTHER.DAT", menu);
    m.Write_File("MENUCOLS.DAT", "");
    m.Keys(c.keys);
    if (!c.ends) {
      EXPECT_THROW(m.Run(Tolvane_Main, c.args), headless::Out_Of_Keys);
      EXPECT_FALSE(m.Exists("CHOICES.BAT"));
      continue;
    }
    EXPECT_EQ(0, m.Run(Tolvane_Main, c.args));
    EXPECT_EQ(0u, headless::Keys_Left());
    const std::string choices = m.Read_File("CHOICES.BAT");
    if (c.mode == std::string("B")) {
      EXPECT_EQ(0u, choices.find("C:\r\nCD\\\r\nED.EXE \r\n"));
    } else {
      EXPECT_TRUE(choices.empty());   // left with Esc
    }
  }
}

TEST(MainLoop, UpDownLeftRightWrapOverSixteenEntriesInTwoColumns) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    int chosen;
  };
  const Case cases[] = {
      {"Up from 1", {kUpWord}, 16},
      {"Up from 2", {kRightWord, kUpWord}, 15},
      {"Down from 15", {kLeftWord, kLeftWord, kDownWord}, 2},
      {"Down from 16", {kLeftWord, kDownWord}, 1},
      {"Space past 16", {kLeftWord, ' '}, 1},
      {"p chooses 16", {}, 16},
  };
  std::vector<std::pair<int, std::string>> subs;
  for (int k = 1; k <= 16; ++k) subs.push_back({k, "E" + std::to_string(k)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Write_File("KERLOM.DAT", Menu(subs));
    m.Write_File("MENUCOLS.DAT", "");
    for (std::uint16_t k : c.keys) m.Key(k);
    if (c.keys.empty()) m.Keys("p"); else m.Key(kEnterWord);
    m.Key(kEscWord);
    m.Key(kEscWord);
    EXPECT_EQ(0, m.Run(Tolvane_Main));
    for (int k = 1; k <= 16; ++k)
      EXPECT_EQ(k == c.chosen, m.Exists("E" + std::to_string(k) + ".DAT")) << "entry " << k;
  }
}

TEST(MainLoop, BadFilesEndTheProgramWithTheRunTimeErrorReport) {
  struct Case {
    const char* what;
    std::string kerlom, colours;   // contents; "/" makes a directory of that name
    std::vector<std::string> args;
    int code;                      // 0: any non-zero DOS error
  };
  const std::string good = Menu({});
  const Case cases[] = {
      {"missing menu named on the command line", good, "", {"MISSING.DAT"}, 2},
      {"menu file of a wrong length", good + "x", "", {}, 100},
      {"MENUCOLS.DAT of 30 bytes", good, std::string(30, '\1'), {}, 100},
      {"menu file that is a directory", "/", "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    auto lay = [&m](const std::string& name, const std::string& bytes) {
      if (bytes == "/") std::filesystem::create_directory(m.Path(name));
      else m.Write_File(name, bytes);
    };
    lay("KERLOM.DAT", c.kerlom);
    lay("MENUCOLS.DAT", c.colours);
    m.Keys("\x1b");
    int code = m.Run(Tolvane_Main, c.args);
    if (c.code) {
      EXPECT_EQ(c.code, code);
    } else {
      EXPECT_NE(0, code);
    }
    EXPECT_EQ(0u, rt::Error_Report().find("Runtime error " + std::to_string(code) + " at "));
    EXPECT_FALSE(m.Exists("CHOICES.BAT"));
  }
}

TEST(MainLoop, GarbageInTheFilesIsShownAndNeverCrashes) {
  // Every length byte 255, every flag and mode 0xFF, colours out of range and
  // box style 0xFFFF: drawn as well as it goes; Esc still ends the program.
  Test_Machine m;
  m.Write_File("KERLOM.DAT", std::string(kRecordSize, '\xff'));
  m.Write_File("MENUCOLS.DAT", std::string(25, '\xff'));
  m.Keys("a\r\x1b");
  EXPECT_EQ(0, m.Run(Tolvane_Main));
  EXPECT_TRUE(Zero_Length(m, "CHOICES.BAT"));
  EXPECT_EQ(std::string(kRecordSize, '\xff'), m.Read_File("KERLOM.DAT"));
}

}  // namespace

namespace {

TEST(MainLoop, AStartUpModeOtherThanTwoThreeOrSevenBecomesThreeAndComesBackAtTheEnd) {
  {
    Test_Machine m({"DOSVIDEO=1"});   // 40 x 25 colour text
    m.Write_File("KERLOM.DAT", Menu({}));
    m.Write_File("MENUCOLS.DAT", "");
    int mode_at_end = -1;
    m.Keys("\x1b");
    EXPECT_EQ(0, m.Run_Body([&] {
      Tolvane_Main({});
      mode_at_end = bios::Video_Mode();
    }));
    EXPECT_EQ(1, mode_at_end);   // the start-up mode, restored
  }
  Test_Machine n({"DOSVIDEO=1"});
  n.Write_File("KERLOM.DAT", Menu({}));
  n.Write_File("MENUCOLS.DAT", "");
  EXPECT_THROW(n.Run(Tolvane_Main), headless::Out_Of_Keys);
  EXPECT_EQ(3, bios::Video_Mode());
  EXPECT_EQ(80, bios::Screen_Columns());
  EXPECT_EQ("Quenbys' TOLVANE  Version 2.4", n.Row(1).substr(25, 29));
}

}  // namespace

namespace {

TEST(MainLoop, TheEndLeavesTheNormalCursorOfTheAdapterAndAClearScreen) {
  struct Case {
    const char* video;
    std::uint8_t start, end;   // scan lines of the normal cursor
  };
  const Case cases[] = {{"DOSVIDEO=colour", 6, 7}, {"DOSVIDEO=mono", 12, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    Test_Machine m({c.video});
    m.Write_File("KERLOM.DAT", Menu({}, "Title"));
    m.Write_File("MENUCOLS.DAT", "");
    std::uint8_t row = 0, column = 0, start = 0, end = 0;
    m.Keys("\x1b");
    EXPECT_EQ(0, m.Run_Body([&] {
      bios::Set_Cursor_Shape(0, 13);   // a block cursor at start-up
      Tolvane_Main({});
      bios::Get_Cursor(row, column, start, end);
    }));
    EXPECT_EQ(c.start, start);
    EXPECT_EQ(c.end, end);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(std::string(80, ' '), m.Row(r)) << "row " << r;
  }
}

}  // namespace
