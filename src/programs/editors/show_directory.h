// The directory screen (F3 on the main menu and on the program information
// screen) over the main loop's file mask.
#pragma once

void Show_Directory();
