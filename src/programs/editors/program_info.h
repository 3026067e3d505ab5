// The program information screen: the form on which one entry of the menu
// table is edited (F2 on the main menu), with its field help, the delete,
// the entry password change and the copy that Esc puts back.
#pragma once
#include <string_view>

#include "machine/str.h"
#include "programs/menu/menu_file.h"

// The entry (and the menu's passwords and titles) as they were when the
// screen opened; the menu title screen uses the copy of the titles.
struct Saved_Copy {
  Menu_Table table;  // the current entry's fields, the passwords and the titles as they were
};
Saved_Copy& Copy();

// All of these work on the current entry, the main loop's choice (1 to 16).
void Take_Copy();
void Restore_Copy();         // the eleven entry fields only
void Clear_Entry();          // every field but the reserved one emptied

// Runs the screen. The entry in the menu table holds the result; the main
// loop's abandoned flag is set after Esc or a confirmed delete.
void Edit_Entry();
void Show_Field_Help(std::string_view line1, std::string_view line2, std::string_view line3,
                     std::string_view line4);
void Change_Entry_Password();
