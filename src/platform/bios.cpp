/*
 * Answers each screen, keyboard and mouse query with a fixed value and ignores each request to
 * change something. A caller sees an 80-column colour screen in mode 3, no waiting key, no mouse
 * and a tick count that stays at 0. Nothing is stored, so setting a mode or cursor has no effect
 * on later queries.
 */
#include "platform/bios.h"

namespace bios {
std::uint8_t Video_Mode() { return 3; }
std::uint16_t Screen_Columns() { return 80; }
void Set_Video_Mode(std::uint8_t) {}
std::uint16_t Video_Segment() { return 0xB800; }
bool Colour_Adapter() { return true; }
void Set_Cursor_Position(std::uint8_t, std::uint8_t) {}
void Get_Cursor(std::uint8_t& r, std::uint8_t& c, std::uint8_t& s, std::uint8_t& e) { r = c = 0; s = 6; e = 7; }
void Set_Cursor_Shape(std::uint8_t, std::uint8_t) {}
std::uint16_t Read_Cell(int, int) { return 0x0720; }
void Write_Cell(int, int, std::uint8_t, std::uint8_t) {}
std::uint8_t Read_Status_Port() { return 0; }
std::uint32_t Status_Port_Reads() { return 0; }
bool Key_Available() { return false; }
std::uint16_t Read_Key() { return 0; }
std::uint8_t Shift_Flags() { return 0; }
void Set_Lock_Flags(bool, bool) {}
void Wait_For_Input(int) {}
bool Mouse_Present() { return false; }
bool Mouse_Event_Available() { return false; }
std::uint8_t Read_Mouse_Event() { return 0; }
void Beep(std::uint16_t, std::uint16_t) {}
void Delay(std::uint16_t) {}
std::uint32_t Ticks() { return 0; }
}  // namespace bios
