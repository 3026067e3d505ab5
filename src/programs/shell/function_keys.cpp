#include "programs/shell/function_keys.h"

#include "programs/colours/colour_setup.h"
#include "programs/colours/colours.h"
#include "programs/editors/help.h"
#include "programs/editors/show_directory.h"
#include "programs/editors/titles.h"
#include "programs/launch/dos_shell.h"
#include "programs/shell/entry_maintenance.h"
#include "programs/shell/main_loop.h"
#include "programs/shell/main_screen.h"
#include "programs/menu/menu_file.h"
#include "programs/menu/passwords.h"

namespace {

// The DOS password, when in force, is asked over the main screen redrawn
// without the menu box.
bool Dos_Password_Accepted() {
  if (!Flag_On(Table().dos_password_flag)) return true;
  Draw_Main_Screen();
  Ask_Password(Table().dos_password);
  return Loop().password_accepted;
}

// F2: the highlighted entry's password (in a window of its own), then the
// entry's maintenance.
void Edit_Highlighted(Byte& key, std::int16_t& choice) {
  Loop().password_accepted = true;
  const bool valid = choice >= 1 && choice <= kEntries;
  const bool ask = valid && Flag_On(Table().password_flag[choice - 1]);
  if (ask) {
    Open_Window(14, 5, 65, 21, 0, 7, 1);
    Ask_Password(Table().entry_password[choice - 1]);
  }
  if (Loop().password_accepted) {
    if (valid) Maintain_Entry(choice);
    key = kEnter;
  } else {
    key = 0;
  }
  choice = 0;
  if (ask) Close_Window();
}

}  // namespace

// Each test sees the key as the tests before it left it; every branch that
// ends the menu leaves 13 or 0, which no later test matches.
void Function_Key_Hook(Byte& key, std::int16_t& choice, std::int16_t&) {
  if (key == kF1) Show_Help();
  if (key == kF2) Edit_Highlighted(key, choice);
  if (key == kF3) Show_Directory();
  if (key == kF4) {
    if (Dos_Password_Accepted()) {
      Dos_Shell();
      key = 0;
    } else {
      key = kEnter;
    }
    choice = 0;
  }
  if (key == kF5) {
    Set_Up_Colours();
    Apply_Colours();
    choice = 0;
    key = kEnter;
  }
  if (key == kF6) {
    Edit_Titles();
    Save_Menu();
    choice = 0;
    key = kEnter;
  }
  if (key == kF7) {
    if (Dos_Password_Accepted()) Single_Command();
    choice = 0;
    key = kEnter;
  }
  if (key == kAltE) {
    Change_Password(Table().exit_password, Table().exit_password_flag, Flag_Clear::Zero_Byte);
    Save_Menu();
    choice = 0;
    key = kEnter;
  }
  if (key == kAltD) {
    Change_Password(Table().dos_password, Table().dos_password_flag, Flag_Clear::Zero_Byte);
    Save_Menu();
    choice = 0;
    key = kEnter;
  }
}
