// tolvane: TOLVANE as a command of the host. Lays out the user's TOLVANE
// folder from the installed distribution disk, reads the settings file, and
// starts the menu through COMMAND and GO.BAT over a drive map for a desktop;
// turns menus and colour schemes into text and back with MENUTEXT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drives.h"
#include "escape.h"
#include "folders.h"
#include "layout.h"
#include "settings.h"
#include "start.h"

namespace {

namespace fs = std::filesystem;

// The defaults told here are set elsewhere: the file names in Menu_Text, the paths in folders.cpp,
// the setting names in settings.cpp and the drives in drives.cpp. A change there has to be
// repeated in this text.
constexpr const char* kHelp =
    "Usage: tolvane [MENU.DAT]\n"
    "  or:  tolvane export [--with-passwords] [FILE.DAT]\n"
    "  or:  tolvane import TEXT [FILE.DAT]\n"
    "  or:  tolvane export-colours [FILE.DAT]\n"
    "  or:  tolvane import-colours TEXT [FILE.DAT]\n"
    "  or:  tolvane -h | --help | -V | --version\n"
    "Start the TOLVANE program menu, or show or set a menu or colour scheme as text.\n"
    "\n"
    "With no arguments, start the menu through GO.BAT in the TOLVANE folder,\n"
    "laid out on first use; with MENU.DAT, show that menu file of the folder.\n"
    "\n"
    "  export          print the menu FILE.DAT (default KERLOM.DAT) as text\n"
    "  import          replace FILE.DAT with the menu that the file TEXT describes;\n"
    "                    a text without passwords keeps those of FILE.DAT\n"
    "  export-colours  print the colour scheme FILE.DAT (default MENUCOLS.DAT)\n"
    "  import-colours  replace FILE.DAT with the colour scheme in the file TEXT\n"
    "      --with-passwords  include the passwords in the exported text\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "A FILE.DAT without '/' is a file of the TOLVANE folder,\n"
    "$XDG_DATA_HOME/tolvane (default ~/.local/share/tolvane).\n"
    "A MENU.DAT is a file name ending in .DAT.\n"
    "Settings: $XDG_CONFIG_HOME/tolvane/tolvane.conf (default\n"
    "~/.config/tolvane/tolvane.conf), lines NAME=value for DOSDRIVES, DOSVER,\n"
    "DOSEMS, DOSVIDEO, DOSCLOCK, DOSLOCKS, DOSRUNNER and DOSGRAPHICS; the environment\n"
    "wins.\n"
    "A DOSDRIVES changes the drives it names; the others keep their default\n"
    "(C: the TOLVANE folder, D: /usr/bin, H: the home folder, Z: COMMAND's drive).\n"
    "\n"
    "Exit status: 0 if OK, 1 on a failure, 2 for a wrong command line or settings\n"
    "file; the menu's own exit status otherwise.\n"
    "\n"
    "Full documentation: man tolvane\n";

// Returns the exit code, so that a caller can report and leave in one statement; 2 keeps a wrong
// command line apart from the 1 of Failure.
int Usage_Error(const std::string& what) {
  std::fprintf(stderr, "tolvane: %s (try 'tolvane --help')\n", what.c_str());
  return 2;
}

int Failure(const std::string& what) {
  std::fprintf(stderr, "tolvane: %s\n", what.c_str());
  return 1;
}

// A file named on the command line: without '/', one of the TOLVANE folder.
struct Named_File {
  // `folder` becomes drive C: for MENUTEXT and `name` is the file on that drive; `shown` is the
  // host path handed along beside them, so it stays what the user would recognize.
  std::string folder, name, shown;
  bool in_tolvane_folder;
};

Named_File Locate(const std::string& arg, const std::string& tolvane_folder) {
  if (arg.find('/') == std::string::npos)
    return {tolvane_folder, arg, tolvane_folder + "/" + arg, true};
  // Made absolute so that a parent folder exists to map: "./A.DAT" typed in /w splits into "/w/."
  // and "A.DAT". Drive_Folder later resolves the dots and links of the folder part.
  const fs::path p = fs::absolute(arg);
  return {p.parent_path().string(), p.filename().string(), arg, false};
}

// Whether the folder holds the menu file, found without regard to case as
// the machine finds names.
bool Menu_File_There(const std::string& folder, const std::string& name) {
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and gives an empty loop, so a missing TOLVANE folder
  // reads as "not there" rather than throwing. Where two names differ only in case, the first one
  // met decides, and a directory of that name does not count.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string have = e.path().filename().string();
    if (have.size() == name.size() &&
        std::equal(have.begin(), have.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        }))
      return e.is_regular_file(ec);
  }
  return false;
}

