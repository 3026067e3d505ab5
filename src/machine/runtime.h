// The language run time under the programs: program start and end, the exit
// chain, run-time errors with I/O checking, the heap inside the program's
// memory block, the data segment that holds each unit's module state, and
// typed files of fixed-size records.
#pragma once
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "machine/memory.h"

namespace rt {

// ---- Program start and end --------------------------------------------------

// Thrown to end the program (Halt, a run-time error, a signal); the program
// wrapper runs the exit chain and returns the code.
struct Program_End {
  int code;
};

using Program_Main = void (*)(const std::vector<std::string>& args);

// Starts a program on the booted machine: builds its PSP, environment and
// memory block, the data segment and heap, saves the start-up vectors,
// installs the run time's own handlers, runs `main`, then the exit chain.
// Returns the exit code (0 when main returns).
int Run_Program(Program_Main main, const std::vector<std::string>& args);

[[noreturn]] void Halt(int code);

// Ends the program as a signal that ends it does (exit code 128 + the
// signal, through the exit chain) when one has come: for long work that
// neither waits for a key nor draws, and a program without a terminal.
void Check_Signal();

using Exit_Proc = void (*)();
void Add_Exit_Proc(Exit_Proc p);  // last added runs first

// The user leaves the program with the key named by the notice of a
// terminal too small to show it. The program's answer: the exit code to end
// with, after doing what leaving does (TOLVANE leaves an empty CHOICES.BAT),
// or -1 when it may not be left that way now (a password guards leaving).
// Without an answer the program ends with exit code 1.
using Leave_Proc = int (*)();
void Set_Leave_Proc(Leave_Proc p);
Leave_Proc Leave_Procedure();

// The text of the last run-time error report ("Runtime error 2 at 1A2B:0040."),
// empty when the program ended without one. The host prints it on the
// terminal once the screen is given back.
const std::string& Error_Report();

// Ends the program with "Runtime error N at PLACE" and exit code N. The place
// is a stable identifier of the failing call, taken from its source location.
[[noreturn]] void Runtime_Error(int code, std::source_location where = std::source_location::current());
// Ends the program with exit code `code` and `report` as the one line
// shown for it, for a fault a run-time error number would not explain.
[[noreturn]] void Halt_With_Report(int code, std::string_view report);

// ---- I/O checking -------------------------------------------------------------

// With checking on (the default) a failing file operation ends the program
// with the run-time error report. With it off, the operation records the
// error and IO_Result returns and clears it; operations after an error do
// nothing until then.
void Set_IO_Checking(bool on);
int IO_Result();

// The DOS error variable: the last DOS error that the run time or the
// launcher left there.
int Dos_Error();
void Set_Dos_Error(int e);

// ---- Files of fixed-size records ----------------------------------------------

struct File {
  std::uint16_t handle;
  std::uint16_t rec_size;
  std::uint8_t open;  // 0 closed, 1 open
  char name[80];      // NUL-terminated DOS name
};

// File_Mode: the access byte that Reset opens with (2 = read and write).
void Set_File_Mode(std::uint8_t access);

void Assign(File& f, std::string_view name);
void Reset(File& f, std::uint16_t rec_size, std::source_location w = std::source_location::current());
void Rewrite(File& f, std::uint16_t rec_size, std::source_location w = std::source_location::current());
// Reads or writes `count` records; a short read is I/O error 100, a short write 101.
void Block_Read(File& f, void* buf, std::uint16_t count, std::source_location w = std::source_location::current());
void Block_Write(File& f, const void* buf, std::uint16_t count, std::source_location w = std::source_location::current());
bool Eof(File& f, std::source_location w = std::source_location::current());
// Positions and sizes as DOS keeps them: unsigned, up to 4 GiB.
std::uint32_t File_Pos(File& f, std::source_location w = std::source_location::current());   // in records
std::uint32_t File_Size(File& f, std::source_location w = std::source_location::current());  // in records
void Seek(File& f, std::int64_t record, std::source_location w = std::source_location::current());
void Close(File& f, std::source_location w = std::source_location::current());
void Erase(File& f, std::source_location w = std::source_location::current());

// Writes `bytes` to a file beside `name` and then puts it in the place of
// `name` in one step, so a failure at any point leaves the old file as it
// was. Owner-only permissions when `secret`. A `name` that is a symlink
// inside the drive has the file it leads to replaced, and stays a link.
void Replace_File(std::string_view name, const void* bytes, std::uint32_t size, bool secret,
                  std::source_location w = std::source_location::current());

// Deletes the files `mask` finds that `is_temporary` takes (by their name
// alone) for the temporary file of a write that a killed run left behind. A
// write still going holds its file open, so deleting its file fails and it
// stays.
void Remove_Stale_Files(std::string_view mask, bool (*is_temporary)(std::string_view name, std::string_view context),
                        std::string_view context = {});

// ---- Heap ---------------------------------------------------------------------
// Linear addresses inside the program's memory block. The heap grows up from
// the heap origin; the free-block list lives at the top end of the heap area,
// below the heap end, above the heap top.

std::uint32_t Heap_Org();
std::uint32_t Heap_Ptr();   // heap top: end of the used part
std::uint32_t Heap_End();   // top of the heap area
std::uint32_t Free_List_Low();  // lowest byte of the free-block list (= Heap_End when empty)

// Heap overflow is run-time error 203.
std::uint32_t Get_Mem(std::uint32_t size, std::source_location w = std::source_location::current());
void Free_Mem(std::uint32_t p, std::uint32_t size);
std::uint32_t Max_Avail();  // largest free block

template <class T>
T* Heap_Object(std::uint32_t linear) { return reinterpret_cast<T*>(mem::Ptr(linear)); }

// ---- The program image ----------------------------------------------------------

// Segment of the running program's PSP; the resident part (PSP included) is
// kResidentSize bytes from there, and the swap boundary is its end.
constexpr std::uint32_t kResidentSize = 4736;
std::uint16_t Prefix_Seg();
std::uint32_t Swap_Boundary();   // linear: PSP + kResidentSize = the image base
std::uint32_t Resident_Area();   // linear: first byte after the PSP, kResidentSize - 256 bytes

// Module state of a unit, placed in the program's data segment at the image
// base, so that it leaves memory with the image when the launcher swaps.
// Declare one per unit at namespace scope:
//     static rt::Module_State<Shell_State> S;   ...   S->choice = 1;
// The state is zero at program start (T must be trivially copyable).
std::uint32_t Register_Module_State(std::uint32_t size, std::uint32_t align);
std::uint32_t Data_Segment();  // linear address of the data segment

template <class T>
class Module_State {
 public:
  static_assert(std::is_trivially_copyable_v<T>, "module state is raw bytes of the image");
  Module_State() : offset_(Register_Module_State(sizeof(T), alignof(T))) {}
  T& operator*() const { return *reinterpret_cast<T*>(mem::Ptr(Data_Segment() + offset_)); }
  T* operator->() const { return &**this; }

 private:
  std::uint32_t offset_;
};

// Exchanges the vectors saved at start-up with the ones in the table (the
// launcher calls it around EXEC so the child runs with the start-up set).
void Swap_Vectors();

}  // namespace rt
