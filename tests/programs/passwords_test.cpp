// Passwords: the check, the change dialog and what reaches the menu file,
// and the three places the main loop asks for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless.h"
#include "support/machine_fixture.h"
#include "programs/shell/function_keys.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "programs/menu/passwords.h"

namespace {

constexpr std::uint16_t kAltEWord = 0x1200, kAltDWord = 0x2000, kEnterWord = 0x1C0D;

TEST(Passwords, AskComparesExactly) {
  struct Case {
    const char* stored;
    const char* typed;
    bool accepted;
  };
  const Case cases[] = {
      {"Secret", "Secret\r", true},
      {"Secret", "secret\r", false},
      {"secret", "SECRET\r", false},
      {"Secret", "Secre\r", false},
      {"Secret", "\x1b", false},
      {"", "\x1b", true},  // a hand-made file: flag "Y" with an empty password
      {"", "\r", true},
      {"abcdefgh", "abcdefgh\r", true},
      {"abcdefg", "abcdefgh\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
    Test_Machine m;
    m.Run_Body([&] {
      Loop().password_accepted = !c.accepted;
      m.Keys(c.typed);
      Ask_Password(Str<8>(c.stored));
      EXPECT_EQ(Loop().password_accepted, c.accepted);
    });
  }
}

// The typed characters never reach the screen; each shows as character 15.
TEST(Passwords, NeverShown) {
  Test_Machine m;
  m.Run_Body([&] {
    m.Keys("Sec");
    EXPECT_THROW(Ask_Password(Str<8>("Secret")), headless::Out_Of_Keys);
    EXPECT_EQ(headless::Screen_Row(10).substr(29, 19), "Enter Your Password");
    for (int col = 30; col <= 32; ++col) EXPECT_EQ(headless::Char_At(col, 11), 15);
    for (int col = 33; col <= 37; ++col) EXPECT_EQ(headless::Char_At(col, 11), 250);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(headless::Screen_Row(row).find("Sec"), std::string::npos);
  });
}

// Bytes 2912 to 2933 of the saved menu file: exit password, DOS password,
// their flags.
std::string Password_Bytes(const Test_Machine& m) { return m.Read_File("KERLOM.DAT").substr(2912, 22); }

std::string Field(const std::string& text, std::size_t width) {
  std::string f(1, char(text.size()));
  f += text;
  f.resize(width + 1, '\0');
  return f;
}

// Runs the hook for `key` on KERLOM.DAT with the typed keys; the menu file is
// loaded first when it exists.
void Run_Key(Test_Machine& m, std::uint16_t word, const std::string& typed) {
  m.Run_Body([&] {
    Clear_Table();
    Loop().menu_file = "KERLOM.DAT";
    if (m.Exists("KERLOM.DAT")) Load_Menu("KERLOM.DAT");
    m.Keys(typed);
    Byte key = Byte(128 + (word >> 8));
    std::int16_t choice = 1, code = 0;
    Function_Key_Hook(key, choice, code);
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
}

TEST(Passwords, ExitPasswordSetChangedRemoved) {
  Test_Machine m;
  // None in force: no old password is asked.
  Run_Key(m, kAltEWord, "Ab1\rAb1\r");
  EXPECT_EQ(Password_Bytes(m), Field("Ab1", 8) + Field("", 8) + Field("Y", 1) + Field("", 1));
  // The file holds the password as its format does, so only its owner may read it.
  const auto perms = std::filesystem::status(m.Path("KERLOM.DAT")).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);

  // A wrong old password is asked again; Esc too.
  Run_Key(m, kAltEWord, "ab1\r\x1b" "Ab1\rNew\rNew\r");
  EXPECT_EQ(Password_Bytes(m).substr(0, 9), Field("New", 8));
  EXPECT_EQ(Password_Bytes(m).substr(18, 2), Field("Y", 1));

  // Two empty answers remove it: the flag is one byte 0x00, no old characters stay.
  Run_Key(m, kAltEWord, "New\r\r\r");
  EXPECT_EQ(Password_Bytes(m), Field("", 8) + Field("", 8) + std::string("\x01\x00", 2) + Field("", 1));
}

TEST(Passwords, DosPasswordSetAndRemoved) {
  Test_Machine m;
  Run_Key(m, kAltDWord, "12345678\r12345678\r");
  EXPECT_EQ(Password_Bytes(m), Field("", 8) + Field("12345678", 8) + Field("", 1) + Field("Y", 1));
  Run_Key(m, kAltDWord, "12345678\r\r\r");
  EXPECT_EQ(Password_Bytes(m), Field("", 8) + Field("", 8) + Field("", 1) + std::string("\x01\x00", 2));
}

// Different new passwords restart the dialog from the old password.
TEST(Passwords, MismatchRestartsFromOldPassword) {
  Test_Machine m;
  Run_Key(m, kAltEWord, "Old\rOld\r");
  Run_Key(m, kAltEWord, "Old\rone\rtwo\r" "Old\rthree\rthree\r");
  EXPECT_EQ(Password_Bytes(m).substr(0, 9), Field("three", 8));
}

TEST(Passwords, DialogPromptsAndFrames) {
  Test_Machine m;
  m.Run_Body([&] {
    Str<8> password = "x";
    Str<1> flag = "Y";
    m.Keys("x\rn\r");
    EXPECT_THROW(Change_Password(password, flag, Flag_Clear::Zero_Byte), headless::Out_Of_Keys);
    EXPECT_EQ(headless::Screen_Row(13).substr(51, 18), "Enter Old Password");
    EXPECT_EQ(headless::Screen_Row(16).substr(51, 18), "Enter New Password");
    EXPECT_EQ(headless::Screen_Row(19).substr(51, 21), "Re-Enter New Password");
    EXPECT_EQ(headless::Char_At(51, 19), 218);  // the single frame's corner
    EXPECT_EQ(headless::Char_At(73, 21), 217);
    EXPECT_EQ(headless::Char_At(52, 17), 15);
  });
}

TEST(Passwords, EntryFlagClearedAsEmptyString) {
  Test_Machine m;
  m.Run_Body([&] {
    Clear_Table();
    Table().entry_password[4] = "pw";
    Table().password_flag[4] = "Y";
    m.Keys("pw\r\r\r");
    Change_Password(Table().entry_password[4], Table().password_flag[4], Flag_Clear::Empty);
    EXPECT_EQ(Table().password_flag[4].len, 0);
    EXPECT_EQ(Table().entry_password[4].len, 0);
    EXPECT_EQ(Table().entry_password[4].ch[0], 0);
  });
}

// ---- The main loop asks where a password is in force ----------------------------

// A menu file with entries and passwords, as the program saves it.
std::string Menu_File(void (*fill)(Menu_Table&)) {
  Menu_Table t{};
  fill(t);
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

TEST(Passwords, ProtectedSubMenuEntry) {
  const std::string kerlom = Menu_File([](Menu_Table& t) {
    t.menu_name[0] = "Games";
    t.drive[0] = "C";
    t.path[0] = "\\";
    t.command1[0] = "TOLVANE.EXE";
    t.parameters[0] = "GAMES";
    t.mode[0] = "R";
    t.password_flag[0] = "Y";
    t.entry_password[0] = "Play";
  });
  struct Case {
    const char* typed;
    bool opened;
  };
  for (const Case& c : {Case{"AplaY\r\x1b", false}, Case{"APlay\r\x1b\x1b", true}}) {
    SCOPED_TRACE(c.typed);
    Test_Machine m;
    m.Write_File("KERLOM.DAT", kerlom);
    m.Write_File("MENUCOLS.DAT", "");
    m.Keys(c.typed);
    EXPECT_EQ(m.Run(Tolvane_Main), 0);
    EXPECT_EQ(m.Exists("GAMES.DAT"), c.opened);
    EXPECT_EQ(headless::Keys_Left(), 0u);
  }
}

TEST(Passwords, ExitPasswordOnTopMenuAndSubMenu) {
  // KERLOM.DAT guarded by "Out": a wrong answer keeps the program running.
  {
    Test_Machine m;
    m.Write_File("KERLOM.DAT", Menu_File([](Menu_Table& t) {
      t.exit_password = "Out";
      t.exit_password_flag = "Y";
    }));
    m.Write_File("MENUCOLS.DAT", "");
    m.Keys("\x1bout\r\x1bOut\r");
    EXPECT_EQ(m.Run(Tolvane_Main), 0);
    EXPECT_EQ(headless::Keys_Left(), 0u);
    EXPECT_TRUE(m.Exists("CHOICES.BAT"));
  }
  // A sub-menu with its own exit password: asked before going back.
  {
    Test_Machine m;
    m.Write_File("KERLOM.DAT", Menu_File([](Menu_Table& t) {
      t.drive[0] = "C";
      t.path[0] = "\\";
      t.command1[0] = "TOLVANE.EXE";
      t.parameters[0] = "SUB";
      t.mode[0] = "R";
    }));
    m.Write_File("SUB.DAT", Menu_File([](Menu_Table& t) {
      t.exit_password = "Back";
      t.exit_password_flag = "Y";
    }));
    m.Write_File("MENUCOLS.DAT", "");
    // Into SUB; Esc with a wrong answer stays (a second Esc asks again);
    // the right one goes back to KERLOM.DAT, whose Esc ends the program.
    m.Keys("A\x1b" "back\r\x1b" "Back\r\x1b");
    EXPECT_EQ(m.Run(Tolvane_Main), 0);
    EXPECT_EQ(headless::Keys_Left(), 0u);
  }
}

}  // namespace
