// The menu file and the menu table: one fixed 3032-byte record holding the
// sixteen entries of a menu (each field's sixteen values stored together),
// the exit and DOS passwords with their flags and the two title lines.
// KERLOM.DAT is the top-level menu; every sub-menu has a file of its own.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "machine/str.h"
#include "programs/menu/loop_state.h"

constexpr int kEntries = 16;
constexpr int kRecordSize = 3032;

struct Menu_Table {
  Str<40> menu_name[kEntries];       // text on the main menu
  Str<40> path[kEntries];            // directory of command 1, no drive, no outer "\"; "\" = root
  Str<1> drive[kEntries];            // drive letter of command 1, no colon
  Str<13> command1[kEntries];        // program file name with its extension
  Str<13> command2[kEntries];
  Str<13> command3[kEntries];
  Str<40> parameters[kEntries];      // of command 1; for a sub-menu, the base name of its file
  Str<1> reserved[kEntries];         // never interpreted nor changed
  Str<1> mode[kEntries];             // "R" resident, "B" batch, anything else: inert
  Str<1> password_flag[kEntries];    // "Y" when the entry password is in force
  Str<8> entry_password[kEntries];
  Str<8> exit_password;
  Str<8> dos_password;
  Str<1> exit_password_flag;
  Str<1> dos_password_flag;
  Str<48> title1;
  Str<48> title2;
};

static_assert(sizeof(Menu_Table) == kRecordSize);
static_assert(offsetof(Menu_Table, path) == 656);
static_assert(offsetof(Menu_Table, drive) == 1312);
static_assert(offsetof(Menu_Table, command1) == 1344);
static_assert(offsetof(Menu_Table, command2) == 1568);
static_assert(offsetof(Menu_Table, command3) == 1792);
static_assert(offsetof(Menu_Table, parameters) == 2016);
static_assert(offsetof(Menu_Table, reserved) == 2672);
static_assert(offsetof(Menu_Table, mode) == 2704);
static_assert(offsetof(Menu_Table, password_flag) == 2736);
static_assert(offsetof(Menu_Table, entry_password) == 2768);
static_assert(offsetof(Menu_Table, exit_password) == 2912);
static_assert(offsetof(Menu_Table, dos_password) == 2921);
static_assert(offsetof(Menu_Table, exit_password_flag) == 2930);
static_assert(offsetof(Menu_Table, dos_password_flag) == 2932);
static_assert(offsetof(Menu_Table, title1) == 2934);
static_assert(offsetof(Menu_Table, title2) == 2983);

// The one menu table of the program (module state, part of the image).
Menu_Table& Table();

// A flag is in force only when it is exactly "Y".
inline bool Flag_On(const Str<1>& flag) { return flag == "Y"; }

void Clear_Table();                      // all 3032 bytes zero
void Load_Menu(std::string_view name);   // empty name: KERLOM.DAT; the last record wins
void Save_Menu();                        // the table to the current menu file, exactly one record
void Create_Empty(std::string_view name);      // created or truncated to zero length
void Ensure_Menu_File(std::string_view name);  // Create_Empty unless File_Exists
// Deletes the temporary files of saves in the current directory that no
// running instance is writing (a killed run left them).
void Remove_Stale_Saves();

// Program path (drive:\path\command 1, or drive:\command 1 for the root),
// commands 2 and 3 and the parameters of entry k (1 to 16).
void Program_Path(int k, Launch_Strings& out);
// True when the name part of the program path is exactly "TOLVANE".
bool Is_Sub_Menu(std::string_view program_path);
// The parameters of entry k followed by ".DAT", cut to 13 characters.
std::string Sub_Menu_File_Name(int k);
