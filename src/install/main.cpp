// INSTALL on the host: the machine in the terminal, the installer on it.
#include "install/install.h"
#include "platform/machine.h"

int main(int argc, char** argv) { return machine::Run_In_Terminal("INSTALL", Install_Main, argc, argv); }
