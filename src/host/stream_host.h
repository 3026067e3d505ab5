// Keys for a program that shares the terminal as a plain stream (the command
// interpreter running a line or a batch file). Its console text goes out as
// plain text where the terminal's cursor is; this host draws nothing, and
// takes keys only while the program waits for one: the terminal is in raw
// mode for that wait alone, so a program it starts afterwards finds the
// terminal as it was. A Ctrl-C typed at the terminal between waits (the
// terminal turns it into SIGINT) is handed over as the Ctrl-C key.
#pragma once
#include "host/screen_host.h"

namespace host {

// Takes the signals that end a process by default, so that they end the
// program through its exit chain (host::Pending_Signal reports them), and
// gives the host, or nullptr when standard input is no terminal (such a
// program reads no keys: its waits end at once, as at the end of input).
Screen_Host* Stream_Keys_Open();
// Puts the signal handling back as it was found.
void Stream_Keys_Close();

}  // namespace host
