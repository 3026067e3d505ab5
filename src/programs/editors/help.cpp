/*
 * Shows one fixed page of help in a framed window, waits for a key and closes the window again.
 * The text sits in two tables whose lines carry their own rows: key lines start at column 21,
 * credit lines are centred across the window.
 */
#include "programs/editors/help.h"

#include "programs/colours/colours.h"
#include "toolkit/toolkit.h"

namespace {

struct Help_Line {
  int row;
  const char* text;
};

// Rows count from the top of the screen, so they must stay between the frame edges at rows 5 and
// 19.
constexpr Help_Line kKeys[] = {
    {7, "F1 context sensitive help "},
    {8, "F2 add, delete or edit menu entries"},
    {9, "F3 DOS directory screen "},
    {10, "F4 run a DOS shell "},
    {11, "F5 setup Tolvane colours"},
    {12, "F6 add or edit menu titles"},
    {13, "F7 go to DOS for one command"},
};

constexpr Help_Line kCredits[] = {
    {15, "TOLVANE, the DOS program menu, rebuilt in C++20"},
    {16, "for Linux terminals, over a DOS and PC BIOS machine of its own"},
    {17, "Its screens, keys and menu files work as they always did"},
};

}  // namespace

void Show_Help() {
  const Screen_Colours& c = Colours();
  Open_Window(1, 5, 80, 19, c.help_window.fg, c.help_window.bg, 1);
  Put_Between(1, 80, 5, 14, 0, " H E L P ");
  for (const Help_Line& line : kKeys) Put_Text(21, line.row, c.help_text.fg, c.help_text.bg, line.text);
  for (const Help_Line& line : kCredits) Put_Between(1, 80, line.row, c.help_text.fg, c.help_text.bg, line.text);
  Put_Between(1, 80, 19, 0, 7, "Press Any Key to Exit");
  Next_Key();
  Close_Window();
}
