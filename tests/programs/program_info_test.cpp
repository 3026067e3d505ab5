// The program information screen: the entry form, its layout, the keys its
// hook gives a meaning (Esc, F1, F2, F3, Alt-P) and what each leaves in the
// menu table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/colours/colours.h"
#include "programs/editors/program_info.h"
#include "support/headless.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "support/machine_fixture.h"
#include "toolkit/toolkit.h"

namespace {

// Drives the entry form with scripted keys and checks what it draws and what it leaves in the menu
// table. Each test builds a Test_Machine and, inside Run_Body, calls Set_Up, queues its keys and
// runs Edit_Entry. Some tests let the keys run out, so that Out_Of_Keys breaks off the form while
// its windows still stand on the screen; the others end the form and then read the table and the
// loop state. Table, loop state and colours are shared, so Set_Up has to come before Edit_Entry.
std::string Cut(int row, int column, std::size_t n) { return headless::Screen_Row(row).substr(column - 1, n); }

// Entry 3 of a menu with a password-free program entry, in distinct colours.
void Set_Up() {
  Reset_Colours();
  // An attribute byte is background * 16 + foreground: 14 on 1 is 0x1E for the frame, 15 on 1 is
  // 0x1F for the text, and the help colours give 0x3B and 0x30.
  Scheme().info_window_fg = 14;
  Scheme().info_window_bg = 1;
  Scheme().info_text_fg = 15;
  Scheme().info_text_bg = 1;
  Scheme().help_window_fg = 11;
  Scheme().help_window_bg = 3;
  Scheme().help_text_fg = 0;
  Scheme().help_text_bg = 3;
  Apply_Colours();
  Clear_Table();
  Loop().menu_file = "KERLOM.DAT";
  Loop().directory_mask = "*.*";
  // The choice counts from 1 and the table from 0, so entry 3 is index 2 below.
  Loop().choice = 3;
  Loop().abandoned = false;
  Menu_Table& t = Table();
  t.menu_name[2] = "Word Star";
  t.mode[2] = "R";
  t.drive[2] = "C";
  t.path[2] = "WS";
  t.command1[2] = "WS.EXE";
  t.command2[2] = "CLS";
  t.command3[2] = "";
  t.parameters[2] = "/N";
  // No field of the form shows this value, so it tells whether an edit or a delete reaches beyond
  // the form.
  t.reserved[2] = "q";
}

std::vector<std::string> Entry_Fields(int k) {
  const Menu_Table& t = Table();
  const int i = k - 1;
  return {t.menu_name[i].Text(), t.mode[i].Text(),     t.drive[i].Text(),
          t.path[i].Text(),      t.command1[i].Text(), t.command2[i].Text(),
          t.command3[i].Text(),  t.parameters[i].Text(), t.reserved[i].Text(),
          t.password_flag[i].Text(), t.entry_password[i].Text()};
}

TEST(ProgramInfo, LayoutOfTheForm) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    // No key is queued, so the form draws itself and throws at its first wait.
    EXPECT_THROW(Edit_Entry(), headless::Out_Of_Keys);
    // Char_At and Attribute_At take column then row, Cut takes row then column. 201 and 188 are
    // double-line corners of CP437, so the frame spans columns 1 to 80 and rows 1 to 24.
    EXPECT_EQ(headless::Char_At(1, 1), 201);
    EXPECT_EQ(headless::Char_At(80, 24), 188);
    EXPECT_EQ(headless::Attribute_At(1, 1), 0x1E);
    EXPECT_EQ(Cut(3, 6, 26), "PROGRAM INFORMATION SCREEN");
    EXPECT_EQ(headless::Attribute_At(6, 3), 0x1F);
    EXPECT_EQ(Cut(5, 6, 57), "F1 Help, Esc Abandon changes, F2 Delete, F3 DOS Functions");
    EXPECT_EQ(headless::Attribute_At(6, 5), 0x70);
    EXPECT_EQ(Cut(24, 6, 27), "Press F10 to complete input");
    EXPECT_EQ(Cut(24, 47, 27), "Arrow Keys to Change Fields");
    struct Label {
      int column, row;
      const char* text;
      int input;
      std::size_t positions;
      const char* value;
    };
    const Label labels[] = {
        {6, 8, "Menu Name", 21, 24, "Word Star"},
        {6, 10, "Mode", 27, 1, "R"},
        {51, 10, "Drive", 61, 1, "C"},
        {6, 12, "Path", 21, 40, "WS"},
        {6, 14, "Filename or command 1", 29, 12, "WS.EXE"},
        {6, 16, "Filename or command 2", 29, 12, "CLS"},
        {6, 18, "Filename or command 3", 29, 12, ""},
        {6, 20, "Parameters", 21, 40, "/N"},
    };
    for (const Label& l : labels) {
      SCOPED_TRACE(l.text);
      EXPECT_EQ(Cut(l.row, l.column, std::string(l.text).size()), l.text);
      EXPECT_EQ(headless::Attribute_At(l.column, l.row), 0x1F);
      std::string shown = l.value;
      // Unused positions show the byte FAh: WS in a field of 40 is two letters and 38 dots.
      shown.resize(l.positions, '\xFA');
      EXPECT_EQ(Cut(l.row, l.input, l.positions), shown);
      // The cell after the field must hold something else, or a field drawn too wide would pass.
      EXPECT_NE(headless::Char_At(l.input + static_cast<int>(l.positions), l.row), 250);
    }
    EXPECT_EQ(headless::Attribute_At(21, 8), 0x1F) << "field 1 is current";
    EXPECT_EQ(headless::Attribute_At(21, 12), 0x71);
    const std::string message = "Enter name to be displayed on the menu";
    // The message is centred: its 38 characters leave 42, and half of that is column 21.
    EXPECT_EQ(Cut(21, (80 - static_cast<int>(message.size())) / 2, message.size()), message);
    EXPECT_EQ(headless::Attribute_At(21, 21), 0x4E);
  });
}

