// What the processor's parts share: the ROM addresses the run loop knows,
// the ports, the timer and keyboard interrupts, and the boot of the vectors.
#pragma once
#include <atomic>
#include <cstdint>

#include "machine/interrupts.h"
#include "machine/memory.h"

namespace cpu {

// INT FEh at a handler's entry is the trap into the machine; the run loop
// knows it by its address, so a program's own INT FEh still goes through
// the vector.
constexpr std::uint8_t kTrapInt = 0xFE;
// Where a guest handler that the machine called returns to.
constexpr mem::Far_Ptr kReturnStub{0x0FF0, 0xF000};
// A bare IRET, where every vector points that nothing has taken.
constexpr mem::Far_Ptr kBareIret{0xFF53, 0xF000};
// The machine's own stack, for guest code called while no program runs: in
// the ROM segment, below F000:F000 and far above the handlers' stubs (DOS's
// own segment at 0060h is full of its tables).
constexpr mem::Far_Ptr kMachineStack{0xF000, 0xF000};
// 65,536 / 1,193,180 Hz: one timer tick.
constexpr long kTickMicros = 54925;

// ---- ports (cpu_ports.cpp) ----
std::uint8_t Port_In(std::uint16_t port);
void Port_Out(std::uint16_t port, std::uint8_t value);
// Whether the interrupt controller lets IRQ `n` through (port 21h's mask).
bool Irq_Enabled(int n);
// The keyboard controller's data byte, as port 60h gives it.
void Set_Scan_Code(std::uint8_t scan);

// ---- hardware interrupts (cpu_timer.cpp) ----
// Set by the ticker thread at every tick: the run loop looks at the clock
// then (and now and then between), not at every stop.
std::atomic<bool>& Ticker_Woke();
// Enters INT 08h when a tick is due (and INT 09h for a key), where the
// program lets interrupts in.
void Deliver_Hardware_Interrupts();
// HLT: sleeps until the next tick or a key.
void Wait_For_Interrupt(bool interrupts_enabled);
// What a machine handler wrote into guest memory besides its registers:
// code translated from those bytes is dropped. `intno` is -1 when the handler
// was reached through its stub rather than by INT n.
void Note_Handler_Writes(int intno, const Regs& before);
// A machine handler said "no key yet" (INT 16h 01h/11h, INT 21h 06h/0Bh): a
// program that asks many times within one tick sleeps until a key or the
// next tick, so polling costs next to no processor time.
constexpr int kPollsBeforeSleep = 32;
void Note_Poll(int intno, const Regs& before, const Regs& after);
// One line on the console, for a program the machine must end.
void Report_Line(const char* text);

namespace internal {
void Interrupt_Guest(std::uint8_t n);
bool Interrupts_Enabled();
}  // namespace internal

}  // namespace cpu

namespace ivt::internal {
// The machine handler whose entry is at `linear`, or null (guest code).
Handler_Fn Handler_At(std::uint32_t linear);
// Writes the ROM: the bare IRET, the return stub, every handler's entry stub.
void Write_Rom();
}  // namespace ivt::internal
