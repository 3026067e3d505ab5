// Starting the machine's programs for the tolvane command: the menu through
// COMMAND and GO.BAT (or TOLVANE.EXE on one menu file), and MENUTEXT for the
// menus as text.
#pragma once
#include <string>
#include <vector>

namespace cli {

// Replaces this process with the menu in the folder: COMMAND.COM GO.BAT, or
// the installed TOLVANE.EXE MENU when a menu file is named, over the drive
// map `drives`.
// Returns only when the start fails, with the reason.
std::string Start_Menu(const std::string& folder, const std::string& tree, const std::string& drives,
                       const std::string& menu);

// Runs MENUTEXT with the given drive map and arguments in the host folder
// `cwd`, none of the user's DOS* settings, and gives its exit code and what
// it wrote (the text in UTF-8, or a message).
int Run_Menu_Text(const std::string& tree, const std::string& drives, const std::string& cwd,
                  const std::vector<std::string>& args, std::string& output);

// A message of a program of the machine as it wrote it: its console shows
// each byte as a code page 437 glyph, and the bytes were the host's.
std::string Message_Bytes(const std::string& console_text);

}  // namespace cli
