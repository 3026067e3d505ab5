/*
 * Keeps the launcher function in module state; Launcher_Init stores Run_Swapped there, and
 * Dos_Shell and Single_Command run their commands through that slot.
 */
#include "launch/run_entry.h"

#include "platform/runtime.h"

namespace {
struct Run_Entry_State {
  Launcher_Fn slot;
};
rt::Module_State<Run_Entry_State> S;
}  // namespace

void Run_Entry(int, const Launch_Strings&) {}
void Write_Choices(int) {}
void Write_Empty_Choices() {}
void Report_Run_Result(int) {}
void Clear_Screen_Notifier(Byte, std::uint16_t) {}
Launcher_Fn& Launcher_Slot() { return S->slot; }
void Launcher_Init() { Launcher_Slot() = Run_Swapped; }
