// Boots the whole machine (memory, vectors, BIOS data area, DOS, EMS, video,
// keyboard, mouse, clock) from a configuration, in a real terminal or over
// a screen host of the caller's (tests), and shuts it down.
#pragma once
#include "machine/settings.h"

// The host's screen interface: Boot takes one of the caller's, and only the
// machine's own files (and its callers that make one) need its definition.
namespace host {
class Screen_Host;
}

namespace machine {

// Terminal: the screen is presented and keys are read in the real terminal.
// Headless: over the screen host given to Boot (tests), or none: the screen
// stays in memory and a wait for a key gets Esc; the clock stands still.
// Stream: a program that shares the terminal as a plain stream (COMMAND):
// console output goes to standard output as text, nothing is drawn; it reads
// keys through the screen host given to Boot (one that draws nothing), and
// with none a wait for a key gets Esc.
enum class Presentation { Terminal, Headless, Stream };

void Boot(const Settings& settings, Presentation how, host::Screen_Host* screen = nullptr);
Presentation How();

// Shuts the machine down: closes handles, gives the terminal back.
void Shut_Down();

}  // namespace machine
