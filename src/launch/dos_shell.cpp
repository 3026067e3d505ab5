#include "launch/dos_shell.h"

void Dos_Shell() {}
void Single_Command() {}
void Key_Wait_Notifier(Byte, std::uint16_t) {}
