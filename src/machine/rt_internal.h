// The run time's part in a machine boot.
#pragma once

namespace rt::internal {

// Sets the heap and the run-time state up for the program image that DOS
// has laid out at boot, so units can use their state before a program runs.
void Boot_Reset();

}  // namespace rt::internal
