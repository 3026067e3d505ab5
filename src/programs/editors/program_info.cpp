/*
 * Edits one entry of the menu table on a full-screen form of eight input fields. Edit_Entry draws
 * the screen, saves a copy of the entry and binds the fields straight to the table's strings, so
 * typing changes the table itself and no step at the end stores the result. While the form runs,
 * Form_Hook gets the keys and can restore the copy, clear the entry, change its password or show
 * help. The entry is looked up afresh from the loop state's choice in each step, so that choice
 * must stay the same from the copy to the end of the form.
 */
#include "programs/editors/program_info.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "programs/colours/colours.h"
#include "programs/editors/show_directory.h"
#include "machine/console.h"
#include "machine/runtime.h"
#include "programs/menu/loop_state.h"
#include "programs/menu/menu_fields.h"
#include "programs/menu/menu_file.h"
#include "programs/menu/passwords.h"
#include "toolkit/forms.h"
#include "toolkit/toolkit.h"

namespace {

rt::Module_State<Saved_Copy> S;

struct Label {
  int column, row;
  const char* text;
};

struct Field_Layout {
  Label label;
  int column, row;
  int positions;
  // Repeated once per position to build the format string handed to Text_Field.
  char format;
  // Numbers of the fields that the up and down moves lead to, counted from 1.
  int up, down;
  const char* message;
  const char* help[4];
};

// The place in this array fixes the field number: element 0 is field 1. The up and down links use
// these numbers and close a ring, field 1 going up to 8 and field 8 down to 1. A change of order
// must be matched in the links and in the cases of Bind.
constexpr Field_Layout kFields[8] = {
    {{6, 8, "Menu Name"}, 21, 8, 24, '*', 8, 2, "Enter name to be displayed on the menu",
     {"Enter the name that you want", "to appear on the main menu screen",
      "Use the arrow keys, BackSp and Del to edit", ""}},
    {{6, 10, "Mode"}, 27, 10, 1, '!', 1, 3, "R for RESIDENT mode, B for BATCH mode",
     {"Using BATCH mode will ensure that TOLVANE", "uses no memory. In RESIDENT mode TOLVANE",
      " will remain in memory", "but operation will be faster"}},
    {{51, 10, "Drive"}, 61, 10, 1, '!', 2, 4, "Enter drive name WITHOUT trailing colon e.g. C",
     {"Enter the drive that contains your program", "Do not enter a colon (:) after the drive letter",
      "Use the arrow keys, BackSp and Del to edit", ""}},
    {{6, 12, "Path"}, 21, 12, 40, '!', 3, 5, "Enter path name, no leading or trailing backslash e.g. ACCO\\TEMP",
     {"Enter the full path to the directory", "containing your program",
      "Do not enter a leading or trailing \\", "Use the arrow keys, BackSp and Del to edit"}},
    {{6, 14, "Filename or command 1"}, 29, 14, 12, '!', 4, 6,
     "Enter executable filename e.g. WS.EXE, or BATCH filename",
     {"Enter name of the program that you wish to run", "This must include the EXE, COM or BAT extension",
      "Use the arrow keys, BackSp and Del to edit", ""}},
    {{6, 16, "Filename or command 2"}, 29, 16, 12, '!', 5, 7,
     "Enter name of second command, leave blank if not needed",
     {"Enter the second command if required", "Enter the name of the second one in this field",
      "Use the arrow keys, BackSp and Del to edit", ""}},
    {{6, 18, "Filename or command 3"}, 29, 18, 12, '!', 6, 8,
     "Enter name of third command, leave blank if not needed",
     {"Enter the third command of required", "This can be a DOS command, or the name of a",
      "EXE, COM or BAT file", ""}},
    // Parameters are a command tail, passed on as typed (as DOS passes one):
    // host programs tell -p from -P.
    {{6, 20, "Parameters"}, 21, 20, 40, '*', 7, 1, "Enter any optional parameters",
     {"If your program requires any command line", "parameters, enter them in this field",
      "Leave at least one space between each parameter", "Use the arrow keys, BackSp and Del to edit"}},
};

// Index of the current entry in the table's fields, or -1 when the choice
// names no entry.
int Entry_Index() {
  // Choices count from 1, so choice 1 gives index 0 and choice 0 gives -1.
  const int k = Loop().choice;
  return (k >= 1 && k <= kEntries) ? k - 1 : -1;
}

// Ties a form field to the string of entry i that it edits; field 8, the parameters, takes the
// default case.
void Bind(int field, int i, const std::string& format) {
  Menu_Table& t = Table();
  switch (field) {
    case 1: Text_Field(field, t.menu_name[i], format); break;
    case 2: Text_Field(field, t.mode[i], format); break;
    case 3: Text_Field(field, t.drive[i], format); break;
    case 4: Text_Field(field, t.path[i], format); break;
    case 5: Text_Field(field, t.command1[i], format); break;
    case 6: Text_Field(field, t.command2[i], format); break;
    case 7: Text_Field(field, t.command3[i], format); break;
    default: Text_Field(field, t.parameters[i], format); break;
  }
}

// Esc abandons, F2 deletes, F1 helps, F3 shows the directory, Alt-P changes
// the entry password; each test sees the key as the ones before left it.
void Form_Hook(Byte& key, Byte& field, Byte&) {
  // This test must stay ahead of the F2 and Alt-P tests. Both turn their key into Esc, and a later
  // Esc test would then undo the deletion or the edits made so far.
  if (key == kEsc) {
    Restore_Copy();
    Loop().abandoned = true;
  }
  if (key == kF2) {
    const Byte answer = Flash_Line(20, 22, 0, 7, "Delete this menu item (Y/N)?");
    if (answer == 'Y' || answer == 'y') {
      Clear_Entry();
      Loop().abandoned = true;
    }
    // Set for either answer, so a refused deletion also leaves the form, with the edits kept and
    // the abandoned flag not set here.
    key = kEsc;
  }
  // The range check keeps field - 1 inside kFields.
  if (key == kF1 && field >= 1 && field <= 8) {
    const auto& help = kFields[field - 1].help;
    Show_Field_Help(help[0], help[1], help[2], help[3]);
  }
  if (key == kF3) Show_Directory();
  if (key == kAltP) {
    Change_Entry_Password();
    key = kEsc;
  }
}

}  // namespace

