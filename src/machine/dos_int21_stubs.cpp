/*
 * Adds no calls to the table and reports an idle console; the InDOS byte is the only memory
 * written.
 */
#include "machine/dos_int21.h"
#include "machine/dos_int21_state.h"
namespace dos::int21 {
void Add_Console_Calls(Table&) {}
void Add_Fcb_Calls(Table&) {}
void Add_Directory_Calls(Table&) {}
void Add_System_Calls(Table&) {}
Extended_Error Classify(int error) { Extended_Error x; x.code = std::uint16_t(error); return x; }
void Write_Dos_Tables() {}
void In_Dos_Flag(std::uint8_t v) { mem::Poke_Byte(mem::Linear(kDosSeg, kInDosOfs), v); }
void Ctrl_C() {}
// With a host present, 3Fh on CON then gives AX = 0 with carry clear, an end of file.
std::uint16_t Read_Console_Line(std::uint8_t*, std::uint16_t) { return 0; }
bool Console_Key_Waiting() { return false; }
}
