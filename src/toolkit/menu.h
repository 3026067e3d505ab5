// The pop-up menu: a boxed list of up to thirty items with up to two title
// lines, a highlight moved by keys or the mouse, and a hook that sees every
// key before the menu acts on it.
#pragma once
#include <cstdint>

#include "machine/str.h"
#include "toolkit/toolkit.h"

using Menu_Hook = void (*)(Byte& key, std::int16_t& item, std::int16_t& code);

struct Menu_Record {
  Str<50> title1;
  Str<50> title2;
  Str<50> items[30];
  std::int16_t item_count;
  Byte columns;
  Byte labels;          // 0 none, 1 digits, 2 letters, 3 function keys, 4 hot letters
  Byte left;            // 0 centres the menu across
  Byte top;             // 0 centres the menu down
  Byte box_style;       // 0-9
  Byte highlight_fg;
  Byte highlight_bg;
  Byte normal_fg;
  Byte normal_bg;
  Byte frame_fg;
  Byte margin;
  bool esc_allowed;
  Menu_Hook hook;
};

void Menu_Defaults(Menu_Record& menu);

// Shows the menu with the highlight on `item` and runs it until it ends;
// `item` gives the highlighted item, `code` 0 chosen, 1 Esc, or what the hook
// left there. The record itself is not changed.
void Run_Menu(const Menu_Record& menu, bool in_window, std::int16_t& item, std::int16_t& code);
