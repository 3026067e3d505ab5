// The processor: the machine's own x86 (machine/x86) over the machine's
// address space, A20 off (FFFF:0010 wraps to 0000:0000, as DOS 5 runs
// programs while the HMA is unused) and the ROM segment F000 read-only to
// guest code, so a program cannot write over the machine's handler stubs.
//
// The processor asks the machine about every interrupt it is about to enter.
// A vector that points at a machine handler (ivt::Entry_Point) is served
// right there, a direct call from that question, with no frame pushed and
// no stop of the run; any other vector is entered as the processor does.
// Guest code that reaches a handler's stub otherwise (a program that hooked
// INT 21h and chains to it) traps into the machine by the INT FEh there,
// and the stub's IRET hands the flags back. A handler may run more guest
// code (a nested EXEC, a program's INT 23h) or end the program by an
// exception: both are plain C++ through the processor's Run.
#include "machine/cpu.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "machine/cpu_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/vga.h"
#include "machine/x86/x86.h"

namespace cpu {

namespace {

constexpr std::uint16_t kFlagCarry = 0x0001, kFlagZero = 0x0040, kFlagTrap = 0x0100, kFlagInterrupt = 0x0200;
constexpr std::uint16_t kReported = kFlagCarry | kFlagZero;  // what a machine handler hands back

// Made once and never destroyed: the ticker thread uses it until the
// process ends, past the destructors of statics at exit.
x86::Cpu* core = nullptr;
int guest_depth = 0;
bool returned = false;  // guest code reached the return stub: the innermost Call is done
std::uint32_t time_limit_ms = 0;
Fault_Fn fault_handler = nullptr;
Interrupt_Check_Fn interrupt_check = nullptr;

// ---- the ticker -------------------------------------------------------------------------------
// A thread raises the processor's attention once a tick while guest code
// runs, so the run loop delivers the timer's interrupt (and keeps the time
// limit) however long the program computes. While the machine itself has
// the processor (a handler waiting for a key, a machine program with no
// DOS program) the thread sleeps on a condition and wakes nobody.
std::atomic<bool> in_core{false};
std::atomic<bool> parked{false};
// Never destroyed, like the processor: a condition destroyed at exit while
// the ticker waits on it would hold the exit for ever.
std::mutex& ticker_lock = *new std::mutex;
std::condition_variable& ticker_wake = *new std::condition_variable;

void Ticker() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(Tick_Micros()));
    Ticker_Woke().store(true);
    core->attention.store(true);
    if (in_core.load()) continue;
    std::unique_lock<std::mutex> lock(ticker_lock);
    parked.store(true);
    ticker_wake.wait(lock, [] { return in_core.load(); });
    parked.store(false);
  }
}

// Guest code runs from here until Leave_Core; the ticker is woken if it sleeps.
void Enter_Core() {
  in_core.store(true);
  if (parked.load()) {
    const std::lock_guard<std::mutex> lock(ticker_lock);
    ticker_wake.notify_one();
  }
}
void Leave_Core() { in_core.store(false); }

// The machine has the processor while it lives (a handler called from guest
// code, the run loop between runs); guest code is back when it ends, also
// by an exception.
struct Machine_Has_It {
  const bool was = in_core.load();
  Machine_Has_It() { Leave_Core(); }
  ~Machine_Has_It() {
    if (was) Enter_Core();
  }
  Machine_Has_It(const Machine_Has_It&) = delete;
  Machine_Has_It& operator=(const Machine_Has_It&) = delete;
};

// ---- Regs to and from the processor -----------------------------------------------------------
Regs From_Core() {
  const x86::Registers& g = core->regs;
  Regs r;
  r.ax = std::uint16_t(g.gpr[x86::kEax]);
  r.bx = std::uint16_t(g.gpr[x86::kEbx]);
  r.cx = std::uint16_t(g.gpr[x86::kEcx]);
  r.dx = std::uint16_t(g.gpr[x86::kEdx]);
  r.si = std::uint16_t(g.gpr[x86::kEsi]);
  r.di = std::uint16_t(g.gpr[x86::kEdi]);
  r.bp = std::uint16_t(g.gpr[x86::kEbp]);
  r.sp = std::uint16_t(g.gpr[x86::kEsp]);
  r.ds = g.seg[x86::kDs];
  r.es = g.seg[x86::kEs];
  r.ss = g.seg[x86::kSs];
  r.cs = g.seg[x86::kCs];
  r.ip = std::uint16_t(g.eip);
  r.flags = std::uint16_t(g.eflags);
  return r;
}

