#include "toolkit/toolkit.h"

void Put_Text(int, int, Byte, Byte, std::string_view) {}
void Put_Default(int, int, std::string_view) {}
void Set_Default_Colours(Byte, Byte) {}
void Put_Centred(int, Byte, Byte, std::string_view) {}
void Put_Between(int, int, int, Byte, Byte, std::string_view) {}
void Frame_Clear(int, int, int, int, Byte, Byte, Byte) {}
void Fill_Area(int, int, int, int, Byte, Byte, Byte) {}
void Open_Window(int, int, int, int, Byte, Byte, Byte) {}
void Close_Window() {}
int Windows_Open() { return 0; }
Byte Flash_Line(int, int, Byte, Byte, std::string_view) { return 0; }
void Place_Cursor(int, int) {}
int Cursor_Column() { return 1; }
int Cursor_Row() { return 1; }
void Normal_Cursor() {}
void Half_Cursor() {}
void Full_Cursor() {}
void Hide_Cursor() {}
void Restore_Video() {}
void Toolkit_Init() {}
Byte Next_Key() { return 27; }
void Set_Idle_Hook(Idle_Hook) {}
bool Caps_Lock_On() { return false; }
bool Num_Lock_On() { return false; }
Pick_File_Settings& Pick_Settings() { static Pick_File_Settings s; return s; }
std::string Pick_File(std::string_view, std::string_view, std::string_view) { return {}; }
bool File_Exists(std::string_view) { return false; }
std::string File_Extension(std::string_view) { return {}; }
std::string Date_Text() { return {}; }
Clock_Settings& Clock() { static Clock_Settings s; return s; }
void Show_Clock() {}
std::string Clock_Text(int, int, int) { return {}; }
std::string Strip_Char(std::string_view text, char, char) { return std::string(text); }
