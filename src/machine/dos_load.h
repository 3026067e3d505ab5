// EXEC of a DOS program in the machine: the image (.COM or MZ .EXE) loaded
// into a block from the memory control blocks, its PSP and environment, its
// run on the processor, and the end of a process (terminate, keep resident).
#pragma once
#include <cstdint>
#include <string>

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

// Boot: the vectors of the process calls the machine handles (INT 20h,
// 22h, 27h), the default handlers of the processor's exceptions and the
// CALL 5 entry.
void Install();

// The exceptions' default handlers (divide overflow, invalid opcode, memory
// fault) and what ends a program on a processor fault or the time limit.
void Install_Exception_Handlers();

// One line on standard error, for a program that DOS must end.
void Report_Line(const char* text);

}  // namespace dos::load
