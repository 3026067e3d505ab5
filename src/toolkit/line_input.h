// Line input: one line of text asked in a small framed box with a prompt.
// A prompt starting with "^" goes on the top frame line, one starting with
// "_" on the bottom frame line (right-aligned), any other in front of the
// input. True when Enter stored the edited text; Esc leaves `text` as it was.
#pragma once
#include <string>
#include <string_view>

#include "toolkit/toolkit.h"

bool Ask_Line(Byte column, Byte row, Byte length, std::string_view prompt, Byte style, std::string& text);
bool Ask_Secret(Byte column, Byte row, Byte length, std::string_view prompt, Byte style, std::string& text);
bool Ask_Letters(Byte column, Byte row, Byte length, std::string_view prompt, Byte style, std::string& text);
