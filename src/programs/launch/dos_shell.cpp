#include "programs/launch/dos_shell.h"

#include <string>

#include "programs/launch/launcher.h"
#include "programs/launch/run_entry.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/runtime.h"
#include "toolkit/line_input.h"

namespace {

constexpr std::string_view kSwapFile = "KWZ.$$$";

void Run_Noted(std::string_view command, Notifier notifier) {
  // Whatever the user did in DOS, TOLVANE's drive and directory are current again afterwards.
  const std::string noted = Note_Directory();
  const std::int16_t result = Launcher_Slot()(command, true, notifier, kSwapFile);
  Report_Run_Result(result);
  Make_Current(noted);
}

}  // namespace

void Dos_Shell() {
  con::Clr_Scr();
  Normal_Cursor();
  Run_Noted("", Clear_Screen_Notifier);
}

void Single_Command() {
  std::string command;
  Ask_Line(2, 5, 40, "Enter DOS Command: ", 1, command);
  con::Clr_Scr();
  Run_Noted(command, Key_Wait_Notifier);
}

void Key_Wait_Notifier(Byte notification, std::uint16_t) {
  if (notification != 2) return;
  con::Write_Line("Press any key to return to TOLVANE ");
  // The BIOS key read, not the toolkit's: the status line must not be drawn
  // over the command's output.
  bios::Read_Key();
}
