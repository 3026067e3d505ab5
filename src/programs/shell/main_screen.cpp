/*
 * Draws the shaded screen and its banner, fills the main menu record from the shared menu table
 * and colour scheme, and paints the status row. Build_Main_Menu also installs Show_Status_Line as
 * the toolkit's idle hook, so the row needs no call from the menu loop. Run_Menu copies the record
 * it is given, so the record must be complete before that call.
 */
#include "programs/shell/main_screen.h"

#include <string>

#include "programs/colours/colours.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "programs/shell/function_keys.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "toolkit/toolkit.h"

void Draw_Main_Screen() {
  const Screen_Colours& c = Colours();
  Fill_Area(1, 3, 80, 25, c.main_screen.fg, c.main_screen.bg, 176);
  Put_Centred(1, c.main_text.fg, c.main_text.bg, "Quenbys' TOLVANE  Version 2.4");
  Put_Text(1, 2, c.main_text.fg, c.main_text.bg, Date_Text());
  const dos::Version_Info v = dos::Version();
  Place_Cursor(65, 2);
  con::Write("DOS Version " + std::to_string(v.major) + "." + std::to_string(v.minor));
}

void Build_Main_Menu(Menu_Record& menu) {
  const Menu_Table& t = Table();
  const Screen_Colours& c = Colours();
  Menu_Defaults(menu);
  menu.title1 = t.title1;
  menu.title2 = t.title2;
  for (int k = 0; k < kEntries; ++k) menu.items[k] = t.menu_name[k];
  menu.item_count = kEntries;
  menu.columns = 2;
  // Run_Menu turns number labels into letters above ten items, so sixteen entries show A to P.
  menu.labels = 1;
  menu.left = 0;
  menu.top = 8;
  menu.box_style = Byte(Box_Style() & 0xFF);
  menu.highlight_fg = c.menu[0];
  menu.highlight_bg = c.menu[1];
  menu.normal_fg = c.menu[2];
  menu.normal_bg = c.menu[3];
  menu.frame_fg = c.menu[4];
  menu.margin = 3;
  menu.esc_allowed = true;
  menu.hook = Function_Key_Hook;
  Set_Idle_Hook(Show_Status_Line);
}

void Show_Status_Line() {
  Remove_Stale_Saves_When_Idle();
  // The blanks match the word's width, so switching the lock off wipes it.
  Put_Text(65, 25, 0, 7, Caps_Lock_On() ? "CAPS" : "    ");
  Put_Text(71, 25, 0, 7, Num_Lock_On() ? "NUM" : "   ");
  Clock_Settings& clock = Clock();
  clock.column = 1;
  clock.row = 25;
  clock.fg = 0;
  clock.bg = 7;
  Show_Clock();
}