// What the form stores, and how each way of leaving it ends.
TEST(ProgramInfo, EditingAndLeaving) {
  const std::vector<std::string> kOld = {"Word Star", "R", "C", "WS", "WS.EXE", "CLS", "", "/N", "q", "", ""};
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<std::string> after;
    bool abandoned;
  };
  // Typing adds to the end of a field's text; Alt-D empties it first. In the first case two Downs
  // go from mode over drive to path, which is why drive stays C. A field is stored when it is
  // left, so F2 with another key keeps the x in the name but not the e in drive.
  const Case cases[] = {
      {"F10 stores, path upper-cased, name in its case", {'!', kDown, kAltD, 'b', kDown, kDown, kAltD,
        'a', 'c', 'c', 'o', '\\', 't', 'e', 'm', 'p', kF10},
       {"Word Star!", "B", "C", "ACCO\\TEMP", "WS.EXE", "CLS", "", "/N", "q", "", ""}, false},
      {"Up from field 1 is the parameters, kept as typed; Down from 8 is field 1",
       {kUp, ' ', '-', 'p', 'X', kDown, 'y', kF10},
       {"Word Stary", "R", "C", "WS", "WS.EXE", "CLS", "", "/N -pX", "q", "", ""}, false},
      {"mode and drive take one character", {kDown, kAltD, 'r', 's', kDown, kAltD, 'd', 'e', kF10},
       {"Word Star", "R", "D", "WS", "WS.EXE", "CLS", "", "/N", "q", "", ""}, false},
      {"Esc after changes puts every field back", {'x', kDown, kAltD, 'b', kDown, kDown, 'z', kEsc},
       kOld, true},
      {"F2 and y empties all but the reserved field", {'x', kF2, 'y'},
       {"", "", "", "", "", "", "", "", "q", "", ""}, true},
      {"F2 and another key keeps what was left, loses the current field",
       {'x', kDown, kDown, kAltD, 'e', kF2, 'n'},
       {"Word Starx", "R", "C", "WS", "WS.EXE", "CLS", "", "/N", "q", "", ""}, false},
      {"Enter, Left and Right change nothing", {kEnter, kLeft, kRight, 'x', kF10},
       {"Word Starx", "R", "C", "WS", "WS.EXE", "CLS", "", "/N", "q", "", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Set_Up();
      for (int k : c.keys) Push_Codes({k});
      Edit_Entry();
      EXPECT_EQ(Entry_Fields(3), c.after);
      EXPECT_EQ(Loop().abandoned, c.abandoned);
      // A key left over would mean that the form ended too early.
      EXPECT_EQ(headless::Keys_Left(), 0u);
      EXPECT_EQ(Windows_Open(), 0);
    });
  }
}

