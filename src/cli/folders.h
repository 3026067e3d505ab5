// Where the tolvane command finds things: the user's TOLVANE folder and
// settings file (XDG base directories) and the installed files beside the
// command itself (BIN/../lib/tolvane, BIN/../libexec/tolvane), so an
// installation can be moved.
#pragma once
#include <string>

namespace cli {

std::string Home();                 // $HOME, else the password database's
std::string Data_Folder();          // $XDG_DATA_HOME/tolvane, default ~/.local/share/tolvane
std::string Settings_File();        // $XDG_CONFIG_HOME/tolvane/tolvane.conf, default ~/.config/...
// The installed tree, BIN/../lib/tolvane: disk/ (the distribution disk) and
// z/ (COMMAND's drive), DOS drives that hold their programs beside their
// data. Empty with a reason in `error` when it, or MENUTEXT, is not there.
std::string Installed_Tree(std::string& error);
// MENUTEXT, a program of no drive: BIN/../libexec/tolvane/MENUTEXT.EXE.
std::string Menu_Text_Program(const std::string& tree);

}  // namespace cli
