/*
 * Show_Help returns at once, drawing nothing and changing no state.
 */
#include "editors/help.h"

void Show_Help() {}
