// Entry, exit and DOS passwords: the check and the change dialog. Passwords
// are compared exactly and never shown; each typed character shows as
// character 15.
#pragma once
#include "machine/str.h"

// Asks for a password and sets the main loop's password accepted when the
// typed text equals `password`.
void Ask_Password(const Str<8>& password);

// How a flag is written when its password is removed: the exit and DOS flags
// as one byte 0x00, an entry's flag as the empty string.
enum class Flag_Clear { Zero_Byte, Empty };

// The change dialog: the old password first (when there is one), then the
// new one twice. An empty new password removes it.
void Change_Password(Str<8>& password, Str<1>& flag, Flag_Clear how);
