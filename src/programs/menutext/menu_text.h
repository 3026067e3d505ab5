// A menu file as readable text and back: a [menu] section with the titles,
// the passwords and their flags, then one [entry N] section for each entry
// that is not an empty slot, each field a "key = value" line with its value
// quoted. A field that is left out is empty. A text without any password
// (exported without them) keeps the passwords of the menu file that it
// replaces; a text with passwords gives them all.
#pragma once
#include <string_view>

// Prints the menu file `name` as text; passwords only when asked. `shown` is
// the name messages give the file. Gives the exit code: 0, or 1 with one
// message line.
int Export_Menu(std::string_view name, std::string_view shown, bool with_passwords);

// Reads the text `text_name` and puts the menu it describes in the place of
// the menu file `name` in one step. An invalid text is refused with its line
// number and nothing is written. Gives the exit code: 0, or 1 with one
// message line.
int Import_Menu(std::string_view text_name, std::string_view text_shown, std::string_view name,
                std::string_view shown);