// The 16-bit registers of `r` into the processor; the upper halves of the
// 32-bit registers, FS and GS stay as the program left them.
void To_Core(const Regs& r) {
  x86::Registers& g = core->regs;
  auto low = [](std::uint32_t& reg, std::uint16_t v) { reg = (reg & 0xFFFF0000u) | v; };
  low(g.gpr[x86::kEax], r.ax);
  low(g.gpr[x86::kEbx], r.bx);
  low(g.gpr[x86::kEcx], r.cx);
  low(g.gpr[x86::kEdx], r.dx);
  low(g.gpr[x86::kEsi], r.si);
  low(g.gpr[x86::kEdi], r.di);
  low(g.gpr[x86::kEbp], r.bp);
  low(g.gpr[x86::kEsp], r.sp);
  g.seg[x86::kDs] = r.ds;
  g.seg[x86::kEs] = r.es;
  g.seg[x86::kSs] = r.ss;
  g.seg[x86::kCs] = r.cs;
  g.eip = r.ip;
  g.eflags = (g.eflags & 0xFFFF0000u) | std::uint16_t((r.flags & 0x0FD5) | 0x0002);
}

void Push(std::uint16_t v) {
  x86::Registers& g = core->regs;
  const auto sp = std::uint16_t(g.gpr[x86::kEsp] - 2);
  g.gpr[x86::kEsp] = (g.gpr[x86::kEsp] & 0xFFFF0000u) | sp;
  mem::Poke_Word(mem::Linear(g.seg[x86::kSs], sp) & 0xFFFFF, v);
}

// ---- machine handlers -------------------------------------------------------------------------
// Calls the machine handler that guest code reached and hands its registers
// back: CF and ZF into the caller's flags, the live ones after INT n
// straight to the handler (`via_int`), the stacked ones that the stub's IRET
// pops otherwise. A handler that throws Resume sends the guest on from other
// registers (a process loaded without EXEC ends at its terminate address).
void Run_Handler(Handler_Fn fn, bool via_int, std::uint8_t intno) {
  const Machine_Has_It machine;
  Regs r = From_Core();
  const Regs before = r;
  try {
    fn(r);
  } catch (const Resume& go_on) {
    To_Core(go_on.r);
    return;
  }
  if (via_int) Note_Poll(intno, before, r);
  r.cs = before.cs;
  r.ip = before.ip;
  if (via_int) {
    r.flags = std::uint16_t((before.flags & ~kReported) | (r.flags & kReported));
    To_Core(r);
    return;
  }
  const std::uint16_t handler_flags = r.flags;
  r.flags = before.flags;
  To_Core(r);
  const std::uint32_t stacked = mem::Linear(r.ss, std::uint16_t(r.sp + 4)) & 0xFFFFF;
  const std::uint16_t f = mem::Peek_Word(stacked);
  mem::Poke_Word(stacked, std::uint16_t((f & ~kReported) | (handler_flags & kReported)));
}

x86::Interrupt_Action On_Interrupt(void*, std::uint8_t n) {
  const x86::Registers& g = core->regs;
  if (n == kTrapInt) {
    const std::uint32_t at = mem::Linear(g.seg[x86::kCs], std::uint16_t(g.eip - 2));
    if (at == kReturnStub.Linear()) {
      returned = true;
      return x86::Interrupt_Action::Stop;
    }
    if (Handler_Fn fn = ivt::internal::Handler_At(at)) {
      Run_Handler(fn, false, 0);
      return x86::Interrupt_Action::Handled;
    }
  }
  // The machine's INT 6 says where the opcode is from the frame the
  // processor pushes, as a program's own handler finds it: it is entered.
  if (n == 6) return x86::Interrupt_Action::Enter_Vector;
  if (Handler_Fn fn = ivt::internal::Handler_At(ivt::Get_Vector(n).Linear())) {
    Run_Handler(fn, true, n);
    return x86::Interrupt_Action::Handled;
  }
  return x86::Interrupt_Action::Enter_Vector;
}

std::uint8_t On_In(void*, std::uint16_t port) { return Port_In(port); }
void On_Out(void*, std::uint16_t port, std::uint8_t value) { Port_Out(port, value); }

x86::Cpu& Core() {
  if (!core) {
    x86::Bus bus;
    bus.in = On_In;
    bus.out = On_Out;
    bus.interrupt = On_Interrupt;
    // The EGA and VGA graphics memory: the adapter's planes, not RAM.
    bus.mmio_from = 0xA0000;
    bus.mmio_to = 0xB0000;
    bus.mmio_read = [](void*, std::uint32_t linear) { return vga::Read(linear); };
    bus.mmio_write = [](void*, std::uint32_t linear, std::uint8_t v) { vga::Write(linear, v); };
    core = new x86::Cpu(mem::Base(), mem::kAddressSpace, bus);
    core->Set_A20(false);
    core->Set_Rom(kRomFrom, kRomTo);
    std::thread(Ticker).detach();
  }
  return *core;
}

