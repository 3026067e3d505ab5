// TOLVANE on the host: the machine in the terminal, the menu program on it.
#include "machine/machine.h"
#include "programs/shell/main_loop.h"

int main(int argc, char** argv) { return machine::Run_In_Terminal("TOLVANE", Tolvane_Main, argc, argv); }
