// Running a chosen menu entry: RESIDENT entries run their commands with
// TOLVANE swapped out, BATCH entries leave their commands in CHOICES.BAT.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "programs/launch/launcher.h"
#include "programs/menu/menu_file.h"
#include "toolkit/toolkit.h"

void Run_Entry(int k, const Launch_Strings& s);
// CHOICES.BAT for entry k, then the main loop's batch flag.
void Write_Choices(int k);
// The zero-byte CHOICES.BAT written when the user leaves TOLVANE.
void Write_Empty_Choices();
// One line for a failed run; nothing for 0.
void Report_Run_Result(int code);
// The noted directory: the current drive and its current directory in full
// form (C:\TOLVANE, or C:\ at the root).
std::string Note_Directory();
// Makes "D:" (the drive alone, its current directory unchanged) or "D:\PATH"
// current. A drive that cannot be selected ends the program with run-time
// error 15, a directory that cannot be made current with its DOS error.
void Make_Current(std::string_view target);
// Clears the whole screen at every notification.
void Clear_Screen_Notifier(Byte n, std::uint16_t value);

// Every run goes through this slot; start-up fills it with Run_Swapped.
using Launcher_Fn = std::int16_t (*)(std::string_view command, bool use_interpreter, Notifier notifier,
                                     std::string_view swap_name);
Launcher_Fn& Launcher_Slot();
// Start-up: no swap area, Release_Swap_Area on the exit chain, the slot filled.
void Launcher_Init();
