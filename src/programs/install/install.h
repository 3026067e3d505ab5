// INSTALL: copies TOLVANE from the distribution disk into a directory of a
// hard disk. It asks for the source drive, the destination drive and the
// directory, shows the answers for confirmation, refuses the current drive
// as destination, creates the directory and copies TOLVANE.EXE, GO.BAT,
// MENUCOLS.DAT and DEFAULT.DAT (as KERLOM.DAT) with a progress line.
// Exit code 1 when the user leaves at the welcome window, 0 otherwise.
#pragma once
#include <string>
#include <vector>

// The program; it reads no command line.
void Install_Main(const std::vector<std::string>& args);