Saved_Copy& Copy() { return *S; }

// Refreshes only the current entry's row and the menu-wide fields; the other rows of the copy keep
// whatever they held before.
void Take_Copy() {
  Menu_Table& c = S->table;
  Menu_Table& t = Table();
  const int i = Entry_Index();
  if (i >= 0)
    for (const Entry_Field& f : Entry_Fields()) f.get(c, i).Copy_From(f.get(t, i));
  for (const Menu_Field& f : Menu_Fields()) f.get(c).Copy_From(f.get(t));
}

// Puts back the entry's row alone; the menu-wide fields in the copy are not written to the table.
void Restore_Copy() {
  Menu_Table& c = S->table;
  Menu_Table& t = Table();
  const int i = Entry_Index();
  if (i < 0) return;
  for (const Entry_Field& f : Entry_Fields()) f.get(t, i).Copy_From(f.get(c, i));
}

void Clear_Entry() {
  Menu_Table& t = Table();
  const int i = Entry_Index();
  if (i < 0) return;
  for (const Entry_Field& f : Entry_Fields()) {
    // Compared as a string_view so that the characters count, not the pointers.
    if (std::string_view(f.key) == "reserved") continue;
    const Field_Ref field = f.get(t, i);
    *field.len = 0;
    // A deleted entry's password leaves no characters behind in the file.
    if (f.password) std::fill(field.ch, field.ch + field.max, '\0');
  }
}

void Show_Field_Help(std::string_view line1, std::string_view line2, std::string_view line3,
                     std::string_view line4) {
  const Screen_Colours& c = Colours();
  Open_Window(16, 3, 65, 9, c.help_window.fg, c.help_window.bg, 1);
  Put_Between(16, 65, 3, 14, 0, " HELP ");
  const std::string_view lines[4] = {line1, line2, line3, line4};
  for (int n = 0; n < 4; ++n) Put_Between(16, 65, 5 + n, c.help_text.fg, c.help_text.bg, lines[n]);
  Put_Between(16, 65, 9, 14, 0, "Press any key to continue");
  // The key that closes the window is dropped here and does not reach the form.
  Next_Key();
  Close_Window();
}

// The same dialog as the exit and DOS passwords, so a removed or shortened
// entry password leaves none of its old characters in the menu file; the
// entry's flag is cleared to the empty string.
void Change_Entry_Password() {
  Menu_Table& t = Table();
  const int i = Entry_Index();
  if (i < 0) return;
  Change_Password(t.entry_password[i], t.password_flag[i], Flag_Clear::Empty);
}

void Edit_Entry() {
  const int i = Entry_Index();
  if (i < 0) {
    // No entry to edit: nothing changes and nothing is to be checked.
    Loop().abandoned = true;
    return;
  }
  const Screen_Colours& c = Colours();
  con::Clr_Scr();
  Frame_Clear(1, 1, 80, 24, c.info_window.fg, c.info_window.bg, 2);
  Set_Default_Colours(c.info_text.fg, c.info_text.bg);
  for (const Field_Layout& f : kFields) Put_Default(f.label.column, f.label.row, f.label.text);
  Put_Default(6, 3, "PROGRAM INFORMATION SCREEN");
  Put_Default(6, 24, "Press F10 to complete input");
  Put_Default(47, 24, "Arrow Keys to Change Fields");
  Put_Text(6, 5, 0, 7, "F1 Help, Esc Abandon changes, F2 Delete, F3 DOS Functions");
  // Must come before Edit_Fields: Esc writes this copy over the entry, and an older one would
  // replace its current contents.
  Take_Copy();

  Create_Tables(1);
  Activate_Table(1);
  // The hook relies on this to leave the form after F2 and Alt-P, which it reports as Esc.
  Esc_Ends_Input(true);
  Create_Fields(8);
  for (int n = 1; n <= 8; ++n) {
    const Field_Layout& f = kFields[n - 1];
    Add_Field(n, f.up, f.down, n, n, f.column, f.row);
    // One format character per position: the drive field gets a single '!', the path field forty
    // of them.
    Bind(n, i, std::string(static_cast<std::size_t>(f.positions), f.format));
    Add_Message(n, 0, 21, f.message);
  }
  Set_Field_Hook(Form_Hook);
  Edit_Fields(1);
  Dispose_fields();
  Free_Tables();
}
