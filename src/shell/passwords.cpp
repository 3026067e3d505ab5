/*
 * Both password functions have empty bodies and leave their arguments unchanged.
 */
#include "shell/passwords.h"

void Ask_Password(const Str<8>&) {}
void Change_Password(Str<8>&, Str<1>&, Flag_Clear) {}
