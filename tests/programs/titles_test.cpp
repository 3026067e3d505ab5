// The menu title screen (F6): the two title lines on a form of two fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/colours/colours.h"
#include "programs/editors/titles.h"
#include "support/headless.h"
#include "programs/shell/function_keys.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "support/machine_fixture.h"
#include "toolkit/toolkit.h"

namespace {

// Runs the title form on scripted keys and checks what it draws, what it leaves in the table and
// what reaches the menu file. Each test calls Set_Up inside Run_Body, then pushes its keys before
// the form starts, because the form keeps reading until a key ends it. Set_Up resets the colours
// first and applies them last, so the values between take effect.
void Set_Up() {
  Reset_Colours();
  Scheme().info_window_fg = 14;
  Scheme().info_window_bg = 1;
  Scheme().info_text_fg = 15;
  Scheme().info_text_bg = 2;
  Apply_Colours();
  Clear_Table();
  Loop().menu_file = "KERLOM.DAT";
  Table().title1 = "Main Menu";
  Table().title2 = "of the office";
}

TEST(Titles, LayoutOfTheScreen) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    // With an empty script the first wait for a key throws, which leaves the finished screen in
    // video memory to be examined.
    EXPECT_THROW(Edit_Titles(), headless::Out_Of_Keys);
    EXPECT_EQ(headless::Char_At(1, 1), 201);
    EXPECT_EQ(headless::Char_At(80, 24), 188);
    // Background 1 in the high digit and foreground 14 in the low one give 0x1E; the text colours
    // 2 and 15 give 0x2F below.
    EXPECT_EQ(headless::Attribute_At(40, 1), 0x1E);
    struct Text {
      int column, row;
      const char* text;
      std::uint8_t attr;
    };
    const Text texts[] = {{6, 3, "MENU TITLE SCREEN", 0x2F},
                          {6, 5, "Esc Abandon changes", 0x70},
                          {6, 8, "Menu Title - First Line", 0x2F},
                          {6, 14, "Menu Title - Second Line", 0x2F},
                          {6, 24, "Press F10 to complete input", 0x2F},
                          {47, 24, "Arrow Keys to Change Fields", 0x2F}};
    for (const Text& t : texts) {
      const std::string s = t.text;
      EXPECT_EQ(m.Row(t.row).substr(static_cast<std::size_t>(t.column - 1), s.size()), s);
      EXPECT_EQ(headless::Attribute_At(t.column, t.row), t.attr) << s;
    }
    std::string first = "Main Menu", second = "of the office";
    // A field is 48 cells wide, from column 6 to 53, and its unused cells show byte 250. Column 54
    // must therefore hold something else.
    first.resize(48, '\xFA');
    second.resize(48, '\xFA');
    EXPECT_EQ(m.Row(10).substr(5, 48), first);
    EXPECT_EQ(m.Row(16).substr(5, 48), second);
    EXPECT_NE(headless::Char_At(54, 10), 250);
    const std::string message = "Enter the first line of the menu title";
    // The 38 characters are centred: (80 - 38) / 2 - 1 = 20, counted from 0, so the message starts
    // in column 21.
    EXPECT_EQ(m.Row(21).substr((80 - message.size()) / 2 - 1, message.size()), message);
  });
}

TEST(Titles, EditingTheLines) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* title1;
    const char* title2;
  };
  const Case cases[] = {
      {"F10 stores both, in the case typed", {kAltD, 'n', 'e', 'w', kDown, kAltD, 'O', 'n', 'e', kF10},
       "new", "One"},
      {"Esc after changing both keeps them as they were", {'!', kDown, '?', kEsc}, "Main Menu",
       "of the office"},
      {"Up in field 1 and Down in field 2 stay", {kUp, '1', kDown, kDown, '2', kF10}, "Main Menu1",
       "of the office2"},
      {"Left and Right stay; F1, F2 and F3 have no meaning", {kLeft, kF1, kF2, kF3, kRight, '+', kF10},
       "Main Menu+", "of the office"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Set_Up();
      for (int k : c.keys) Push_Codes({k});
      Edit_Titles();
      EXPECT_EQ(Table().title1.Text(), c.title1);
      EXPECT_EQ(Table().title2.Text(), c.title2);
      // No key may be left over, which proves that the form ended on the last one and not earlier.
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

// Through F6 on the main menu, the menu file holds what the screen left.
TEST(Titles, F6SavesTheMenuFile) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* title1;
  };
  // Both ways out must leave a complete file; only the first title differs.
  const Case cases[] = {{"changed", {'s', kF10}, "Main Menus"}, {"abandoned", {'s', kEsc}, "Main Menu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Set_Up();
      for (int k : c.keys) Push_Codes({k});
      Byte key = kF6;
      std::int16_t choice = 2, code = 0;
      Function_Key_Hook(key, choice, code);
      const std::string saved = m.Read_File("KERLOM.DAT");
      ASSERT_EQ(saved.size(), 3032u);
      // Each title is a length byte followed by room for 48 characters. The first starts at 2934,
      // the second 49 bytes on at 2983, and that one ends at 3032, the file's size.
      EXPECT_EQ(saved.substr(2935, static_cast<unsigned char>(saved[2934])), c.title1);
      EXPECT_EQ(saved.substr(2984, static_cast<unsigned char>(saved[2983])), "of the office");
    });
  }
}

}  // namespace
