// F2 on the main menu: the program information screen on one entry, the
// check that its program exists, the switch into a sub-menu the entry opens,
// and the save of the menu file.
#include "programs/shell/entry_maintenance.h"

#include "programs/colours/colours.h"
#include "programs/editors/program_info.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "toolkit/toolkit.h"

namespace {

void Invalid_Entry_Window() {
  const Screen_Colours& c = Colours();
  Open_Window(36, 3, 78, 11, c.help_window.fg, c.help_window.bg, 1);
  Put_Between(36, 78, 3, 14, 0, " ERROR ");
  Put_Between(37, 78, 5, c.help_text.fg, c.help_text.bg, "You have entered an invalid");
  Put_Between(37, 78, 6, c.help_text.fg, c.help_text.bg, "filename, path or drive");
  Put_Between(37, 78, 7, c.help_text.fg, c.help_text.bg, "Please correct it");
  Put_Between(37, 78, 10, 0, 7, "Press any key to continue");
  Next_Key();
  Close_Window();
}

}  // namespace

void Maintain_Entry(int k) {
  Loop_State& l = Loop();
  if (k < 1 || k > kEntries) {
    l.choice = 0;
    return;
  }
  l.choice = static_cast<std::int16_t>(k);
  const Screen_Colours& c = Colours();
  Open_Window(1, 1, 80, 24, c.info_window.fg, c.info_window.bg, 1);
  bool valid = false;
  do {
    Edit_Entry();
    Program_Path(l.choice, l.launch);
    if (Is_Sub_Menu(l.launch.program_path.View())) {
      Save_Menu();
      // The file name comes from the entry, so it is taken before the table
      // is cleared for the sub-menu.
      l.menu_file = Sub_Menu_File_Name(l.choice);
      Clear_Table();
      Ensure_Menu_File(l.menu_file.View());
      Load_Menu(l.menu_file.View());
    }
    valid = l.abandoned || File_Exists(l.launch.program_path.View());
    if (!valid) Invalid_Entry_Window();
    l.abandoned = false;
  } while (!valid);
  Save_Menu();
  Close_Window();
  l.choice = 0;
}
