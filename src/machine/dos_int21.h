// INT 21h at register level: one handler on vector 21h that decodes the
// registers as DOS 5 does and calls the typed DOS calls. Each area of calls
// (console, handles, FCBs, directories and finds, memory and processes, the
// rest) lives in a file of its own and fills its slots of the call table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/interrupts.h"
#include "machine/memory.h"

namespace dos::int21 {

using Call = void (*)(Regs&);
using Table = Call[256];

void Add_Console_Calls(Table& t);
void Add_Handle_Calls(Table& t);
void Add_Fcb_Calls(Table& t);
void Add_Directory_Calls(Table& t);
void Add_Process_Calls(Table& t);
void Add_System_Calls(Table& t);

// Puts the dispatcher on vector 21h and program end on 20h; boot.
void Install();
// The dispatcher itself, as the vector's code.
void Dispatch(Regs& r);

// ---- Register conventions ----------------------------------------------------------
constexpr std::uint16_t kCarry = 0x0001, kZero = 0x0040;
inline void Clear_Carry(Regs& r) { r.flags = std::uint16_t(r.flags & ~kCarry); }
// A failed call: carry set, AX the error, and the error kept for 59h.
void Fail(Regs& r, int error);
// 0 clears carry; anything else fails the call with that error.
void Finish(Regs& r, int error);
// Notes an error for 59h without failing the call in registers (FCB calls
// report AL = FFh, yet 59h still tells why).
void Note_Error(int error);
// What DOS 5 answers a call it does not have: AL = 0 for an unknown
// function, carry with error 1 for an unknown subfunction of a call that
// reports errors in carry. Both are noted in the debug log when the
// environment variable DOSDEBUG names a file.
void Unsupported(Regs& r);
void Bad_Subfunction(Regs& r);
void Debug_Log(const std::string& line);

// A name at DS:DX and friends, read through the wrap as the processor reads
// it (mem::Guest), at most `max` bytes.
std::string Asciiz(std::uint16_t seg, std::uint16_t ofs, std::size_t max = 128);

// ---- State the areas share ------------------------------------------------------------
mem::Far_Ptr Dta();            // 1Ah/2Fh
void Set_Dta(mem::Far_Ptr p);
bool Break_Check();            // 33h: Ctrl-C checked on every call, not only console ones
void Set_Break_Check(bool on);
// The console's Ctrl-C check: echoes ^C and calls INT 23h; a handler that
// returns with carry set ends the program, as DOS does.
void Ctrl_C();
// A Ctrl-C at the head of the keyboard buffer (standard input the
// keyboard) is taken and handled as Ctrl_C; any other key stays.
void Take_Typed_Ctrl_C();
// The console device as DOS reads it through a handle: a line edited as
// 0Ah edits it, with CR LF, handed out `count` bytes at a time.
std::uint16_t Read_Console_Line(std::uint8_t* buf, std::uint16_t count);
bool Console_Key_Waiting();
// Whether a read of the file open on `handle` would give a byte now.
bool Bytes_Left(std::uint16_t handle);
// 60h: the canonical form of a path, "C:\DIR\FILE.EXT".
int True_Name(std::string_view name, std::string& full);

}  // namespace dos::int21
