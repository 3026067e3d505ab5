// What DOS does with a program that the processor cannot go on with: the
// default handlers of the processor's exceptions (divide overflow, an
// invalid opcode) and of the machine's own faults (an access far beyond
// the megabyte, the time limit), each a line on the console and the end
// of the program with exit code 255.
#include <cstdio>
#include <cstring>

#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/dos_load.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/own_messages.h"

namespace dos::load {

namespace {

[[noreturn]] void End_With(const char* line) {
  Report_Line(line);
  Terminate(0xFF);
}

void Divide_Overflow(Regs&) { End_With("\r\nDivide overflow\r\n"); }

void Invalid_Opcode(Regs& r) {
  // The processor's frame on the stack holds where the opcode is.
  const std::uint32_t frame = mem::Linear(r.ss, r.sp);
  char line[64];
  std::snprintf(line, sizeof line, "\r\nInvalid opcode at %04X:%04X\r\n", mem::Peek_Word((frame + 2) & 0xFFFFF),
                mem::Peek_Word(frame & 0xFFFFF));
  End_With(line);
}

// A 32-bit offset beyond a segment's 64 KiB (a 386 in real mode raises its
// general protection fault there): DOS has nothing to go on with.
void Memory_Fault(Regs&) { End_With("\r\nMemory fault\r\n"); }

}  // namespace

void Report_Line(const char* text) {
  std::uint16_t done = 0;
  Write(2, text, std::uint16_t(std::strlen(text)), done);
  machine::Note_Own_Message();
}

void Install_Exception_Handlers() {
  ivt::Set_Vector(0x00, ivt::Entry_Point(Divide_Overflow));
  ivt::Set_Vector(0x06, ivt::Entry_Point(Invalid_Opcode));
  ivt::Set_Vector(0x0D, ivt::Entry_Point(Memory_Fault));
  cpu::Set_Fault_Handler(End_With);
  cpu::Set_Interrupt_Check(Check_Running_Psp);
}

}  // namespace dos::load
