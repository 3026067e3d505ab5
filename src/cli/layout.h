// The user's TOLVANE folder, laid out from the distribution disk as INSTALL
// lays out a new directory: TOLVANE.EXE, GO.BAT, MENUCOLS.DAT, and
// DEFAULT.DAT as KERLOM.DAT.
#pragma once
#include <string>

namespace cli {

// Creates the folder when missing and copies what is missing into it; the
// menus, the colours and GO.BAT already there are the user's and stay.
// TOLVANE.EXE is copied again when it differs from the installed one, so an
// update of the installation reaches the folder. False with a reason.
bool Lay_Out(const std::string& folder, const std::string& disk, std::string& error);

}  // namespace cli
