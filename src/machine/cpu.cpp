// The processor: Unicorn in 16-bit mode over the machine's address space.
//
// The first megabyte is mapped onto the machine's own bytes; the 64 KiB above
// it are mapped onto linear 0 again, so FFFF:0010 wraps as it does with A20
// off (DOS 5 runs programs that way while the HMA is unused).
//
// Unicorn delivers every INT n, exception and invalid opcode to a hook
// instead of the real-mode vector table, so the hooks do what the processor
// would: push the flags and the return address and jump through the vector.
// A vector (or a far jump or call) that reaches a machine handler stops the
// emulation, and the run loop, outside Unicorn, calls the handler; so a
// handler may run more guest code (a nested EXEC, INT 23h) or end the program
// by an exception, both plain C++ on our side.
#include "machine/cpu.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "machine/cpu_internal.h"
#include "machine/cpu_unicorn.h"
#include "machine/dos.h"
#include "machine/dos_int21.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

namespace cpu {

namespace {

constexpr std::uint16_t kFlagCarry = 0x0001, kFlagZero = 0x0040, kFlagTrap = 0x0100, kFlagInterrupt = 0x0200;
constexpr std::uint16_t kReported = kFlagCarry | kFlagZero;  // what a machine handler hands back
constexpr std::uint64_t kNever = 0xFFFFFFFFFFFFFFFFull;     // no address stops the run by itself

enum class Stop { None, Trap, Returned, Tick, Wrapped };

struct Pending {
  Stop kind = Stop::None;
  Handler_Fn fn = nullptr;
  bool via_int = false;  // INT n straight to a machine handler: no frame was pushed
  std::uint8_t intno = 0;
};

uc_engine* uc = nullptr;
const Unicorn_Api* U = nullptr;  // set once the library is loaded
bool tried = false;
Pending pending;
std::atomic<bool> running{false};
std::atomic<bool> tick_wanted{false};  // the ticker asks; the emulation stops itself
int guest_depth = 0;
std::uint32_t time_limit_ms = 0;

// ---- registers --------------------------------------------------------------------------------
std::uint16_t Get(int reg) {
  std::uint16_t v = 0;
  U->reg_read(uc, reg, &v);
  return v;
}
void Put(int reg, std::uint16_t v) { U->reg_write(uc, reg, &v); }

// ---- the stack, as the processor uses it ------------------------------------------------------
void Push(std::uint16_t v) {
  const std::uint16_t ss = Get(UC_X86_REG_SS);
  const auto sp = std::uint16_t(Get(UC_X86_REG_SP) - 2);
  Put(UC_X86_REG_SP, sp);
  mem::Poke_Word(mem::Linear(ss, sp) & 0xFFFFF, v);
}

// Enters vector `n` as the processor does: flags, CS and IP pushed (IP as it
// stands: after an INT, at a faulting instruction), IF and TF cleared.
void Enter_Vector(std::uint8_t n) {
  const std::uint16_t flags = Get(UC_X86_REG_FLAGS);
  Push(flags);
  Push(Get(UC_X86_REG_CS));
  Push(Get(UC_X86_REG_IP));
  Put(UC_X86_REG_FLAGS, std::uint16_t(flags & ~(kFlagInterrupt | kFlagTrap)));
  const mem::Far_Ptr v = ivt::Get_Vector(n);
  Put(UC_X86_REG_CS, v.seg);
  Put(UC_X86_REG_IP, v.ofs);
}

void On_Interrupt(uc_engine*, std::uint32_t intno, void*) {
  const std::uint16_t cs = Get(UC_X86_REG_CS), ip = Get(UC_X86_REG_IP);
  if (intno == kTrapInt) {
    const std::uint32_t at = mem::Linear(cs, std::uint16_t(ip - 2));
    if (at == kReturnStub.Linear()) {
      pending = {Stop::Returned};
      U->emu_stop(uc);
      return;
    }
    if (Handler_Fn fn = ivt::internal::Handler_At(at)) {
      pending = {Stop::Trap, fn, false, 0};
      U->emu_stop(uc);
      return;
    }
  }
  const auto n = std::uint8_t(intno);
  if (Handler_Fn fn = ivt::internal::Handler_At(ivt::Get_Vector(n).Linear())) {
    pending = {Stop::Trap, fn, true, n};
    U->emu_stop(uc);
    return;
  }
  Enter_Vector(n);
}

// An invalid opcode stops the run; the loop enters INT 6 with IP at it.
bool On_Invalid(uc_engine*, void*) { return false; }

std::uint32_t On_In(uc_engine*, std::uint32_t port, int size, void*) {
  const std::uint32_t lo = Port_In(std::uint16_t(port));
  if (size == 1) return lo & 0xFF;
  return (lo & 0xFF) | (Port_In(std::uint16_t(port + 1)) & 0xFF) << 8;
}

void On_Out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void*) {
  Port_Out(std::uint16_t(port), std::uint8_t(value));
  if (size > 1) Port_Out(std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

// The timer's hardware interrupt needs the emulation to stop now and then:
// one thread asks it to, 18.2 times a second, while guest code runs, and the
// emulation stops itself at the start of its next block. Stopping it from the
// other thread (uc_emu_stop there) can catch it translating a block, and the
// block it keeps is wrong: a program whose code shares pages with the data
// it writes (so its code is translated again and again) went astray.
void Ticker() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(kTickMicros));
    Ticker_Woke().store(true);
    if (running.load()) tick_wanted.store(true);
  }
}

