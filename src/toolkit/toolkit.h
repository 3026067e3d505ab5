// The text-mode toolkit's basic operations: screen writing, frames and saved
// windows, the cursor, keys with an idle hook, the directory picker, file
// tests, date and clock texts and a string helper. Columns 1-80 and rows
// 1-25 on the screen; foregrounds 0-15, backgrounds 0-7.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/str.h"

using Byte = std::uint8_t;

// ---- Writing ------------------------------------------------------------------
void Put_Text(int column, int row, Byte fg, Byte bg, std::string_view text);  // cut at column 80
void Put_Default(int column, int row, std::string_view text);                 // in the default colours
void Set_Default_Colours(Byte fg, Byte bg);
void Put_Centred(int row, Byte fg, Byte bg, std::string_view text);           // at column 40 - length div 2
void Put_Between(int left, int right, int row, Byte fg, Byte bg, std::string_view text);

// Frame styles: 0 blanks, 1 single, 2 double, 3 double sides, 4 double top and
// bottom, any other value: a frame of that character.
void Frame_Clear(int left, int top, int right, int bottom, Byte fg, Byte bg, Byte style);
void Fill_Area(int left, int top, int right, int bottom, Byte fg, Byte bg, Byte ch);

// Saves the area (and, for styles 5-9 with left > 1, the shadow cells left and
// below) and the cursor on the heap, then draws as Frame_Clear with style - 5
// plus the shadow (character 219, dark grey on black). At most 10 are open;
// an eleventh is the toolkit's fatal error.
void Open_Window(int left, int top, int right, int bottom, Byte fg, Byte bg, Byte style);
void Close_Window();            // the last one opened: area and cursor restored
int Windows_Open();

// Shows the text until a key is pressed, restores the cells, gives the key.
Byte Flash_Line(int column, int row, Byte fg, Byte bg, std::string_view text);

// ---- Cursor and video ---------------------------------------------------------
void Place_Cursor(int column, int row);
int Cursor_Column();
int Cursor_Row();
void Normal_Cursor();           // scan lines 6-7 colour, 12-13 monochrome
void Half_Cursor();             // the lower half of the cell
void Full_Cursor();             // the whole cell
void Hide_Cursor();
void Restore_Video();           // the text mode and cursor shape found at start-up
void Toolkit_Init();            // records them; looks for a mouse
int Screen_Rows();              // text rows of the screen (25)

// ---- Keys -----------------------------------------------------------------------
// Key codes: an ordinary key is its character; an extended key 128 + scan code;
// mouse movements 128-131 and buttons 132 (right), 133 (left).
constexpr Byte kF1 = 187, kF2 = 188, kF3 = 189, kF4 = 190, kF5 = 191, kF6 = 192, kF7 = 193,
               kF8 = 194, kF9 = 195, kF10 = 196, kHome = 199, kUp = 200, kPgUp = 201, kLeft = 203,
               kRight = 205, kEnd = 207, kDown = 208, kPgDn = 209, kIns = 210, kDel = 211,
               kAltE = 146, kAltD = 160, kAltP = 153, kMouseUp = 128, kMouseDown = 129,
               kMouseLeft = 130, kMouseRight = 131, kMouseRightButton = 132, kMouseLeftButton = 133,
               kEnter = 13, kEsc = 27, kBackspace = 8, kTab = 9;

using Idle_Hook = void (*)();
Byte Next_Key();                // calls the idle hook while it waits
// Codes 128-133 are the mouse's, and also typed characters (Ç ü é â ä à)
// and a few extended keys. For a switch over key codes: the code itself,
// except that 128-133 not given by the mouse become 256 + the code, which
// no mouse case matches.
int Key_Action(Byte key);
// The pointer is absolute: the cell it was on (column, row from 1) for the
// last code Next_Key gave, when that came from the mouse with a place (a
// move or a button, not the wheel). Pick lists act on what lies under it.
bool Mouse_Cell(int& column, int& row);
bool In_Screen(int column, int row);   // inside the 80 x 25 image
void Set_Idle_Hook(Idle_Hook hook);
bool Caps_Lock_On();
bool Num_Lock_On();

// ---- Files --------------------------------------------------------------------------
struct Pick_File_Settings {
  Byte top_row = 3;
  Byte name_columns = 4;
  Byte list_rows = 18;
  bool details = false;         // size and date beside each name
};
Pick_File_Settings& Pick_Settings();   // module state of the toolkit
// Lists the entries of the current directory that match the mask; gives the
// picked file's name, or empty after Esc. Never changes the current drive or
// directory. `status` is a line shown on the screen while it runs.
std::string Pick_File(std::string_view name, std::string_view mask, std::string_view status);

bool File_Exists(std::string_view name);           // a search with attribute 63 finds it
std::string File_Extension(std::string_view name); // without the dot

// ---- Texts ---------------------------------------------------------------------------
std::string Date_Text();        // "Monday March 2, 1992"
struct Clock_Settings {
  Byte column = 1, row = 25, fg = 0, bg = 7;
};
Clock_Settings& Clock();
void Show_Clock();              // " 1:05:09 p.m." at the clock settings
std::string Clock_Text(int hour, int minute, int second);
// Removes the character from the left (L), right (R), both ends (B) or
// everywhere (A) of the text.
std::string Strip_Char(std::string_view text, char mode, char ch);
