// EXEC of a DOS program in the machine: the image (.COM or MZ .EXE) loaded
// into a block from the memory control blocks, its PSP and environment, its
// run on the processor, and the end of a process (terminate, keep resident).
#pragma once
#include <cstdint>
#include <string>

#include "machine/interrupts.h"
#include "machine/memory.h"

namespace dos::load {

// 4Bh: `mode` 0 load and run (waits for the program), 1 load only (the
// start registers go into the parameter block at `block`), 3 overlay (the
// image at the segment the block names, relocated by its factor, no PSP).
// `dos_name` is the program's full DOS path, `host_path` its host file.
int Exec(const std::string& dos_name, const std::string& host_path, std::uint32_t block, std::uint8_t mode);

// How a process ended, as 4Dh reports it in AH.
enum End_Type : std::uint8_t { kNormal = 0, kCtrlC = 1, kCriticalError = 2, kResident = 3 };

// Whether the running process is a DOS program on the processor (not the
// machine's own program).
bool In_Dos_Program();

// Ends the running DOS program: its handles closed, its memory freed (all
// but the first `keep_paragraphs` of its PSP block when it stays resident),
// the vectors 22h-24h its PSP saved put back, its parent current again.
[[noreturn]] void End_Process(std::uint8_t code, End_Type type, std::uint16_t keep_paragraphs = 0);

// The fixed part of a PSP at `psp` for a block ending at `top`: INT 20h,
// the memory top, the CALL 5 (and so the bytes in the segment at PSP:6),
// the vectors 22h-24h as they stand, the parent, a handle table with what
// the parent's handles give, the environment, the version and the INT 21h
// stub. The FCBs and the tail are the caller's.
void Write_Psp(std::uint16_t psp, std::uint16_t top, std::uint16_t parent, std::uint16_t env_seg);
// The far address of PSP:5's CALL for that block.
mem::Far_Ptr Call5_Target(std::uint16_t psp, std::uint16_t top);

// Before the processor takes a hardware interrupt: a running program whose
// PSP has lost its INT 20h, its CALL 5 and its INT 21h stub alike has
// written over its own memory (a DOS 1 CHKDSK clears a word per cluster
// from its PSP on, round its whole segment, and runs on into the zeros).
// It is ended here, at once, and its EXEC ends the machine's program with
// "Memory allocation error", rather than the program running into whatever
// the interrupt's frame left in the zeros at a moment the wall clock chose.
void Check_Running_Psp();

// INT 20h and INT 21h 00h end the program whose PSP is the caller's CS, as
// in DOS 1. A PSP that 26h made inside a running program (a DOS 1 debugger
// runs the program it loaded so) is no process of its own: its end puts
// back the vectors 22h-24h it holds, makes its parent current and goes on
// at its terminate address. Returns when CS names no such PSP.
void End_Psp_Of_Caller(const Regs& r);

// Boot: the vectors of the process calls the machine handles (INT 20h,
// 22h, 27h), the default handlers of the processor's exceptions and the
// CALL 5 entry.
void Install();

// The exceptions' default handlers (divide overflow, invalid opcode, memory
// fault), what ends a program on a processor fault or the time limit, and
// the look at its PSP before a hardware interrupt.
void Install_Exception_Handlers();

// One line on standard error, for a program that DOS must end.
void Report_Line(const char* text);

}  // namespace dos::load
