/*
 * Keeps one Critical_Routine in module state and hands out a reference to it, while the handler
 * and window functions have empty bodies.
 */
#include "critical/critical.h"

#include "platform/runtime.h"

namespace {
struct Critical_State {
  Critical_Routine slot;
};
rt::Module_State<Critical_State> S;
}  // namespace

Critical_Routine& Critical_Routine_Slot() { return S->slot; }
void Install_Critical_Handler() {}
void Remove_Critical_Handler() {}
void Critical_Error_Handler(Regs&) {}
void Critical_Error_Routine(bool&, Byte, const Str<8>&) {}
void Show_Error_Window(std::string_view, std::string_view, std::string_view, std::string_view) {}
