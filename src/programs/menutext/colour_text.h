// A colour scheme file (MENUCOLS.DAT) as readable text and back: one
// "key = colour" line for each of the 23 colours, by name (black, blue ...
// white) or by number, and "box_style = NAME" with the name under which the
// colour set-up offers the style. A colour left out is 0, a box style left
// out is 5, as TOLVANE starts.
#pragma once
#include <string_view>

// Prints the scheme that the file `name` holds (its last record). Gives the
// exit code: 0, or 1 with one message line.
int Export_Colours(std::string_view name, std::string_view shown);

// Reads the text and puts a one-record scheme file in the place of `name` in
// one step; an invalid text is refused with its line number and nothing is
// written. Gives the exit code: 0, or 1 with one message line.
int Import_Colours(std::string_view text_name, std::string_view text_shown, std::string_view name,
                   std::string_view shown);
