// What the machine's console and sound tell the terminal beside video memory.
#pragma once
#include <string_view>

namespace host {

// Between Take_Back and the next full draw the terminal stays in its normal
// mode, and console text goes through to it as plain text under the child's
// output. Console_Through_Begin says whether that still holds (it ends as
// soon as video memory was changed by anything but the console);
// Console_Through_End sends the text and notes the screen as it now is.
bool Console_Through_Begin();
void Console_Through_End(std::string_view cp437_text);

// Rings the terminal's bell (a beep of the machine).
void Ring_Bell();

}  // namespace host
