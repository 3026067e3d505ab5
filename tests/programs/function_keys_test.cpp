// The function-key hook of the main menu: which key runs what, and the key
// and choice it leaves for the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.h"
#include "programs/launch/run_entry.h"
#include "support/machine_fixture.h"
#include "support/screen_snapshot.h"
#include "programs/shell/function_keys.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"

namespace {

// Written by Fake_Launcher and read by the tests. It outlives a single case, so a test that counts
// runs must clear it before calling the hook.
std::vector<std::string> launched;
// Stands in the launcher slot so that no program really starts. The command is copied into a
// string, since the view may not outlast the call. The result 0 reports success to the caller.
std::int16_t Fake_Launcher(std::string_view command, bool, Notifier, std::string_view) {
  launched.emplace_back(command);
  return 0;
}

// One key press and what the hook must leave behind. The hook is entered with choice 5, so a row
// with the same key and choice 5 is a key handed on to the menu untouched; choice 0 means that the
// hook dealt with it.
struct Hook_Case {
  const char* what;
  Byte key;
  std::string keys;        // typed at the screen the key opens
  Byte key_after;
  std::int16_t choice_after;
  int runs;                // programs started through the launcher slot
  bool saves;              // the menu file is written
  bool screen_kept;        // the menu goes on over the same screen
};

// F1 and F3 open a screen of their own yet still hand their key on, with the old screen back in
// place. The keys that end in Enter with choice 0 have no such screen promise, and F4 alone leaves
// key 0.
TEST(FunctionKeys, DispatchTable) {
  const Hook_Case cases[] = {
      {"F1 help", kF1, "x", kF1, 5, 0, false, true},
      {"F2 unprotected entry, Esc on its form", kF2, "\x1b", kEnter, 0, 0, true, false},
      {"F3 directory", kF3, "\x1b", kF3, 5, 0, false, true},
      {"F4 DOS shell", kF4, "", 0, 0, 1, false, false},
      {"F5 colours", kF5, "\x1b", kEnter, 0, 0, false, false},
      {"F6 titles, Esc on its form", kF6, "\x1b", kEnter, 0, 0, true, false},
      {"F7 one command", kF7, "ver\r", kEnter, 0, 1, false, false},
      {"Alt-E exit password", kAltE, "\r\r", kEnter, 0, 0, true, false},
      {"Alt-D DOS password", kAltD, "\r\r", kEnter, 0, 0, true, false},
      {"F8", kF8, "", kF8, 5, 0, false, true},
      {"F9", kF9, "", kF9, 5, 0, false, true},
      {"F10", kF10, "", kF10, 5, 0, false, true},
      {"PgUp", kPgUp, "", kPgUp, 5, 0, false, true},
      {"letter", 'c', "", 'c', 5, 0, false, true},
  };
  for (const Hook_Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case starts without KERLOM.DAT, so the file existing afterwards
    // proves that this key saved it.
    Test_Machine m;
    m.Run_Body([&] {
      Clear_Table();
      Loop().menu_file = "KERLOM.DAT";
      Loop().directory_mask = "*.*";
      Launcher_Slot() = Fake_Launcher;
      launched.clear();
      Put_Text(1, 1, 7, 0, "the main screen");
      const Snapshot before = Take_Snapshot();
      // The keys must be queued before the hook is called, because it reads them itself while its
      // screen is open.
      m.Keys(c.keys);

      Byte key = c.key;
      // Start values other than 0, so that a choice or code the hook leaves alone can be told from
      // one it sets to 0.
      std::int16_t choice = 5, code = 7;
      Function_Key_Hook(key, choice, code);

      EXPECT_EQ(key, c.key_after);
      EXPECT_EQ(choice, c.choice_after);
      EXPECT_EQ(code, 7) << "the hook never sets the end code";
      EXPECT_EQ(int(launched.size()), c.runs);
      EXPECT_EQ(m.Exists("KERLOM.DAT"), c.saves);
      if (c.saves) {
        EXPECT_EQ(m.Read_File("KERLOM.DAT").size(), 3032u);
      }
      if (c.screen_kept) {
        EXPECT_EQ(Take_Snapshot(), before);
      }
      // A key left over would mean that the screen never opened or closed too early; one too few
      // would already have thrown Out_Of_Keys.
      EXPECT_EQ(headless::Keys_Left(), 0u);
      EXPECT_EQ(Windows_Open(), 0);
    });
  }
}

TEST(FunctionKeys, ProtectedEntryAsksInAWindow) {
  struct Case {
    const char* typed;
    Byte key_after;
  };
  // The right password opens the form, which the added Esc then leaves, giving Enter. A password
  // differing only in case is refused, and Esc gives up the question; both leave key 0 and never
  // reach the form, so no file is written.
  const Case cases[] = {{"Key4\r\x1b", kEnter}, {"key4\r", 0}, {"\x1b", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Test_Machine m;
    m.Run_Body([&] {
      Clear_Table();
      Loop().menu_file = "KERLOM.DAT";
      Table().password_flag[2] = "Y";
      Table().entry_password[2] = "Key4";
      Put_Text(1, 1, 7, 0, "the main screen");
      const Snapshot before = Take_Snapshot();
      m.Keys(c.typed);
      Byte key = kF2;
      // Choice 3 selects the entry whose flag and password were set at index 2.
      std::int16_t choice = 3, code = 0;
      Function_Key_Hook(key, choice, code);
      EXPECT_EQ(key, c.key_after);
      EXPECT_EQ(choice, 0);
      EXPECT_EQ(Windows_Open(), 0);
      EXPECT_EQ(Take_Snapshot(), before) << "the password window is closed in both cases";
      EXPECT_EQ(m.Exists("KERLOM.DAT"), c.key_after == kEnter) << "saved only after the entry's form";
    });
  }
}

// The entry password is asked inside a black on light grey window of its own.
TEST(FunctionKeys, EntryPasswordWindow) {
  Test_Machine m;
  m.Run_Body([&] {
    Clear_Table();
    Loop().menu_file = "KERLOM.DAT";
    Table().password_flag[0] = "Y";
    Table().entry_password[0] = "pw";
    Byte key = kF2;
    std::int16_t choice = 1, code = 0;
    // With no key queued the hook stops at the password question, and the exception leaves the
    // window open for the checks.
    EXPECT_THROW(Function_Key_Hook(key, choice, code), headless::Out_Of_Keys);
    EXPECT_EQ(headless::Char_At(14, 5), 218);
    EXPECT_EQ(headless::Char_At(65, 21), 217);
    EXPECT_EQ(headless::Attribute_At(14, 5), 0x70);
    EXPECT_EQ(headless::Attribute_At(20, 15), 0x70);
    // Row strings count from 0 and screen columns from 1, so index 29 is column 30. The prompt is
    // 19 characters long.
    EXPECT_EQ(headless::Screen_Row(10).substr(29, 19), "Enter Your Password");
  });
}

TEST(FunctionKeys, DosPasswordGuardsShellAndCommand) {
  struct Case {
    const char* what;
    Byte key;
    const char* typed;
    Byte key_after;
    int runs;
  };
  // Capitals count, so dos and DOS are both refused. After F4 the key tells the outcomes apart, 0
  // or Enter, but F7 leaves Enter either way and only the number of runs shows whether the command
  // was started. Its ver is typed after the password, at the command prompt.
  const Case cases[] = {
      {"F4 right", kF4, "Dos\r", 0, 1},       {"F4 wrong", kF4, "dos\r", kEnter, 0},
      {"F7 right", kF7, "Dos\rver\r", kEnter, 1}, {"F7 wrong", kF7, "DOS\r", kEnter, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Clear_Table();
      Loop().menu_file = "KERLOM.DAT";
      Table().dos_password_flag = "Y";
      Table().dos_password = "Dos";
      Table().title1 = "TITLE";
      Launcher_Slot() = Fake_Launcher;
      launched.clear();
      m.Keys(c.typed);
      Byte key = c.key;
      std::int16_t choice = 9, code = 0;
      Function_Key_Hook(key, choice, code);
      EXPECT_EQ(key, c.key_after);
      EXPECT_EQ(choice, 0);
      EXPECT_EQ(int(launched.size()), c.runs);
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

// The prompt is drawn over the main screen redrawn without the menu box.
TEST(FunctionKeys, DosPasswordPromptOverMainScreen) {
  Test_Machine m;
  m.Run_Body([&] {
    Clear_Table();
    Loop().menu_file = "KERLOM.DAT";
    Table().dos_password_flag = "Y";
    Table().dos_password = "Dos";
    Launcher_Slot() = Fake_Launcher;
    // The whole screen is covered with a character the background does not use. Finding 176 at
    // 40,16 afterwards therefore proves that the hook redrew the screen before asking.
    Fill_Area(1, 1, 80, 25, 7, 0, '#');  // stands for the menu box
    Byte key = kF4;
    std::int16_t choice = 1, code = 0;
    EXPECT_THROW(Function_Key_Hook(key, choice, code), headless::Out_Of_Keys);
    EXPECT_NE(headless::Screen_Row(1).find("Quenbys' TOLVANE  Version 2.4"), std::string::npos);
    EXPECT_EQ(headless::Char_At(40, 16), 176) << "the background, no menu box";
    EXPECT_EQ(headless::Screen_Row(10).substr(29, 19), "Enter Your Password");
  });
}

}  // namespace
