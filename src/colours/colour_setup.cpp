#include "colours/colour_setup.h"

// The colour set-up screens are not built yet; F5 changes nothing.
void Set_Up_Colours() {}
