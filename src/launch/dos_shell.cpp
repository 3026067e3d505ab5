#include "launch/dos_shell.h"

#include <string>

#include "launch/launcher.h"
#include "launch/run_entry.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "toolkit/line_input.h"

namespace {

constexpr std::string_view kSwapFile = "KWZ.$$$";

// The drive and directory current before a run, made current again after
// it, whatever the user did in DOS.
struct Noted_Directory {
  char drive;
  std::string full;  // e.g. C:\TOLVANE, or C:\ at the root
};

Noted_Directory Note_Directory() {
  Noted_Directory noted;
  noted.drive = char('A' + dos::Current_Drive());
  std::string dir;
  const int error = dos::Get_Current_Directory(std::uint8_t(noted.drive - 'A' + 1), dir);
  if (error != 0) rt::Runtime_Error(error);
  noted.full = std::string{noted.drive, ':', '\\'} + dir;
  return noted;
}

void Restore_Directory(const Noted_Directory& noted) {
  const auto drive = std::uint8_t(noted.drive - 'A');
  dos::Select_Drive(drive);
  if (dos::Current_Drive() != drive) rt::Runtime_Error(15);
  const int error = dos::Change_Directory(noted.full);
  if (error != 0) rt::Runtime_Error(error);
}

void Run_Noted(std::string_view command, Notifier notifier) {
  const Noted_Directory noted = Note_Directory();
  const std::int16_t result = Launcher_Slot()(command, true, notifier, kSwapFile);
  Report_Run_Result(result);
  Restore_Directory(noted);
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
