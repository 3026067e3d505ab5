// The function-key hook of the main menu: sees every key before the menu
// does, runs the set-up and utility screens and steers the menu through the
// key and choice it leaves behind.
#pragma once
#include <cstdint>

#include "toolkit/toolkit.h"

void Function_Key_Hook(Byte& key, std::int16_t& choice, std::int16_t& code);
