/*
 * Show_Directory returns at once, with nothing drawn or changed.
 */
#include "editors/show_directory.h"

void Show_Directory() {}
