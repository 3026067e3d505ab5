// The colour set-up screens (F5 on the main menu).
#pragma once

void Set_Up_Colours();
