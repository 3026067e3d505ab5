// MENUTEXT: menus and colour schemes as readable text, for the tolvane
// command. Its arguments name the files as DOS paths and, after each, the
// name that messages give it:
//   MENUTEXT export MENU SHOWN [--with-passwords]
//   MENUTEXT import TEXT TEXT-SHOWN MENU SHOWN
//   MENUTEXT export-colours COLOURS SHOWN
//   MENUTEXT import-colours TEXT TEXT-SHOWN COLOURS SHOWN
// The text goes to the console; so does a message, with exit code 1.
#pragma once
#include <string>
#include <vector>

void Menu_Text_Main(const std::vector<std::string>& args);