// The name a file of the TOLVANE folder has on the distribution disk, from
// which the first start lays it out; empty for a file the disk has not.
std::string Shipped_Name(const std::string& name) {
  // Compared in upper case to match the search in Menu_File_There: "tools.dat" gives "TOOLS.DAT",
  // and "kerlom.dat" gives "DEFAULT.DAT", the one file that Lay_Out renames as it copies. A data
  // file added to Lay_Out's list needs its name here too, or an export before the first start will
  // not find it.
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "KERLOM.DAT") return "DEFAULT.DAT";
  if (upper == "MENUCOLS.DAT" || upper == "TOOLS.DAT") return upper;
  return "";
}

// Whether a host file can be read as a text: there, a regular file (never
// waited on, as a FIFO would be), and open for reading.
bool Readable_File(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  // The message is built before close, which could change errno.
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = cli::Escaped(path, false) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  // Opening a directory for reading succeeds, so the open alone does not prove that there is a
  // text to read.
  if (!S_ISREG(st.st_mode)) {
    error = cli::Escaped(path, false) + ": not a regular file";
    return false;
  }
  return true;
}

int Menu_Text(const std::string& command, const std::vector<std::string>& operands, bool with_passwords) {
  const bool colours = command == "export-colours" || command == "import-colours";
  const bool import = command == "import" || command == "import-colours";
  // The most operands the command takes; FILE.DAT is the last of them. An import with one operand
  // has only its text, so the default file is used, while an export with one operand has named its
  // file.
  const std::size_t most = import ? 2 : 1;
  if (import && operands.empty()) return Usage_Error(command + ": the text file is missing");
  if (operands.size() > most) return Usage_Error(command + ": too many arguments");
  if (with_passwords && command != "export") return Usage_Error("--with-passwords goes with export only");

  std::string error;
  const std::string tree = cli::Installed_Tree(error);
  if (tree.empty()) return Failure(error);
  const std::string folder = cli::Data_Folder();
  const std::string default_name = colours ? "MENUCOLS.DAT" : "KERLOM.DAT";
  Named_File file = Locate(operands.size() == most ? operands.back() : default_name, folder);
  // The text is a host file: a fault in reading it is told in the host's words.
  if (import && !Readable_File(operands[0], error)) return Failure(error);
  // An export only reads: from a folder not laid out yet (a new account) it
  // shows what the first start would lay out, the disk's own file.
  if (!import && file.in_tolvane_folder && !Menu_File_There(folder, file.name)) {
    // Only `folder` and `name` move to the disk's file; `shown` keeps the path in the TOLVANE
    // folder. So on a new account, an export of KERLOM.DAT reads DEFAULT.DAT but is still shown
    // under the user's own path.
    const std::string shipped = Shipped_Name(file.name);
    if (shipped.empty() || !Menu_File_There(tree + "/disk", shipped))
      return Failure("no menu file " + file.name + " in " + folder);
    file.folder = tree + "/disk";
    file.name = shipped;
  } else if (file.in_tolvane_folder && import && !cli::Lay_Out(folder, tree + "/disk", error)) {
    // An import into the TOLVANE folder lays it out first, since Drive_Folder below fails on a
    // folder that does not exist. A file given with '/' skips this, so its folder must be there
    // already.
    return Failure(error);
  }

  std::string c_drive;
  if (!cli::Drive_Folder(file.folder, c_drive, error)) return Failure(error);
  // C: is writable for an import alone, which has to replace the file; an export gets it
  // read-only, and so cannot alter the menu or the installed disk.
  std::string drives = "C=" + c_drive + (import ? "" : ":ro");
  std::vector<std::string> args{command};
  if (import) {
    // The text may lie in another folder than FILE.DAT, so it gets a read-only drive T: of its
    // own. Its folder is therefore bound by Drive_Folder's rule too: a path with ',' or ':' is
    // refused.
    const fs::path text = fs::absolute(operands[0]);
    std::string t_drive;
    if (!cli::Drive_Folder(text.parent_path().string(), t_drive, error)) return Failure(error);
    drives += ",T=" + t_drive + ":ro";
    args.insert(args.end(), {"T:" + text.filename().string(), operands[0]});
  }
  // Each file goes as a pair, its DOS name and then its host name. An import thus passes the
  // command, the text's pair and the menu's pair, in that order; an export passes the command and
  // one pair.
  args.insert(args.end(), {file.name, file.shown});
  if (with_passwords) args.push_back("--with-passwords");

  std::string output;
  const int code = cli::Run_Menu_Text(tree, drives, c_drive, args, output);
  if (code != 0) {
    // On failure the output is a message, not a menu. It goes to standard error with its control
    // and non-ASCII bytes escaped, so a redirected export does not receive it as text.
    const std::string message = cli::Escaped(cli::Message_Bytes(output), true);
    std::fprintf(stderr, "tolvane: %s%s", message.c_str(), message.empty() || message.back() != '\n' ? "\n" : "");
    return 1;
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : Failure("cannot write the text");
}

bool Is_Menu_Text_Command(const std::string& word) {
  return word == "export" || word == "import" || word == "export-colours" || word == "import-colours";
}

// The ending tells a menu file from a mistyped command: "tools.dat" passes, while "exprot" is
// reported as an unknown command.
bool Ends_In_Dat(const std::string& word) {
  if (word.size() < 4) return false;
  std::string tail = word.substr(word.size() - 4);
  for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".DAT";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  bool with_passwords = false, options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" and an empty argument count as operands, and after "--" so does everything else,
    // which lets a file name begin with '-'.
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      operands.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--version" || a == "-V") {
      std::printf("tolvane (TOLVANE) %s\n", TOLVANE_VERSION);
      return 0;
    } else if (a == "--with-passwords") {
      with_passwords = true;
    } else {
      return Usage_Error("unknown option '" + a + "'");
    }
  }

  const std::string command = operands.empty() ? "" : operands[0];
  // Leaves before the settings file is applied, so a bad line in it stops the menu but not an
  // export or import.
  if (Is_Menu_Text_Command(command))
    return Menu_Text(command, std::vector<std::string>(operands.begin() + 1, operands.end()), with_passwords);
  if (with_passwords) return Usage_Error("--with-passwords goes with export only");
  if (!command.empty() && !Ends_In_Dat(command)) return Usage_Error("unknown command '" + command + "'");
  if (operands.size() > 1) return Usage_Error("too many arguments");
  // Menu_File_There compares bare file names, so a path could not match any entry.
  if (command.find('/') != std::string::npos)
    return Usage_Error("MENU.DAT names a menu file of the TOLVANE folder, without '/'");

  std::string error;
  // Must come before DOSDRIVES is read below: the settings reach the rest of the program as
  // environment variables, and ones already set are left alone, which is how the environment wins.
  if (!cli::Apply_Settings(cli::Settings_File(), error)) {
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    return 2;
  }
  const std::string tree = cli::Installed_Tree(error);
  if (tree.empty()) return Failure(error);
  const std::string folder = cli::Data_Folder();
  if (!cli::Lay_Out(folder, tree + "/disk", error)) return Failure(error);
  // Checked after Lay_Out, so that a shipped menu such as TOOLS.DAT can be named on the very first
  // start.
  if (!command.empty() && !Menu_File_There(folder, command))
    return Failure("no menu file " + command + " in " + folder);
  std::string drives;
  const char* given = std::getenv("DOSDRIVES");
  // An unset DOSDRIVES becomes an empty map, which names no drive and leaves the whole desktop map
  // in force. A map that fails its checks ends with 2, like a bad settings file.
  if (!cli::Merge_Drives(given ? given : "", folder, tree, drives, error)) {
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    return 2;
  }
  // Whatever Start_Menu returns is printed as a reason and ends with 1, so coming back from it at
  // all counts as a failure to start.
  return Failure(cli::Start_Menu(folder, tree, drives, command));
}
