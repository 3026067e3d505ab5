#include "toolkit/line_input.h"

bool Ask_Line(Byte, Byte, Byte, std::string_view, Byte, std::string&) { return false; }
bool Ask_Secret(Byte, Byte, Byte, std::string_view, Byte, std::string&) { return false; }
bool Ask_Letters(Byte, Byte, Byte, std::string_view, Byte, std::string&) { return false; }
