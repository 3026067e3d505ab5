// Writes the data files of the distribution disk into the folder given as
// the only argument: DEFAULT.DAT (the demo menu that INSTALL copies as
// KERLOM.DAT), TOOLS.DAT (its "More tools" sub-menu), MENUCOLS.DAT (a
// readable colour scheme) and GO.BAT (starts TOLVANE, then runs what it left
// in CHOICES.BAT). The data files are written by TOLVANE's own Save_Menu and
// Save_Colours on a headless machine whose drive C: is that folder.
//
// Every entry runs on a stock Debian host as the tolvane command and the
// demo map the drives: D: is /usr/bin (D:\BASH is /usr/bin/bash), Z: holds
// COMMAND.COM, and C: is the TOLVANE folder, whose DOS folder holds the DOS
// set of the disk: DOSDEMO.BAT, which make_disk writes too, starts
// DOSINFO.COM (assembled from dosinfo.asm) on the machine's own processor and
// acts on its exit code; BOXDEMO.COM (boxdemo.asm) is a full-screen DOS text
// program run from there, GFXDEMO.COM (gfxdemo.asm) a VGA graphics one.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "programs/colours/colours.h"
#include "machine/settings.h"
#include "machine/dos.h"
#include "machine/boot.h"
#include "machine/runtime.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_fields.h"
#include "programs/menu/menu_file.h"

