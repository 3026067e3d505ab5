// The processor: an x86 in real mode as a 386-class PC runs it (the 8086
// set, the 186/286 additions, the 386's real-mode instructions with operand
// and address size prefixes, and a 387). It knows nothing of DOS or the
// host: it reads and writes the memory it is given and calls back for port
// I/O and for every interrupt it is about to enter, so the machine's BIOS
// and DOS stay above it.
#pragma once
#include <atomic>
#include <cstdint>

namespace x86 {

// Where this core does as a 386 in real mode and not as an 8086 (for the
// tests that hold it against the 8086's recordings):
// - INT 6 for every encoding a 386 does not define: C6/C7 and 8F with a reg
//   field other than 0, FE with reg 2-7, FF /7, FF /3 and FF /5 and LES,
//   LDS, LEA, BOUND with a register operand, 0F xx not listed in execute_0f.
// - PUSH SP (50+4 and FF /6 alike) pushes SP as it was before the push.
// - AAA and AAS carry and borrow between AL and AH (AX plus or minus 6);
//   DAA and DAS set CF as the 386 manuals give them.
// - A memory access at a 32-bit offset beyond FFFFh raises INT 0Dh (INT 0Ch
//   when SS is the segment) with IP at the instruction; a word at offset
//   FFFFh wraps to offset 0 and raises nothing, as on the 8086.
// - A divide error comes with IP at the DIV (its first prefix), not after it.

// EFLAGS bits.
constexpr std::uint32_t kCF = 0x0001, kPF = 0x0004, kAF = 0x0010, kZF = 0x0040, kSF = 0x0080,
                        kTF = 0x0100, kIF = 0x0200, kDF = 0x0400, kOF = 0x0800;

// Register numbers in encoding order.
enum Gpr : int { kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi };
enum Sreg : int { kEs, kCs, kSs, kDs, kFs, kGs };

struct Registers {
  std::uint32_t gpr[8]{};
  std::uint32_t eip{};
  std::uint32_t eflags{0x0002};
  std::uint16_t seg[6]{};
};

// What the processor asks of the machine for an interrupt it is about to
// enter (INT n, INT3, INTO, an exception, a hardware interrupt the machine
// raised): the vector entered as the processor does, the interrupt taken
// care of by the machine with no frame pushed (the registers as the
// machine left them), or the run to stop before anything is pushed (EIP at
// the instruction after INT n).
enum class Interrupt_Action { Enter_Vector, Handled, Stop };

// Why Run came back.
enum class Stop_Reason {
  Stopped,    // the interrupt hook said Stop, or Request_Stop was called
  Attention,  // the attention flag was set (checked between instructions)
  Halted,     // HLT: EIP after it
  Shutdown,   // a fault the processor cannot go on from (an exception while entering one)
};

struct Bus {
  void* context = nullptr;
  std::uint8_t (*in)(void* context, std::uint16_t port) = nullptr;
  void (*out)(void* context, std::uint16_t port, std::uint8_t value) = nullptr;
  // Called with EIP at the instruction after INT n (for an exception: at the
  // faulting instruction, or after it for a trap such as single step).
  Interrupt_Action (*interrupt)(void* context, std::uint8_t vector) = nullptr;
  // Reads and writes of the graphics window [mmio_from, mmio_to) go here
  // while both hooks are set and the window is not empty.
  std::uint32_t mmio_from = 0, mmio_to = 0;
  std::uint8_t (*mmio_read)(void* context, std::uint32_t linear) = nullptr;
  void (*mmio_write)(void* context, std::uint32_t linear, std::uint8_t value) = nullptr;
};

class Cpu {
 public:
  // `memory` holds `size` bytes of linear address space (the machine's 1 MiB
  // and the 64 KiB above it); it never moves. Bytes in [rom_from, rom_to)
  // are read-only to guest code, as a PC's ROM is.
  Cpu(std::uint8_t* memory, std::uint32_t size, Bus bus);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  Registers regs;

  // With A20 off (as DOS runs programs while the HMA is unused) linear
  // addresses wrap at 1 MiB; on, FFFF:0010 and up reach the 64 KiB above.
  void Set_A20(bool on);
  void Set_Rom(std::uint32_t from, std::uint32_t to);

  // Runs from regs.seg[kCs]:regs.eip until a Stop_Reason. Reentrant: an
  // interrupt hook may save regs, call Run again for nested guest code and
  // restore them; it may also throw, leaving regs at the state the hook saw.
  Stop_Reason Run();

  // Set from any thread (a timer), cleared by the machine: Run comes back
  // with Attention between two instructions.
  std::atomic<bool> attention{false};
  // Run comes back with Stopped at the next instruction boundary. For the
  // interrupt and port hooks (the thread that runs the processor).
  void Request_Stop();

  // A budget of whole instructions for the tests that step the processor
  // (tests/cpu: the single-instruction tests and the comparison against
  // another processor): while non-zero, each instruction done takes one off
  // it and Run comes back with Stopped when it reaches zero. A REP string
  // counts as one instruction however many elements it does; an INT n (or
  // an exception) whose vector is entered counts with the instruction that
  // raised it, so the step ends at the first instruction of the handler.
  // Prefixes count with their instruction. Zero (the machine's case): no
  // budget.
  std::uint64_t step_budget = 0;

  // Enters vector n as INT n does (flags, CS, IP pushed; IF, TF cleared),
  // without asking the interrupt hook: for the machine's own hardware
  // interrupts and for a hook that chains.
  void Enter_Vector(std::uint8_t vector);

  // The machine wrote guest memory itself: whatever the processor decoded
  // from those bytes is dropped.
  void Memory_Written(std::uint32_t linear, std::uint32_t size);

  // Drops every decoded instruction and resets the FPU (a machine boot).
  void Reset();

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace x86
