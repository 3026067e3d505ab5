// INSTALL on the host: the machine in the terminal, the installer on it.
#include "programs/install/install.h"
#include "machine/machine.h"

int main(int argc, char** argv) { return machine::Run_In_Terminal("INSTALL", Install_Main, argc, argv); }
