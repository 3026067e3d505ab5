// The headless machine's side that the BIOS parts call: the next step of the
// key script, taken when a program waits.
#pragma once
#include "host/terminal.h"

namespace headless {

// Takes the next event of the script; false when none is left.
bool Next_Event(Event& e);
void Reset();

}  // namespace headless
