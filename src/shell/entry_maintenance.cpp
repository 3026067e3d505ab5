#include "shell/entry_maintenance.h"

#include "shell/main_loop.h"

// The program information screen is not built yet: the entry stays as it
// is and the main menu ends with nothing chosen.
void Maintain_Entry(int) { Loop().choice = 0; }
