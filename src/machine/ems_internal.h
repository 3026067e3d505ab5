// The expanded memory manager's part in a machine boot.
#pragma once
#include "machine/settings.h"

namespace ems::internal {
void Boot(const machine::Settings& c);
}
