// BIOS services and hardware the programs touch: video (INT 10h, the BIOS data
// area, text memory at B800h or B000h, the CGA status port 3DAh), the keyboard
// (INT 16h, the shift and lock flags at 40h:17h), a mouse driver and the clock.
#pragma once
#include <cstdint>

namespace bios {

// ---- Video ----------------------------------------------------------------------
std::uint8_t Video_Mode();            // byte at 40h:49h
std::uint16_t Screen_Columns();       // word at 40h:4Ah
void Set_Video_Mode(std::uint8_t mode);   // INT 10h 00h: clears the screen
std::uint16_t Video_Segment();        // B000h in mode 7, else B800h
bool Colour_Adapter();                // text memory at B800h

// Cursor, page 0, rows and columns from 0 (INT 10h 02h, 03h, 01h). A shape
// whose start line has bit 5 set hides the cursor.
void Set_Cursor_Position(std::uint8_t row, std::uint8_t column);
void Get_Cursor(std::uint8_t& row, std::uint8_t& column, std::uint8_t& start, std::uint8_t& end);
void Set_Cursor_Shape(std::uint8_t start, std::uint8_t end);

// Cell access at (column, row) from 1, for the toolkit's direct writes.
std::uint16_t Read_Cell(int column, int row);    // character | attribute << 8
void Write_Cell(int column, int row, std::uint8_t ch, std::uint8_t attr);

// What a terminal one row short must keep in view of the 25 rows (rows
// from 1): the rows of the window being drawn (0, 0: none) and the row of
// the clock, the first to give up (0: none). The toolkit tells them.
void Note_Window_Rows(int top, int bottom);
void Note_Clock_Row(int row);

std::uint8_t Read_Status_Port();      // port 3DAh
std::uint32_t Status_Port_Reads();    // how often 3DAh has been read

// ---- Keyboard -------------------------------------------------------------------
// Key words are scan code << 8 | character, as INT 16h gives them.
bool Key_Available();                 // 01h: without waiting
std::uint16_t Read_Key();             // 00h: waits (the screen is presented first)
std::uint8_t Shift_Flags();           // 02h: byte at 40h:17h (10h scroll, 20h num, 40h caps)
void Set_Lock_Flags(bool caps, bool num);

// Waits at most `ms` milliseconds for a key or a mouse event, presenting the
// screen first; returns at once when one is waiting. The toolkit's key loop
// calls its idle hook between such waits.
void Wait_For_Input(int ms);

// ---- Mouse ----------------------------------------------------------------------
// Movements and buttons as the toolkit's key codes: 128 up, 129 down, 130 left,
// 131 right, 132 right button, 133 left button.
bool Mouse_Present();
bool Mouse_Event_Available();
std::uint8_t Read_Mouse_Event();      // 0 when none is waiting
// The cell the pointer was on at the event Read_Mouse_Event gave last
// (column, row from 1; beyond 80 x 25 for a pointer outside the screen on
// a larger terminal). False for the wheel, which has no place.
bool Mouse_Event_Cell(int& column, int& row);

// ---- Sound and time --------------------------------------------------------------
void Beep(std::uint16_t frequency, std::uint16_t milliseconds);  // recorded and rung
std::uint32_t Ticks();                // timer ticks since midnight, 18.2 a second
// Milliseconds until the clock's next whole second (1 to 1000), so that a
// clock on the screen is redrawn once a second, right after it changes.
int Ms_To_Next_Second();

}  // namespace bios
