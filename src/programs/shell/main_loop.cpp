#include "programs/shell/main_loop.h"

#include "programs/colours/colours.h"
#include "programs/critical/critical.h"
#include "programs/launch/run_entry.h"
#include "programs/launch/swap_area.h"
#include "programs/menu/menu_file.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/memory.h"
#include "machine/runtime.h"
#include "programs/shell/function_keys.h"
#include "programs/shell/main_screen.h"
#include "programs/menu/passwords.h"
#include "toolkit/menu.h"
#include "toolkit/toolkit.h"

namespace {

constexpr std::string_view kTopMenu = "KERLOM.DAT";

// Looking for the half-done saves a killed run left reads the whole folder,
// which in a big one would hold back a frame; so the search waits until the
// user is idle with the menu on the screen: two idle calls with no key read
// between them (the wait between them sent the screen out), or the end
// when the menu never waited.
struct Stale_Save_Search {
  bool pending;
  bool idle_seen;
  std::uint16_t buffer_head;   // the BIOS keyboard buffer's head at that idle call
};
rt::Module_State<Stale_Save_Search> stale_saves;
constexpr std::uint32_t kKeyBufferHead = 0x41A;

void Remove_Stale_Saves_Now() {
  if (!stale_saves->pending) return;
  stale_saves->pending = false;
  Remove_Stale_Saves();
}

void Start_Up_Error_Window() {
  const Screen_Colours& c = Colours();
  Open_Window(14, 6, 70, 16, c.help_window.fg, c.help_window.bg, 1);
  Put_Between(14, 70, 6, 14, 0, " ERROR ");
  Put_Between(14, 70, 8, c.help_text.fg, c.help_text.bg, "Unable to find KERLOM.DAT");
  Put_Between(14, 70, 9, c.help_text.fg, c.help_text.bg, "Creating new file");
  Put_Between(14, 70, 12, 0, 7, "Press any key to continue");
  Next_Key();
  Close_Window();
}

void Start_Up() {
  Toolkit_Init();
  Install_Critical_Handler();
  Launcher_Init();
  // What a killed run in this folder left: its swap file, and (once the menu
  // is shown) its half-done saves.
  Remove_Stale_Swap_File("KWZ.$$$");
  *stale_saves = Stale_Save_Search{true, false, 0};
  const std::uint8_t mode = bios::Video_Mode();
  if (mode != 2 && mode != 3 && mode != 7) con::Text_Mode(3);
  Loop().launch = Launch_Strings{};
  con::Clr_Scr();
  con::Text_Color(15);
  con::Text_Background(0);
  Reset_Colours();
  Clear_Table();
  Ensure_Colour_File();
  Load_Colours();
  Apply_Colours();
  Loop().menu_file = kTopMenu;
  if (!File_Exists(kTopMenu)) {
    Start_Up_Error_Window();
    Create_Empty(kTopMenu);
  }
}

// The chosen entry: its password, then its sub-menu or its run.
void Act_On_Choice() {
  Loop_State& l = Loop();
  const Menu_Table& t = Table();
  const int k = l.choice;
  // The set admits numbers up to 24 but a menu holds sixteen entries; a
  // larger number (which the main menu never gives) names no entry.
  if (k > kEntries) return;
  Program_Path(k, l.launch);
  if (Flag_On(t.password_flag[k - 1]))
    Ask_Password(t.entry_password[k - 1]);
  else
    l.password_accepted = true;
  if (!l.password_accepted) return;
  if (Is_Sub_Menu(l.launch.program_path.View())) {
    // The file name comes from the entry, so it is taken before the table
    // is cleared for the new menu.
    l.menu_file = Sub_Menu_File_Name(k);
    Clear_Table();
    Ensure_Menu_File(l.menu_file.View());
  } else {
    Run_Entry(k, l.launch);
  }
}

// While the main menu waits: the status line, and once the user is idle the
// search for saves that a killed TOLVANE left half done.
void Idle_At_Menu() {
  Remove_Stale_Saves_When_Idle();
  Show_Status_Line();
}

void One_Pass() {
  Loop_State& l = Loop();
  l.abandoned = false;
  l.batch = false;
  if (l.has_argument) l.menu_file = l.argument;
  Load_Colours();
  Load_Menu(l.menu_file.View());
  l.directory_mask = "*.*";
  l.leave = false;
  con::Clr_Scr();
  Apply_Colours();
  Draw_Main_Screen();

  l.choice = 1;
  Menu_Record menu;
  Build_Main_Menu(menu, Function_Key_Hook);
  Set_Idle_Hook(Idle_At_Menu);
  Run_Menu(menu, true, l.choice, l.menu_result);

  if (l.menu_result == 0 && In_Selectable_Set(l.choice)) Act_On_Choice();

  if (l.menu_result == 1 && Flag_On(Table().exit_password_flag)) {
    Ask_Password(Table().exit_password);
    if (!l.password_accepted) l.menu_result = 0;
  }
  if (l.menu_result == 1) {
    if (l.menu_file == kTopMenu) {
      l.leave = true;
      Write_Empty_Choices();
    } else {
      l.menu_file = kTopMenu;
    }
  }
  if (l.batch) l.leave = true;
}

void Ending() {
  Restore_Video();
  Normal_Cursor();
  con::Clr_Scr();
}
}  // namespace

namespace {
// Leaving from the notice of a terminal too small for the screen is leaving
// the top menu with Esc: an empty CHOICES.BAT and exit code 0. The exit
// password cannot be asked on a screen nobody sees, so while one is in
// force this way out is closed.
int Leave_Unseen() {
  if (Flag_On(Table().exit_password_flag)) return -1;
  Write_Empty_Choices();
  return 0;
}
}  // namespace

void Tolvane_Main(const std::vector<std::string>& args) {
  rt::Set_Leave_Proc(Leave_Unseen);
  // As DOS counts parameters, an empty argument is none.
  Loop().has_argument = !args.empty() && !args[0].empty();
  if (Loop().has_argument) Loop().argument = args[0];
  Start_Up();
  do One_Pass();
  while (!Loop().leave);
  Remove_Stale_Saves_Now();
  Ending();
}

void Remove_Stale_Saves_When_Idle() {
  Stale_Save_Search& s = *stale_saves;
  if (!s.pending) return;
  const std::uint16_t head = mem::Peek_Word(kKeyBufferHead);
  if (s.idle_seen && head == s.buffer_head) {
    Remove_Stale_Saves_Now();
    return;
  }
  s.idle_seen = true;
  s.buffer_head = head;
}