// A guest write through the wrap (FFFF:0010 and up) lands in low memory,
// which the emulator knows as another page than the one it translated the
// low code from, so that code would go on running stale. The hook notes the
// bytes; the emulation stops at the start of the next block (as a processor
// needs a jump before it runs code it has just written: stopping in the
// hook itself would run the write again), and the run loop drops the
// translations there before it goes on. Dropping them here, inside the
// emulator's store, would refill the very entry of its address cache that
// the store is using: the alias and its low page share one.
std::uint32_t wrapped_from = 0, wrapped_to = 0;  // low addresses written through the wrap

void On_Wrapped_Write(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void*) {
  const auto from = std::uint32_t(address - 0x100000);
  const auto to = std::min<std::uint32_t>(from + std::uint32_t(size), 0x10000);
  if (wrapped_to == 0) wrapped_from = from;
  wrapped_from = std::min(wrapped_from, from);
  wrapped_to = std::max(wrapped_to, to);
}

void Drop_Wrapped_Writes() {
  if (wrapped_to == 0) return;
  U->ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t(wrapped_from), std::uint64_t(wrapped_to));
  wrapped_from = wrapped_to = 0;
}

void On_Block(uc_engine*, std::uint64_t, std::uint32_t, void*) {
  if (wrapped_to) {
    pending = {Stop::Wrapped};
    U->emu_stop(uc);
    return;
  }
  if (!tick_wanted.load(std::memory_order_relaxed) || !tick_wanted.exchange(false)) return;
  pending = {Stop::Tick};
  U->emu_stop(uc);
}

bool Open() {
  if (tried) return uc != nullptr;
  tried = true;
  U = Unicorn();
  if (!U) return false;
  if (U->open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
    uc = nullptr;
    return false;
  }
  std::uint8_t* base = mem::Base();
  if (U->mem_map_ptr(uc, 0, 0x100000, UC_PROT_ALL, base) != UC_ERR_OK ||
      U->mem_map_ptr(uc, 0x100000, mem::kAddressSpace - 0x100000, UC_PROT_ALL, base) != UC_ERR_OK) {
    U->close(uc);
    uc = nullptr;
    return false;
  }
  uc_hook h;
  U->hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(On_Interrupt), nullptr, 1, 0);
  U->hook_add(uc, &h, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(On_Invalid), nullptr, 1, 0);
  U->hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(On_In), nullptr, 1, 0, UC_X86_INS_IN);
  U->hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(On_Out), nullptr, 1, 0, UC_X86_INS_OUT);
  U->hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(On_Block), nullptr, 1, 0);
  U->hook_add(uc, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(On_Wrapped_Write), nullptr, 0x100000,
              mem::kAddressSpace - 1);
  std::thread(Ticker).detach();
  return true;
}

// ---- Regs to and from the processor -----------------------------------------------------------
// The registers of Regs in one batch each way, in this order.
constexpr int kBatch[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                          UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS,
                          UC_X86_REG_SP, UC_X86_REG_CS, UC_X86_REG_IP, UC_X86_REG_FLAGS};
constexpr int kBatchSize = int(sizeof kBatch / sizeof kBatch[0]);

