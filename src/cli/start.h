// Starting the machine's programs for the tolvane command: the menu through
// COMMAND and GO.BAT (or TOLVANE.EXE on one menu file), and MENUTEXT for the
// menus as text.
#pragma once
#include <string>
#include <vector>

namespace cli {

// A folder as a drive map names it: its real path, which must hold none of
// the map's separators. False with a reason.
bool Drive_Folder(const std::string& folder, std::string& out, std::string& error);

// The drive map for a desktop: C: the TOLVANE folder, D: /usr/bin (where the
// shipped menu's programs are), H: the user's home, Z: COMMAND's drive.
// False with a reason when a folder cannot be named in a drive map.
bool Desktop_Drives(const std::string& folder, const std::string& tree, std::string& drives, std::string& error);

// Replaces this process with the menu in the folder: COMMAND.COM GO.BAT, or
// TOLVANE.EXE MENU when a menu file is named. DOSDRIVES from the environment
// (or the settings) is used as it stands, with Z: added when it has none.
// Returns only when the start fails, with the reason.
std::string Start_Menu(const std::string& folder, const std::string& tree, const std::string& menu);

// Runs MENUTEXT with the given drive map and arguments in the host folder
// `cwd`, none of the user's DOS* settings, and gives its exit code and what
// it wrote (the text in UTF-8, or a message).
int Run_Menu_Text(const std::string& tree, const std::string& drives, const std::string& cwd,
                  const std::vector<std::string>& args, std::string& output);

// A message of a program of the machine as it wrote it: its console shows
// each byte as a code page 437 glyph, and the bytes were the host's.
std::string Message_Bytes(const std::string& console_text);

}  // namespace cli
