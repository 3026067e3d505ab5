// Start-up, the main loop with its sub-menus, and the end of TOLVANE.
#pragma once
#include <string>
#include <vector>

#include "programs/menu/loop_state.h"


// The choice numbers the loop acts on.
constexpr bool In_Selectable_Set(int choice) { return choice >= 1 && choice <= 24; }

// The whole program: start-up, the passes of the main loop, the ending.
void Tolvane_Main(const std::vector<std::string>& args);

// The idle hook's call: removes the half-done saves a killed run left once
// the user is idle with the menu on the screen.
void Remove_Stale_Saves_When_Idle();
