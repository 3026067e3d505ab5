// The menu title screen (F6 on the main menu): edits the two title lines.
#pragma once

void Edit_Titles();
