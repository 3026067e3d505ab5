// Where the tolvane command finds things: the user's TOLVANE folder and
// settings file (XDG base directories) and the installed files beside the
// command itself (BIN/../lib/tolvane), so an installation can be moved.
#pragma once
#include <string>

namespace cli {

std::string Home();                 // $HOME, else the password database's
std::string Data_Folder();          // $XDG_DATA_HOME/tolvane, default ~/.local/share/tolvane
std::string Settings_File();        // $XDG_CONFIG_HOME/tolvane/tolvane.conf, default ~/.config/...
// The installed tree: disk/ (the distribution disk), z/ (COMMAND's drive)
// and MENUTEXT.EXE. Empty with a reason in `error` when it is not there.
std::string Installed_Tree(std::string& error);

}  // namespace cli
