#include "shell/entry_maintenance.h"

void Maintain_Entry(int) {}
