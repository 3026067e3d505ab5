#include "programs/editors/titles.h"

#include <string>

#include "programs/colours/colours.h"
#include "programs/editors/program_info.h"
#include "machine/console.h"
#include "programs/menu/menu_file.h"
#include "toolkit/forms.h"
#include "toolkit/toolkit.h"

namespace {

// Esc puts both title lines back as they were when the screen opened and
// still ends the form; every other key goes to the form as it is.
void Titles_Hook(Byte& key, Byte&, Byte&) {
  if (key != kEsc) return;
  Table().title1 = Copy().table.title1;
  Table().title2 = Copy().table.title2;
}

}  // namespace

void Edit_Titles() {
  const Screen_Colours& c = Colours();
  con::Clr_Scr();
  Frame_Clear(1, 1, 80, 24, c.info_window.fg, c.info_window.bg, 2);
  Set_Default_Colours(c.info_text.fg, c.info_text.bg);
  Put_Default(6, 8, "Menu Title - First Line");
  Put_Default(6, 14, "Menu Title - Second Line");
  Put_Default(47, 24, "Arrow Keys to Change Fields");
  Put_Default(6, 24, "Press F10 to complete input");
  Put_Default(6, 3, "MENU TITLE SCREEN");
  Put_Text(6, 5, 0, 7, "Esc Abandon changes");
  Take_Copy();

  const std::string format(48, '*');
  Create_Tables(1);
  Activate_Table(1);
  Esc_Ends_Input(true);
  Create_Fields(2);
  Add_Field(1, 1, 2, 1, 1, 6, 10);
  Text_Field(1, Table().title1, format);
  Add_Message(1, 0, 21, "Enter the first line of the menu title");
  Add_Field(2, 1, 2, 2, 2, 6, 16);
  Text_Field(2, Table().title2, format);
  Add_Message(2, 0, 21, "Enter the title for the second line of the menu");
  Set_Field_Hook(Titles_Hook);
  Edit_Fields(1);
  Dispose_fields();
  Free_Tables();
}