namespace {

struct Demo_Entry {
  const char *name, *drive, *path, *command1, *parameters, *command2, *command3, *mode;
};

// The top-level menu. Entry E opens TOOLS.DAT: an entry whose command is
// TOLVANE is a sub-menu, its parameters the menu file's name.
constexpr Demo_Entry kMain[] = {
    {"Command shell (bash)", "D", "\\", "BASH", "", "", "", "R"},
    {"Process viewer (top)", "D", "\\", "TOP", "", "", "", "R"},
    {"Read os-release (less)", "D", "\\", "LESS", "/etc/os-release", "", "", "R"},
    {"Shell, menu unloaded", "D", "\\", "BASH", "", "", "GO", "B"},
    {"More tools (sub-menu)", "C", "\\", "TOLVANE.EXE", "TOOLS", "", "", "R"},
    {"DOS program (built-in CPU)", "C", "DOS", "DOSDEMO.BAT", "", "", "", "R"},
    {"DOS full-screen window", "C", "DOS", "BOXDEMO.COM", "", "", "", "R"},
    {"DOS graphics (VGA 13h)", "C", "DOS", "GFXDEMO.COM", "", "", "", "R"},
};

// The "More tools" sub-menu. The BATCH entry pauses in CHOICES.BAT (command
// 2) so its output stays readable, then GO brings the menu back; the last
// entry is a sub-menu entry for KERLOM.DAT itself, the way back by choice.
constexpr Demo_Entry kTools[] = {
    {"DOS prompt (EXIT comes back)", "Z", "\\", "COMMAND.COM", "", "", "", "R"},
    {"Processor details (less)", "D", "\\", "LESS", "/proc/cpuinfo", "", "", "R"},
    {"Mounted file systems (less)", "D", "\\", "LESS", "/proc/mounts", "", "", "R"},
    {"Disk space, menu unloaded (df)", "D", "\\", "DF", "-h", "PAUSE", "GO", "B"},
    {"Back to the main menu", "C", "\\", "TOLVANE.EXE", "KERLOM", "", "", "R"},
};

template <std::size_t N>
void Write_Menu(const char* file, const char* title1, const char* title2, const Demo_Entry (&entries)[N]) {
  Clear_Table();
  Menu_Table& t = Table();
  t.title1 = title1;
  t.title2 = title2;
  int i = 0;
  for (const Demo_Entry& e : entries) {
    const std::string_view values[][2] = {{"name", e.name},           {"drive", e.drive},
                                          {"path", e.path},           {"command1", e.command1},
                                          {"parameters", e.parameters}, {"command2", e.command2},
                                          {"command3", e.command3},
                                          {"mode", e.mode}};
    for (const Entry_Field& f : Entry_Fields())
      for (const auto& [key, value] : values)
        if (key == f.key) f.get(t, i).Set(value);
    ++i;
  }
  Loop().menu_file = file;
  Save_Menu();
}

void Write_Colours() {
  dos::Delete("MENUCOLS.DAT");  // a fresh one-record file, whatever was there
  Ensure_Colour_File();
  Reset_Colours();
  Colour_Scheme& c = Scheme();
  c.main_bg = 1;  c.main_fg = 9;              // light blue shade on blue
  c.highlight_fg = 15; c.highlight_bg = 4;    // white on red
  c.normal_fg = 0; c.normal_bg = 7;           // black on light grey
  c.box_fg = 1;                               // blue frame
  c.text_fg = 14; c.text_bg = 1;              // yellow banner and date on blue
  c.info_text_fg = 15; c.info_text_bg = 1;
  c.info_window_bg = 1; c.info_window_fg = 14;
  c.info_help_fg = 0; c.info_help_bg = 3;
  c.info_field_hi_fg = 15; c.info_field_hi_bg = 4;
  c.info_field_fg = 0; c.info_field_bg = 7;
  c.help_window_fg = 15; c.help_window_bg = 3;
  c.help_text_fg = 0; c.help_text_bg = 3;
  Set_Box_Style(7);                           // double box with drop shadow
  Save_Colours();
}

void Write_Text(const char* name, std::string_view text) {
  rt::File f;
  rt::Assign(f, name);
  rt::Rewrite(f, 1);
  rt::Block_Write(f, text.data(), std::uint16_t(text.size()));
  rt::Close(f);
}

void Write_Go() {
  static constexpr std::string_view kGo =
      "@ECHO OFF\r\n"
      "REM Starts the menu, then runs the entry it left in CHOICES.BAT.\r\n"
      "REM An entry whose last command is GO comes back to the menu.\r\n"
      "REM After an error TOLVANE has not written CHOICES.BAT: run nothing then.\r\n"
      "TOLVANE\r\n"
      "IF ERRORLEVEL 1 GOTO END\r\n"
      "CHOICES\r\n"
      ":END\r\n";
  Write_Text("GO.BAT", kGo);
}

// The demo's DOS program run from a batch file, whose IF ERRORLEVEL lines
// see the exit code that DOSINFO's tail asks for. PAUSE at the end keeps the
// output on the screen until a key is pressed.
void Write_Dos_Demo() {
  static constexpr std::string_view kDemo =
      "@ECHO OFF\r\n"
      "DOSINFO.COM 7 Hello from the menu\r\n"
      "IF ERRORLEVEL 8 GOTO OTHER\r\n"
      "IF ERRORLEVEL 7 GOTO SEVEN\r\n"
      ":OTHER\r\n"
      "ECHO DOSINFO did not end with exit code 7.\r\n"
      "GOTO WAIT\r\n"
      ":SEVEN\r\n"
      "ECHO DOSINFO ended with exit code 7, as its tail asked.\r\n"
      ":WAIT\r\n"
      "PAUSE\r\n";
  Write_Text("DOSDEMO.BAT", kDemo);
}

void Make_Disk(const std::vector<std::string>&) {
  Write_Menu("DEFAULT.DAT", "TOLVANE demonstration menu", "Letters or arrows and Enter choose; Esc leaves", kMain);
  Write_Menu("TOOLS.DAT", "More tools", "Esc or entry E goes back to the main menu", kTools);
  Write_Colours();
  Write_Go();
  Write_Dos_Demo();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_disk FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  machine::Settings config;
  std::string error;
  if (!machine::Parse_Settings({"DOSDRIVES=C=" + folder, "DOSLOCKS="}, folder, config, error)) {
    std::fprintf(stderr, "make_disk: %s\n", error.c_str());
    return 2;
  }
  machine::Boot(config, machine::Presentation::Headless);
  const int code = rt::Run_Program(Make_Disk, {});
  machine::Shut_Down();
  if (!rt::Error_Report().empty()) std::fprintf(stderr, "make_disk: %s\n", rt::Error_Report().c_str());
  return code;
}
