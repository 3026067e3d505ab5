// The main loop's state: the current menu file, the choice and what the
// pass decided. The loop (shell) sets it; the launcher, the editors and the
// password prompt read and mark it.
#pragma once
#include <cstdint>

#include "machine/str.h"

// What runs for the chosen entry: its program path and commands.
struct Launch_Strings {
  Str<255> program_path, command2, command3, parameters;
};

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
