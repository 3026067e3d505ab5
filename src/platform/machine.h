// Boots the whole machine (memory, vectors, BIOS data area, DOS, EMS, video,
// keyboard, mouse, clock) from a configuration, in a real terminal or
// headless for tests.
#pragma once
#include "host/config.h"

namespace machine {

enum class Presentation { Terminal, Headless };

void Boot(const host::Config& config, Presentation how);
const host::Config& Config();
Presentation How();

// Shuts the machine down: closes handles, gives the terminal back.
void Shut_Down();

}  // namespace machine
