// The run time's text console (the CRT unit): a text window, a text
// attribute, the cursor within the window, writes that wrap and scroll inside
// the window, the Ctrl-Break switch. DOS handles 1 and 2 write here too.
// Columns and rows from 1; window-relative where the CRT unit is.
#pragma once
#include <cstdint>
#include <string_view>

namespace con {

void Init();                    // from the video mode found at start-up
void Clr_Scr();                 // the window, in the text attribute; cursor to 1,1
void Clr_Eol();
void Text_Color(std::uint8_t fg);        // low four bits (and blink bit 7 as 16+)
void Text_Background(std::uint8_t bg);   // bits 4-6
std::uint8_t Text_Attr();
void Set_Text_Attr(std::uint8_t attr);
void Window(int left, int top, int right, int bottom);  // screen coordinates
// The text window now, screen coordinates from 1.
void Get_Window(int& left, int& top, int& right, int& bottom);
void Go_To_XY(int column, int row);      // window-relative
int Where_X();
int Where_Y();
void Write(std::string_view text);       // CR, LF, BS, BEL as the console does
void Write_Line(std::string_view text);  // text + CR LF
// Every byte as its glyph, control codes included (a file name, which must
// not move the cursor or ring), also on a terminal that shows the console
// as plain text.
void Write_Glyphs(std::string_view text);
void Text_Mode(std::uint8_t mode);       // sets the video mode and a full window

bool Check_Break();             // the Ctrl-Break switch
void Set_Check_Break(bool on);
bool Check_Snow();
void Set_Check_Snow(bool on);

bool Key_Pressed();
char Read_Key();                // 0 first for an extended key, then its scan code

}  // namespace con
