// Leaving the menu for DOS while TOLVANE stays loaded: an interactive shell
// (F4) and one command line (F7).
#pragma once
#include <cstdint>

#include "toolkit/toolkit.h"

void Dos_Shell();
void Single_Command();

// Notifier of the single command: after the run it asks for a key.
void Key_Wait_Notifier(Byte notification, std::uint16_t value);
