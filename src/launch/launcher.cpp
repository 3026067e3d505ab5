/*
 * Gives fixed answers without running anything; Run_Swapped returns -5 for every command.
 */
#include "launch/launcher.h"

std::int16_t Run_Swapped(std::string_view, bool, Notifier, std::string_view) { return -5; }
int Swap_And_Run(std::string_view, std::string_view) { return 1; }
void Set_Swap_Messages(bool) {}
bool Swap_Messages_On() { return true; }
