#include "programs/launch/run_entry.h"

#include <cctype>
#include <string>

#include "programs/launch/dos_shell.h"
#include "programs/launch/swap_area.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/own_messages.h"
#include "machine/runtime.h"
#include "programs/menu/loop_state.h"

namespace {

constexpr std::string_view kSwapFile = "KWZ.$$$";
constexpr std::string_view kChoices = "CHOICES.BAT";

struct Run_Entry_State {
  Launcher_Fn slot;
  Str<255> noted;  // the noted directory in full form, e.g. C:\TOLVANE or C:\ at the root
};
rt::Module_State<Run_Entry_State> S;

void Run_And_Report(std::string_view command, Notifier notifier) {
  Report_Run_Result(Launcher_Slot()(command, true, notifier, kSwapFile));
}

// A command that ended with a message of the machine's own (the graphics
// line, a processor fault) leaves it on the screen until a key, with the
// prompt of F7, before anything is drawn over it.
void Message_Wait_Notifier(Byte notification, std::uint16_t value) {
  if (notification == 2 && machine::Last_Run_Left_Own_Message()) Key_Wait_Notifier(notification, value);
}

void Entry_Notifier(Byte notification, std::uint16_t value) {
  Message_Wait_Notifier(notification, value);
  Clear_Screen_Notifier(notification, value);
}

}  // namespace

// DOS counts drives from 0 when giving the current one but from 1 when asked for a directory,
// hence the + 1. At the root dir is empty, which leaves C:\.
std::string Note_Directory() {
  const auto drive = dos::Current_Drive();
  const char letter = char('A' + drive);
  std::string dir;
  const int error = dos::Get_Current_Directory(std::uint8_t(drive + 1), dir);
  if (error != 0) rt::Runtime_Error(error);
  return std::string{letter, ':', '\\'} + dir;
}

void Make_Current(std::string_view target) {
  const char letter = char(std::toupper(static_cast<unsigned char>(target.empty() ? 0 : target[0])));
  if (letter < 'A' || letter > 'Z') rt::Runtime_Error(15);
  const auto drive = std::uint8_t(letter - 'A');
  dos::Select_Drive(drive);
  // The selection is checked by asking for the current drive again; a drive that did not become
  // current ends in error 15.
  if (dos::Current_Drive() != drive) rt::Runtime_Error(15);
  // Two characters, such as C:, select the drive only and leave its current directory alone.
  if (target.size() > 2) {
    const int error = dos::Change_Directory(target);
    if (error != 0) rt::Runtime_Error(error);
  }
}

Launcher_Fn& Launcher_Slot() { return S->slot; }

void Launcher_Init() {
  Swap_State& s = Swap();
  s.ems_allocated = false;
  s.file_allocated = false;
  s.bytes_to_swap = 0;
  Set_Swap_Messages(true);
  Clear_Run_State();
  rt::Add_Exit_Proc(Release_Swap_Area);
  Launcher_Slot() = Run_Swapped;
}

void Clear_Screen_Notifier(Byte, std::uint16_t) { con::Clr_Scr(); }

void Report_Run_Result(int code) {
  switch (code) {
    case 0: return;
    case -1: con::Write_Line("Insufficient Memory to Store Free List"); return;
    case -5: con::Write_Line("Unable to Open EMS or Allocate Swap File"); return;
    // Code 1 also comes from Swap_And_Run when the image was not written out or the block not
    // shrunk, so it need not be an EXEC error.
    default: con::Write_Line("DOS Error " + std::to_string(code)); return;
  }
}

void Run_Entry(int k, const Launch_Strings& s) {
  S->noted = Note_Directory();
  const Menu_Table& t = Table();
  const int i = k - 1;
  if (i < 0 || i >= kEntries) return;

  if (t.mode[i] == "R") {
    const std::string parameter_text = " " + s.parameters.Text();
    const std::string target = t.path[i] == "\\" ? t.drive[i] + std::string_view(":")
                                                 : t.drive[i] + std::string(":\\") + t.path[i].Text();
    if (t.path[i].Empty()) return;
    Make_Current(target);

    if (File_Extension(s.program_path) == "BAT") {
      // A batch file runs alone: its parameters and commands 2 and 3 are not used.
      con::Clr_Scr();
      Run_And_Report(s.program_path, Message_Wait_Notifier);
    } else {
      Run_And_Report(s.program_path.Text() + parameter_text, Entry_Notifier);
      if (!s.command2.Empty()) Run_And_Report(s.command2, Entry_Notifier);
      if (!s.command3.Empty()) Run_And_Report(s.command3, Entry_Notifier);
    }
    Make_Current(S->noted);
  }

  if (t.mode[i] == "B") Write_Choices(k);
}

void Write_Choices(int k) {
  S->noted = Note_Directory();
  const Menu_Table& t = Table();
  const int i = k - 1;
  const std::string_view crlf = "\r\n";

  std::string bytes;
  bytes += t.drive[i] + std::string_view(":");
  bytes += crlf;
  bytes += t.path[i] == "\\" ? std::string("CD\\") : "CD\\" + t.path[i].Text();
  bytes += crlf;
  bytes += t.command1[i].Text() + " " + t.parameters[i].Text();
  bytes += crlf;
  bytes += t.command2[i].Text();
  bytes += crlf;
  bytes += S->noted.Text().substr(0, 1) + ":";
  bytes += crlf;
  // The drive letter goes first, then the colon: C:\TOLVANE gives the line CD\TOLVANE.
  const std::string without_letter = Strip_Char(S->noted, 'L', S->noted.At(1) ? char(S->noted.At(1)) : ' ');
  bytes += "CD" + Strip_Char(without_letter, 'L', ':');
  bytes += crlf;
  // Command 3 comes after the return to the noted directory, unlike in mode R, where it runs in
  // the entry's own.
  bytes += t.command3[i].Text();
  bytes += crlf;
  bytes += '\x1A';
  bytes += crlf;

  // Written beside and put in place in one step: a full disk never leaves a
  // half batch file for GO.BAT to run.
  rt::Replace_File(kChoices, bytes.data(), std::uint32_t(bytes.size()), false);
  Loop().batch = true;
}

void Write_Empty_Choices() { rt::Replace_File(kChoices, "", 0, false); }