void Batch_Pointers(Regs& r, void* (&p)[kBatchSize]) {
  void* const fields[kBatchSize] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp,
                                    &r.ds, &r.es, &r.ss, &r.sp, &r.cs, &r.ip, &r.flags};
  std::memcpy(p, fields, sizeof fields);
}

void Load(const Regs& regs) {
  Regs r = regs;
  r.flags = std::uint16_t((r.flags & 0x0FD5) | 0x0002);
  void* p[kBatchSize];
  Batch_Pointers(r, p);
  U->reg_write_batch(uc, const_cast<int*>(kBatch), p, kBatchSize);
}

// Writes only the registers that differ from `was` (a segment register
// written costs the emulator a reload, so a handler's usual answer in AX and
// the flags stays cheap).
void Load_Changed(const Regs& was, const Regs& regs) {
  Regs r = regs, old = was;
  r.flags = std::uint16_t((r.flags & 0x0FD5) | 0x0002);
  void* now_p[kBatchSize];
  void* old_p[kBatchSize];
  Batch_Pointers(r, now_p);
  Batch_Pointers(old, old_p);
  int ids[kBatchSize];
  void* vals[kBatchSize];
  int n = 0;
  for (int i = 0; i < kBatchSize; ++i)
    if (*static_cast<std::uint16_t*>(now_p[i]) != *static_cast<std::uint16_t*>(old_p[i])) {
      ids[n] = kBatch[i];
      vals[n++] = now_p[i];
    }
  if (n) U->reg_write_batch(uc, ids, vals, n);
}

Regs Store() {
  Regs r;
  void* p[kBatchSize];
  Batch_Pointers(r, p);
  U->reg_read_batch(uc, const_cast<int*>(kBatch), p, kBatchSize);
  return r;
}

// Calls a machine handler the guest reached, and hands its registers back:
// CF and ZF into the caller's flags (live ones after INT n straight to the
// handler, the stacked ones when the stub's IRET will pop them).
void Run_Handler(const Pending& p) {
  Regs r = Store();
  const Regs before = r;
  p.fn(r);
  // DOS reached through its stub (a program that hooked INT 21h chains to
  // it) writes memory as INT 21h does.
  const int intno = p.via_int ? p.intno : p.fn == dos::int21::Dispatch ? 0x21 : -1;
  Note_Handler_Writes(intno, before);
  if (p.via_int) Note_Poll(p.intno, before, r);
  r.cs = before.cs;
  r.ip = before.ip;
  if (p.via_int) {
    r.flags = std::uint16_t((before.flags & ~kReported) | (r.flags & kReported));
    Load_Changed(before, r);
    return;
  }
  const std::uint16_t handler_flags = r.flags;
  r.flags = before.flags;
  Load(r);
  const std::uint32_t stacked = mem::Linear(r.ss, std::uint16_t(r.sp + 4)) & 0xFFFFF;
  const std::uint16_t f = mem::Peek_Word(stacked);
  mem::Poke_Word(stacked, std::uint16_t((f & ~kReported) | (handler_flags & kReported)));
}

// A program that ran into something the processor cannot go on from.
// The emulator keeps IP exact only for faults of its own (an access outside
// the mapping leaves it at the start of the block), so those are named bare.
[[noreturn]] void Fault(const char* what, bool exact_place = true) {
  char line[96];
  if (exact_place)
    std::snprintf(line, sizeof line, "\r\n%s at %04X:%04X\r\n", what, Get(UC_X86_REG_CS), Get(UC_X86_REG_IP));
  else
    std::snprintf(line, sizeof line, "\r\n%s\r\n", what);
  Report_Line(line);
  dos::Terminate(0xFF);
}

