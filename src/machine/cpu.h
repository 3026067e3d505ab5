// The machine's x86 processor: real mode over the machine's own address
// space, so DOS, the BIOS, video memory and a DOS program see the same bytes.
// A guest INT n goes through the vector table; a vector that points at a
// machine handler (ivt::Entry_Point) calls the handler straight away, and a
// handler may run more guest code or end the program (an exception, which
// unwinds through the processor).
#pragma once
#include <cstdint>

#include "machine/interrupts.h"

namespace cpu {

// Runs guest code from r.cs:r.ip with the registers of `r` (r.ss:r.sp the
// stack; SS 0 means the machine's own small stack) until it returns through
// the frame that Call pushed: an IRET (or a far RET, which leaves the flags
// word on the stack) to the machine. The registers come back in `r`.
void Call(mem::Far_Ptr at, Regs& r);

// Starts a loaded program at r.cs:r.ip and runs it until something ends it
// (an exception out of a handler: dos::Terminate). The caller catches that.
[[noreturn]] void Run_Program(Regs& r);

// Whether guest code is running (a handler was entered from a DOS program).
bool In_Guest();

// Tells the processor that the host wrote guest memory in [linear, linear+size),
// so what it decoded from those bytes is dropped.
void Host_Wrote(std::uint32_t linear, std::uint32_t size);

// What ends a program the processor cannot go on with (a fault, the time
// limit): given the line to show, it does not return. DOS sets it at boot.
using Fault_Fn = void (*)(const char* line);
void Set_Fault_Handler(Fault_Fn fn);

// Called before a hardware interrupt (the timer's, a key's) enters the
// running program; it may end the program instead. DOS sets it at boot.
using Interrupt_Check_Fn = void (*)();
void Set_Interrupt_Check(Interrupt_Check_Fn fn);

// How long a guest program may run at most, 0 for no limit (tests keep a
// run from ever hanging); past it the program ends with a clear line and
// exit code 255.
void Set_Time_Limit(std::uint32_t milliseconds);

// For a machine handler that waits for input while a DOS program runs: how
// long to wait at most (-1, for ever, when no DOS program runs), and the
// timer's INT 08h run when a tick is due, so the program's INT 1Ch goes on.
int Ms_To_Next_Tick();
void Tick_While_Waiting();

// The guest's registers as they stand (in a handler: the caller's).
Regs Guest_Registers();

// Thrown by a handler to go on with the guest at other registers (a process
// loaded without EXEC waiting for it ends at its terminate address).
struct Resume {
  Regs r;
};

}  // namespace cpu
