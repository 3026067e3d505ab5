// The help window of the main menu: the function keys and the credits.
#pragma once

void Show_Help();