// Runs until the return stub is reached (`until_return`) or forever (a
// program, which only an exception ends).
void Loop(bool until_return) {
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    Deliver_Hardware_Interrupts();
    pending = {};
    const std::uint16_t cs = Get(UC_X86_REG_CS), ip = Get(UC_X86_REG_IP);
    running.store(true);
    const uc_err err = U->emu_start(uc, mem::Linear(cs, ip), kNever, 0, 0);
    running.store(false);
    Drop_Wrapped_Writes();
    if (err == UC_ERR_INSN_INVALID) {
      Enter_Vector(6);
      continue;
    }
    if (err == UC_ERR_READ_UNMAPPED || err == UC_ERR_WRITE_UNMAPPED || err == UC_ERR_FETCH_UNMAPPED)
      Fault("Memory fault", false);  // an address beyond the megabyte (a 32-bit offset)
    if (err != UC_ERR_OK) Fault("Processor fault");
    switch (pending.kind) {
      case Stop::Returned:
        if (until_return) return;
        break;
      case Stop::Trap:
        try {
          // A copy: the handler may run guest code, whose stops reuse `pending`.
          const Pending trap = pending;
          Run_Handler(trap);
        } catch (const Resume& go_on) {
          Load(go_on.r);
        }
        break;
      case Stop::Tick:  // only the ticker's: no HLT to look for
      case Stop::Wrapped:
        break;
      case Stop::None:
        if (mem::Peek_Byte((mem::Linear(Get(UC_X86_REG_CS), Get(UC_X86_REG_IP)) - 1) & 0xFFFFF) == 0xF4)
          Wait_For_Interrupt(Get(UC_X86_REG_FLAGS) & kFlagInterrupt);
        break;
    }
    if (time_limit_ms &&
        std::chrono::steady_clock::now() - started > std::chrono::milliseconds(time_limit_ms))
      Fault("Time limit reached", false);
  }
}

// The processor's whole state, kept across a nested run (EXEC from a program,
// a program's handler called from a machine handler).
struct Saved_Context {
  uc_context* ctx = nullptr;
  Saved_Context() {
    ++guest_depth;
    if (guest_depth > 1 && U->context_alloc(uc, &ctx) == UC_ERR_OK) U->context_save(uc, ctx);
  }
  ~Saved_Context() {
    --guest_depth;
    if (ctx) {
      U->context_restore(uc, ctx);
      U->context_free(ctx);
    }
  }
  Saved_Context(const Saved_Context&) = delete;
  Saved_Context& operator=(const Saved_Context&) = delete;
};

}  // namespace

bool Available() { return Open(); }
bool In_Guest() { return guest_depth > 0; }
void Set_Time_Limit(std::uint32_t milliseconds) { time_limit_ms = milliseconds; }
Regs Guest_Registers() { return uc && guest_depth > 0 ? Store() : Regs{}; }

void Host_Wrote(std::uint32_t linear, std::uint32_t size) {
  if (!uc || size == 0 || linear >= mem::kAddressSpace) return;
  // The range must stay inside what is mapped: the emulator's page tables
  // are not there beyond it.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(linear) + size, mem::kAddressSpace);
  U->ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t(linear), end);
  // What is written below 64 KiB shows at the wrap above 1 MiB too (and the
  // other way round): its code there is dropped as well.
  if (linear < 0x10000) {
    const std::uint64_t to = std::min<std::uint64_t>(end, 0x10000);
    U->ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t(linear) + 0x100000, to + 0x100000);
  } else if (linear >= 0x100000) {
    U->ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t(linear) - 0x100000, end - 0x100000);
  }
}

void Call(mem::Far_Ptr at, Regs& r) {
  if (!Open()) return;
  Saved_Context keep;
  Regs start = r;
  if (start.ss == 0) {
    start.ss = kMachineStack.seg;
    start.sp = kMachineStack.ofs;
  }
  start.cs = kReturnStub.seg;
  start.ip = kReturnStub.ofs;
  Load(start);
  // The frame an INT would leave: the handler's IRET comes back to the stub.
  Push(std::uint16_t((r.flags & 0x0FD5) | 0x0002));
  Push(kReturnStub.seg);
  Push(kReturnStub.ofs);
  Put(UC_X86_REG_CS, at.seg);
  Put(UC_X86_REG_IP, at.ofs);
  Loop(true);
  const Regs end = Store();
  r.ax = end.ax; r.bx = end.bx; r.cx = end.cx; r.dx = end.dx; r.si = end.si; r.di = end.di; r.bp = end.bp;
  r.ds = end.ds; r.es = end.es; r.flags = end.flags;
}

void Run_Program(Regs& r) {
  if (!Open()) dos::Terminate(0xFF);
  Saved_Context keep;
  Load(r);
  Loop(false);
  dos::Terminate(0xFF);  // not reached: only an exception leaves the loop
}

namespace internal {
void Interrupt_Guest(std::uint8_t n) { Enter_Vector(n); }
bool Interrupts_Enabled() { return Get(UC_X86_REG_FLAGS) & kFlagInterrupt; }
}  // namespace internal

}  // namespace cpu
