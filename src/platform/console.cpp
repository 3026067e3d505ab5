/*
 * Discards console output and settings and answers queries with constants: the cursor is at 1,1,
 * the attribute is 7 and no key is pressed. A setter does not change what its getter returns.
 */
#include "platform/console.h"

namespace con {
void Init() {}
void Clr_Scr() {}
void Clr_Eol() {}
void Text_Color(std::uint8_t) {}
void Text_Background(std::uint8_t) {}
std::uint8_t Text_Attr() { return 7; }
void Set_Text_Attr(std::uint8_t) {}
void Window(int, int, int, int) {}
void Go_To_XY(int, int) {}
int Where_X() { return 1; }
int Where_Y() { return 1; }
void Write(std::string_view) {}
void Write_Line(std::string_view) {}
void Text_Mode(std::uint8_t) {}
bool Check_Break() { return true; }
void Set_Check_Break(bool) {}
bool Check_Snow() { return false; }
void Set_Check_Snow(bool) {}
bool Key_Pressed() { return false; }
char Read_Key() { return 0; }
void Sound(std::uint16_t) {}
void No_Sound() {}
void Delay(std::uint16_t) {}
}  // namespace con