TEST(ProgramInfo, FieldHelp) {
  struct Case {
    int field;
    const char* lines[4];
  };
  const Case cases[] = {
      {1, {"Enter the name that you want", "to appear on the main menu screen",
           "Use the arrow keys, BackSp and Del to edit", ""}},
      {2, {"Using BATCH mode will ensure that TOLVANE", "uses no memory. In RESIDENT mode TOLVANE",
           " will remain in memory", "but operation will be faster"}},
      {8, {"If your program requires any command line", "parameters, enter them in this field",
           "Leave at least one space between each parameter", "Use the arrow keys, BackSp and Del to edit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Test_Machine m;
    m.Run_Body([&] {
      Set_Up();
      // Field n is n - 1 Downs away from field 1, where the form starts: seven for field 8.
      for (int n = 1; n < c.field; ++n) Push_Codes({kDown});
      Push_Codes({kF1});
      // The help window waits for a key that is not there, so it is still open for the checks.
      EXPECT_THROW(Edit_Entry(), headless::Out_Of_Keys);
      // Single-line corners: the window covers columns 16 to 65 and rows 3 to 9, which leaves 48
      // columns inside the frame.
      EXPECT_EQ(headless::Char_At(16, 3), 218);
      EXPECT_EQ(headless::Char_At(65, 9), 217);
      EXPECT_EQ(headless::Attribute_At(16, 3), 0x3B);
      EXPECT_EQ(Cut(3, 37, 6), " HELP ");
      EXPECT_EQ(headless::Attribute_At(37, 3), 0x0E);
      EXPECT_NE(headless::Screen_Row(9).find("Press any key to continue"), std::string::npos);
      for (int i = 0; i < 4; ++i) {
        const std::string line = c.lines[i];
        const std::string inside = Cut(5 + i, 17, 48);
        if (line.empty()) {
          EXPECT_EQ(inside, std::string(48, ' ')) << "row " << 5 + i;
        } else {
          // Both halves are rounded down: a line of 28 characters starts at 40 - 14 = 26. A
          // leading blank in the text counts as part of its length.
          const int at = (16 + 65) / 2 - static_cast<int>(line.size()) / 2;
          EXPECT_EQ(Cut(5 + i, at, line.size()), line) << "row " << 5 + i;
          EXPECT_EQ(headless::Attribute_At(at + static_cast<int>(line.size()) - 1, 5 + i), 0x30);
        }
      }
    });
  }
}

// F1 and F3 close their windows, then the form has no use for the key.
TEST(ProgramInfo, HelpAndDirectoryThenTheFormBeeps) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    const std::size_t beeps = headless::Beeps().size();
    // The k closes the help window and Esc only the directory window; if Esc reached the form, x
    // and F10 would be left over and the name unchanged.
    Push_Codes({kF1, 'k', kF3, kEsc, 'x', kF10});
    Edit_Entry();
    EXPECT_EQ(headless::Beeps().size() - beeps, 2u);
    EXPECT_EQ(Table().menu_name[2].Text(), "Word Starx");
    EXPECT_FALSE(Loop().abandoned);
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
}

TEST(ProgramInfo, AltPChangesTheEntryPassword) {
  struct Case {
    const char* what;
    const char* old_password;
    const char* typed;          // the answers, each ended with Enter
    const char* password;
    const char* flag;
  };
  // A mismatch starts the whole dialogue again, old password included: Key, A, B is followed by
  // Key, C, C. The old password is matched by case, so key is refused.
  const Case cases[] = {
      {"no password: two empty answers", "", "\r\r", "", ""},
      {"no password: a new one", "", "Ab1\rAb1\r", "Ab1", "Y"},
      {"different new ones ask again", "", "one\rtwo\rthree\rthree\r", "three", "Y"},
      {"the old one until it is right", "Key", "key\rKey\rNew\rNew\r", "New", "Y"},
      {"the old one again after a mismatch", "Key", "Key\rA\rB\rKey\rC\rC\r", "C", "Y"},
      {"removed", "Key", "Key\r\r\r", "", ""},
      {"shortened", "Secret12", "Secret12\rab\rab\r", "ab", "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      Set_Up();
      Table().entry_password[2] = c.old_password;
      Table().password_flag[2] = *c.old_password ? "Y" : "";
      Push_Codes({'x', kDown, kAltD, 'y', kAltP});
      m.Keys(c.typed);
      Edit_Entry();
      EXPECT_EQ(Table().entry_password[2].Text(), c.password);
      EXPECT_EQ(Table().password_flag[2].Text(), c.flag);
      const Str<8>& stored = Table().entry_password[2];
      // Str<8> has eight characters and a length; when ab replaces Secret12, the six characters
      // after ab must be zero.
      EXPECT_EQ(std::string(stored.ch + stored.len, stored.ch + 8), std::string(8 - stored.len, '\0'))
          << "no characters of the old password stay behind";
      EXPECT_FALSE(Loop().abandoned);
      EXPECT_EQ(Table().menu_name[2].Text(), "Word Starx") << "the field left before Alt-P is stored";
      EXPECT_EQ(Table().mode[2].Text(), "R") << "Alt-P ends the form as Esc, the current field not stored";
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

TEST(ProgramInfo, PasswordPromptsStandWhereTheyShould) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    Table().entry_password[2] = "Key";
    Table().password_flag[2] = "Y";
    Push_Codes({kAltP});
    // These answers settle the first two prompts only, so the third is waiting when the keys run
    // out and all three can be read.
    m.Keys("Key\rNew\r");
    EXPECT_THROW(Edit_Entry(), headless::Out_Of_Keys);
    EXPECT_EQ(Cut(13, 52, 18), "Enter Old Password");
    EXPECT_EQ(Cut(16, 52, 18), "Enter New Password");
    EXPECT_EQ(Cut(19, 52, 21), "Re-Enter New Password");
    EXPECT_EQ(Cut(20, 52, 8), std::string(8, '\xFA'));
  });
}

}  // namespace
