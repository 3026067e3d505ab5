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
// The ROM: the segment F000, read-only to guest code.
constexpr std::uint32_t kRomFrom = 0xF0000, kRomTo = 0x100000;
// The machine's own stack, for guest code called while no program runs. It
// cannot be in the ROM, which guest code cannot write, nor in DOS's own
// segment at 0060h, which is full of its tables: it is the top of segment
// D000, in the upper memory below the EMS page frame (E000), which the
// machine gives no program (it has no upper memory blocks).
constexpr mem::Far_Ptr kMachineStack{0x0000, 0xD000};
// 65,536 / 1,193,180 Hz: one timer tick.
constexpr long kTickMicros = 54925;

// ---- the timer's channel 0 (cpu_pit.cpp) ----
// One tick at the rate the program set (65,536 clocks until it sets one).
long Tick_Micros();
std::uint8_t Pit_Read();                  // port 40h
void Pit_Command(std::uint8_t value);     // port 43h
void Pit_Reload(std::uint8_t value);      // port 40h
void Reset_Pit();                         // a machine boot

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
// A machine handler said "no key yet" (INT 16h 01h/11h, INT 21h 06h/0Bh): a
// program that asks many times within one tick sleeps until a key or the
// next tick, so polling costs next to no processor time.
constexpr int kPollsBeforeSleep = 32;
void Note_Poll(int intno, const Regs& before, const Regs& after);
namespace internal {
void Interrupt_Guest(std::uint8_t n);
// What DOS looks at before a hardware interrupt enters the program.
void Check_Before_Interrupt();
bool Interrupts_Enabled();
// An interrupt became due, or may be let in now: the processor comes back
// to the run loop at the next instruction boundary, which delivers it.
void Raise_Attention();
// The run loop gets the processor back after its next instruction.
void Step_Once();
// A machine boot: whatever the processor decoded or kept is dropped.
void Reset_Core();
}  // namespace internal

}  // namespace cpu

namespace ivt::internal {
// The machine handler whose entry is at `linear`, or null (guest code).
Handler_Fn Handler_At(std::uint32_t linear);
// Writes the ROM: the bare IRET, the return stub, every handler's entry stub.
void Write_Rom();
}  // namespace ivt::internal
