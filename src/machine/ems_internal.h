// The expanded memory manager's part in a machine boot.
#pragma once
#include "host/config.h"

namespace ems::internal {
void Boot(const host::Config& c);
}
