/*
 * Picks the export or import by the first argument and the exact number of arguments, and ends the
 * program with the exit code when that is not 0.
 */
#include "programs/menutext/menu_text_main.h"

#include "machine/runtime.h"
#include "programs/menutext/colour_text.h"
#include "programs/menutext/menu_text.h"
#include "programs/menutext/text_format.h"

void Menu_Text_Main(const std::vector<std::string>& args) {
  const std::size_t n = args.size();
  const std::string what = n ? args[0] : "";
  // Stays 2 only when no command matches; the commands themselves give 0 or 1.
  int code = 2;
  if (what == "export" && (n == 3 || (n == 4 && args[3] == "--with-passwords")))
    code = Export_Menu(args[1], args[2], n == 4);
  else if (what == "import" && n == 5)
    code = Import_Menu(args[1], args[2], args[3], args[4]);
  else if (what == "export-colours" && n == 3)
    code = Export_Colours(args[1], args[2]);
  else if (what == "import-colours" && n == 5)
    code = Import_Colours(args[1], args[2], args[3], args[4]);
  else
    Say("MENUTEXT: unknown command line\n");
  if (code != 0) rt::Halt(code);
}
