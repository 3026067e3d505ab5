// Start-up, the main loop with its sub-menus, and the end of TOLVANE.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/str.h"
#include "programs/shell/menu_file.h"

struct Loop_State {
  Str<13> menu_file;          // current menu file name; "KERLOM.DAT" at the top level
  std::int16_t choice;        // entry the main menu returned, 0 for none
  std::int16_t menu_result;   // 0 chosen, 1 Esc (or what the menu hook left)
  bool leave;                 // the loop ends after this pass
  bool batch;                 // a BATCH-mode entry wrote CHOICES.BAT
  bool abandoned;             // the entry form was abandoned or the entry deleted
  bool password_accepted;     // result of the last password prompt
  Launch_Strings launch;      // of the chosen entry
  Str<80> directory_mask;     // of the directory screen; "*.*" at every pass
  bool has_argument;          // a menu file was named on the command line
  Str<255> argument;          // that name
};

Loop_State& Loop();

// The choice numbers the loop acts on.
constexpr bool In_Selectable_Set(int choice) { return choice >= 1 && choice <= 24; }

// The whole program: start-up, the passes of the main loop, the ending.
void Tolvane_Main(const std::vector<std::string>& args);
