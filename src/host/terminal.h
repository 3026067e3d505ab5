// The real terminal as the machine's screen host: raw mode and the alternate
// screen, kept as found and put back on every way out; the presenter's
// frames; key and mouse input; the hand-over of the screen to a child.
#pragma once
#include <string>
#include <string_view>

#include "host/screen_host.h"

namespace host {

// The terminal on standard output is known to show no colours: its terminfo
// entry has fewer than 8 (or none at all).
bool Terminal_Without_Colours();

// Takes the terminal and gives it as a screen host, or nullptr with a clear
// message when standard input or output is no terminal, or one that cannot
// move its cursor; `exit_code` then gets what the program ends with (2 for
// the terminal that cannot move its cursor, as a usage error; else 1).
Screen_Host* Terminal_Open(std::string& error, int* exit_code = nullptr);
void Terminal_Close();   // back as it was found: modes, cursor, colours

// Console text of a program in the stream presentation, on standard output:
// CR, LF, BS, BEL and TAB as they are, every other byte as its CP437 glyph.
void Stream_Write(std::string_view text);

// A signal that ends the program (any whose default ends a process) has arrived.
int Pending_Signal();

}  // namespace host
