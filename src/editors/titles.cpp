#include "editors/titles.h"

// The menu title screen is not built yet; F6 changes nothing.
void Edit_Titles() {}
