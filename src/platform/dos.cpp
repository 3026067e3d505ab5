#include "platform/dos.h"

namespace dos {
Version_Info Version() { return {5, 0}; }
std::uint8_t Current_Drive() { return 2; }
std::uint8_t Select_Drive(std::uint8_t) { return 26; }
int Get_Current_Directory(std::uint8_t, std::string& dir) { dir.clear(); return 0; }
int Change_Directory(std::string_view) { return 3; }
int Make_Directory(std::string_view) { return 5; }
int Remove_Directory(std::string_view) { return 5; }
int Create(std::string_view, std::uint16_t, std::uint16_t&) { return 5; }
int Open(std::string_view, std::uint8_t, std::uint16_t&) { return 2; }
int Close(std::uint16_t) { return 6; }
int Read(std::uint16_t, void*, std::uint16_t, std::uint16_t& done) { done = 0; return 6; }
int Write(std::uint16_t, const void*, std::uint16_t, std::uint16_t& done) { done = 0; return 6; }
int Seek(std::uint16_t, std::uint8_t, std::int32_t, std::uint32_t& p) { p = 0; return 6; }
int Delete(std::string_view) { return 2; }
int Rename(std::string_view, std::string_view) { return 2; }
int Get_Attributes(std::string_view, std::uint16_t& a) { a = 0; return 2; }
int Set_Attributes(std::string_view, std::uint16_t) { return 2; }
int Replace(std::string_view, std::string_view) { return 2; }
int Find_First(std::string_view, std::uint16_t, Search&) { return 18; }
int Find_Next(Search&) { return 18; }
std::string Found_Long_Name(const Search& s) { return s.name; }
bool Free_Space(std::uint8_t, Free_Space_Info&) { return false; }
std::int64_t Free_Bytes(std::uint8_t) { return -1; }
bool Allocation_Info(std::uint8_t, std::uint8_t&, std::uint8_t&, std::uint16_t&, std::uint16_t&) { return false; }
bool Drive_Parameter_Block(std::uint8_t, mem::Far_Ptr&) { return false; }
int Ioctl_Device_Info(std::uint16_t, std::uint16_t& dx) { dx = 0; return 6; }
int Ioctl_Output_Status(std::uint16_t, std::uint8_t& al) { al = 0; return 6; }
int Ioctl_Handle_Remote(std::uint16_t, std::uint16_t& dx) { dx = 0; return 6; }
mem::Far_Ptr Get_Vector(std::uint8_t) { return {}; }
void Set_Vector(std::uint8_t, mem::Far_Ptr) {}
std::uint8_t Parse_Fcb(std::uint32_t, std::uint8_t, std::uint32_t, std::uint32_t& s) { s = 0; return 0xFF; }
int Allocate(std::uint16_t, std::uint16_t&, std::uint16_t& l) { l = 0; return 8; }
int Free(std::uint16_t) { return 9; }
int Resize(std::uint16_t, std::uint16_t, std::uint16_t& l) { l = 0; return 8; }
int Exec(std::uint32_t, std::uint32_t) { return 2; }
void Terminate(std::uint8_t code) { throw code; }
std::string Get_Env(std::string_view, bool* present) { if (present) *present = false; return {}; }
Date Get_Date() { return {1992, 3, 2, 1}; }
Time Get_Time() { return {0, 0, 0, 0}; }
}  // namespace dos
