// The drive map the menu runs over: the map for a desktop, with what the
// user's own DOSDRIVES (environment or settings file) names put in place of
// the same letters.
#pragma once
#include <string>

namespace machine {
struct Settings;
}

namespace cli {

// Whether each fixed drive of a parsed map has its folder, which the machine
// requires when it starts (a floppy drive or a not-ready one may lack it).
// False with one line in `error` naming the drive, so that tolvane says it
// with its own name before starting anything.
bool Drive_Folders_There(const machine::Settings& config, std::string& error);

// A folder as a drive map names it: its real path, which must hold none of
// the map's separators. False with a reason.
bool Drive_Folder(const std::string& folder, std::string& out, std::string& error);

// The drive map for a desktop: C: the TOLVANE folder, D: /usr/bin (where the
// shipped menu's programs are), H: the user's home, Z: COMMAND's drive.
// False with a reason when a folder cannot be named in a drive map.
bool Desktop_Drives(const std::string& folder, const std::string& tree, std::string& drives, std::string& error);

// The desktop map with each drive that `given` maps taken from `given`
// instead; the letters it does not name keep their default. False with one
// line in `error` when the result is no valid map, or when it leaves the
// menu without what it needs: a drive that holds the TOLVANE folder, and a
// Z: with COMMAND.COM while COMSPEC names none of its own.
bool Merge_Drives(const std::string& given, const std::string& folder, const std::string& tree,
                  std::string& drives, std::string& error);

}  // namespace cli
