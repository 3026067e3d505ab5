/*
 * Runs a program's main function and turns an early stop into an exit code. Halt and Runtime_Error
 * both throw Program_End, which unwinds to Run_Program; the remaining calls do nothing or give
 * fixed answers, such as zero sizes and an end of file that is already reached.
 */
#include "platform/runtime.h"

namespace rt {
namespace { std::string report; }
int Run_Program(Program_Main main, const std::vector<std::string>& args) {
  // Only Program_End is caught, so other exceptions pass on to the caller. Halt(3) deep inside
  // main makes this return 3, while a plain return from main gives 0.
  try { main(args); } catch (Program_End& e) { return e.code; }
  return 0;
}
// Throwing unwinds the frames in between and runs their destructors; it needs Run_Program further
// up the stack.
void Halt(int code) { throw Program_End{code}; }
void Add_Exit_Proc(Exit_Proc) {}
const std::string& Error_Report() { return report; }
void Runtime_Error(int code, std::source_location) { throw Program_End{code}; }
void Set_IO_Checking(bool) {}
int IO_Result() { return 0; }
int Dos_Error() { return 0; }
void Set_Dos_Error(int) {}
void Set_File_Mode(std::uint8_t) {}
void Assign(File&, std::string_view) {}
void Reset(File&, std::uint16_t, std::source_location) {}
void Rewrite(File&, std::uint16_t, std::source_location) {}
void Block_Read(File&, void*, std::uint16_t, std::source_location) {}
void Block_Write(File&, const void*, std::uint16_t, std::source_location) {}
bool Eof(File&, std::source_location) { return true; }
std::int32_t File_Pos(File&, std::source_location) { return 0; }
std::int32_t File_Size(File&, std::source_location) { return 0; }
void Seek(File&, std::int32_t, std::source_location) {}
void Close(File&, std::source_location) {}
void Erase(File&, std::source_location) {}
void Replace_File(std::string_view, const void*, std::uint32_t, bool, std::source_location) {}
std::uint32_t Heap_Org() { return 0; }
std::uint32_t Heap_Ptr() { return 0; }
std::uint32_t Heap_End() { return 0; }
std::uint32_t Free_List_Low() { return 0; }
std::uint32_t Get_Mem(std::uint32_t, std::source_location) { return 0; }
void Free_Mem(std::uint32_t, std::uint32_t) {}
std::uint32_t Max_Avail() { return 0; }
std::uint32_t Mem_Avail() { return 0; }
std::uint16_t Prefix_Seg() { return 0; }
std::uint32_t Swap_Boundary() { return 0; }
std::uint32_t Resident_Area() { return 0; }
std::uint32_t Register_Module_State(std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t Data_Segment() { return 0x20000; }
void Swap_Vectors() {}
}  // namespace rt
