// The colour set-up screens (F5 on the main menu): the list of colour
// categories, the colour chooser and the list of menu box styles. They use
// fixed colours, so they stay readable whatever the scheme holds.
#pragma once
#include "programs/colours/colours.h"

// The category list, until Esc; the scheme is saved after every choice.
void Set_Up_Colours();
// The grid of every foreground on every background, starting on the given
// pair; gives the pair under the cursor when Esc is pressed.
Colour_Pair Choose_Colours(Byte foreground, Byte background);
// The list of box styles; changes the scheme's box style.
void Choose_Box_Style();