// A program that ran into something the processor cannot go on from.
[[noreturn]] void Fault(const char* what, bool exact_place) {
  char line[96];
  if (exact_place)
    std::snprintf(line, sizeof line, "\r\n%s at %04X:%04X\r\n", what, core->regs.seg[x86::kCs],
                  unsigned(core->regs.eip & 0xFFFF));
  else
    std::snprintf(line, sizeof line, "\r\n%s\r\n", what);
  if (fault_handler) fault_handler(line);
  // Not reached once DOS is up: its fault handler ends the program.
  throw std::logic_error(line);
}

// Runs until the return stub is reached (`until_return`) or for ever (a
// program, which only an exception ends).
void Loop(bool until_return) {
  const auto started = std::chrono::steady_clock::now();
  x86::Cpu& c = Core();
  const Machine_Has_It between_runs;  // and as the caller had it once the loop ends
  for (;;) {
    Enter_Core();
    const x86::Stop_Reason why = c.Run();
    Leave_Core();
    switch (why) {
      case x86::Stop_Reason::Stopped:
        if (returned) {
          returned = false;
          if (until_return) return;
        }
        break;
      case x86::Stop_Reason::Attention:
        c.attention.store(false);
        break;
      case x86::Stop_Reason::Halted:
        Wait_For_Interrupt(c.regs.eflags & kFlagInterrupt);
        break;
      case x86::Stop_Reason::Shutdown:
        Fault("Processor fault", true);
    }
    Deliver_Hardware_Interrupts();
    if (time_limit_ms &&
        std::chrono::steady_clock::now() - started > std::chrono::milliseconds(time_limit_ms))
      Fault("Time limit reached", false);
  }
}

// The processor's registers, kept across a nested run (EXEC from a program,
// a program's handler called from a machine handler) and given back however
// it ends.
struct Saved_Registers {
  x86::Registers regs = Core().regs;
  Saved_Registers() { ++guest_depth; }
  ~Saved_Registers() {
    --guest_depth;
    core->regs = regs;
  }
  Saved_Registers(const Saved_Registers&) = delete;
  Saved_Registers& operator=(const Saved_Registers&) = delete;
};

}  // namespace

bool In_Guest() { return guest_depth > 0; }
void Set_Time_Limit(std::uint32_t milliseconds) { time_limit_ms = milliseconds; }
void Set_Fault_Handler(Fault_Fn fn) { fault_handler = fn; }
void Set_Interrupt_Check(Interrupt_Check_Fn fn) { interrupt_check = fn; }
Regs Guest_Registers() { return core && guest_depth > 0 ? From_Core() : Regs{}; }

void Host_Wrote(std::uint32_t linear, std::uint32_t size) {
  if (!core || size == 0 || linear >= mem::kAddressSpace) return;
  core->Memory_Written(linear, std::min(size, mem::kAddressSpace - linear));
}

void Call(mem::Far_Ptr at, Regs& r) {
  const Saved_Registers keep;
  Regs start = r;
  if (start.ss == 0) {
    start.ss = kMachineStack.seg;
    start.sp = kMachineStack.ofs;
  }
  start.cs = at.seg;
  start.ip = at.ofs;
  // As INT enters a vector, the handler runs with IF and TF clear (neither
  // interrupted nor stepped); the frame keeps them for its IRET.
  start.flags = std::uint16_t(r.flags & ~(kFlagInterrupt | kFlagTrap));
  To_Core(start);
  // The frame an INT would leave: the handler's IRET comes back to the stub.
  Push(std::uint16_t((r.flags & 0x0FD5) | 0x0002));
  Push(kReturnStub.seg);
  Push(kReturnStub.ofs);
  Loop(true);
  const Regs end = From_Core();
  r.ax = end.ax; r.bx = end.bx; r.cx = end.cx; r.dx = end.dx; r.si = end.si; r.di = end.di; r.bp = end.bp;
  r.ds = end.ds; r.es = end.es; r.flags = end.flags;
}

void Run_Program(Regs& r) {
  const Saved_Registers keep;
  x86::Registers& g = core->regs;
  g = x86::Registers{};  // a program starts with clean upper halves and FS, GS 0
  To_Core(r);
  Loop(false);
  Fault("Processor fault", false);  // not reached: only an exception leaves the loop
}

namespace internal {
void Interrupt_Guest(std::uint8_t n) { Core().Enter_Vector(n); }
void Check_Before_Interrupt() {
  if (interrupt_check) interrupt_check();
}
bool Interrupts_Enabled() { return Core().regs.eflags & kFlagInterrupt; }
void Raise_Attention() {
  if (core) core->attention.store(true);
}
void Step_Once() { Core().step_budget = 1; }
void Reset_Core() {
  if (core) core->Reset();
}
}  // namespace internal

}  // namespace cpu
