// Messages of the machine's own about a DOS program it ended (the graphics
// line, a processor fault, the end by Ctrl-Break) are for the user
// to read: the program of this machine that started this one (TOLVANE, for
// an entry COMMAND runs) is told, and waits for a key before it draws again.
#pragma once

namespace machine {

void Note_Own_Message();             // this machine wrote one
bool Last_Run_Left_Own_Message();    // the last program started as a host process wrote one

}  // namespace machine
