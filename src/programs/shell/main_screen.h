// The main screen: the shaded background with the banner, the date and the
// DOS version, the boxed menu of the sixteen entries, and the status line
// (clock, CAPS, NUM) kept up to date while a key is awaited.
#pragma once

#include "toolkit/menu.h"

void Draw_Main_Screen();
// Fills the main menu record from the menu table and the colour scheme, with
// `hook` as the menu's function-key hook, and installs the status line as
// the toolkit's idle hook.
void Build_Main_Menu(Menu_Record& menu, Menu_Hook hook);
// Row 25: CAPS at column 65, NUM at 71, the clock at column 1.
void Show_Status_Line();
