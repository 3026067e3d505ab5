// The user's TOLVANE folder, laid out from the distribution disk much as
// INSTALL lays out a new directory: TOLVANE.EXE (here a starter of the
// installed one), GO.BAT, MENUCOLS.DAT, DEFAULT.DAT as KERLOM.DAT, and the
// shipped sub-menu TOOLS.DAT; the disk's DOS set goes in its DOS folder.
#pragma once
#include <string>

namespace cli {

// Creates the folder when missing and copies what is missing into it; the
// menus, the colours, GO.BAT and the DOS files already there are the user's
// and stay. TOLVANE.EXE is written again whenever it is not the starter of
// this installation (a copy of an older version, a moved installation).
// False with a reason.
bool Lay_Out(const std::string& folder, const std::string& disk, std::string& error);

}  // namespace cli
