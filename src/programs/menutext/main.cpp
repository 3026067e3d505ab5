// MENUTEXT on the host: a machine of its own from the environment it is
// given (the drives that hold its files), its console on standard output as
// plain text, as COMMAND's is.
#include "machine/machine.h"
#include "programs/menutext/menu_text_main.h"

int main(int argc, char** argv) { return machine::Run_Streamed(Menu_Text_Main, argc, argv); }
