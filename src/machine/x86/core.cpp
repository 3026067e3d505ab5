// The processor's public face: the run loop between instructions (the
// attention flag, the step budget, the single-step trap), interrupt entry,
// and the memory paths that are not the ordinary case (the ROM, the
// graphics window, addresses beyond the buffer).
#include <algorithm>

#include "machine/x86/core_internal.h"

namespace x86 {

Cpu::Cpu(std::uint8_t* memory, std::uint32_t size, Bus bus) : impl_(new Impl(*this, memory, size, bus)) {
  impl_->mmio_on = bus.mmio_read && bus.mmio_write && bus.mmio_from < bus.mmio_to;
  impl_->Update_Pages();
  impl_->Update_Code_Limit();
  Fpu_Reset(impl_->fpu);
}

Cpu::~Cpu() { delete impl_; }

void Cpu::Set_A20(bool on) {
  // With A20 on the masked address reaches 16 MiB, as a 386SX's bus does;
  // what lies beyond the buffer reads as an empty bus.
  impl_->a20_mask = on ? 0xFFFFFF : 0xFFFFF;
  impl_->Update_Code_Limit();
}

void Cpu::Set_Rom(std::uint32_t from, std::uint32_t to) {
  impl_->rom_from = from;
  impl_->rom_to = to;
  impl_->Update_Pages();
}

void Cpu::Request_Stop() { impl_->stop_requested = true; }

void Cpu::Enter_Vector(std::uint8_t vector) {
  impl_->Sync_In();
  impl_->ip = regs.eip & 0xFFFF;
  impl_->Enter(vector);
  regs.eip = impl_->ip;
  impl_->Sync_Out();
}

void Cpu::Memory_Written(std::uint32_t, std::uint32_t) {
  // Every instruction is decoded from memory as it runs: nothing is kept to drop.
}

void Cpu::Reset() {
  impl_->inhibit = false;
  impl_->stop_requested = false;
  Fpu_Reset(impl_->fpu);
}

Stop_Reason Cpu::Run() {
  Impl& c = *impl_;
  c.Sync_In();
  c.ip = regs.eip & 0xFFFF;
  for (;;) {
    if (c.stop_requested) {
      c.stop_requested = false;
      c.Sync_Out();
      return Stop_Reason::Stopped;
    }
    if (attention.load(std::memory_order_relaxed) && !c.inhibit) {
      c.Sync_Out();
      return Stop_Reason::Attention;
    }
    Outcome out;
    if (!(c.flags & kTF) && !c.inhibit && !step_budget) {
      // The ordinary case: instructions back to back until one needs a look
      // between it and the next.
      out = c.Run_Fast();
    } else {
      // After MOV SS the trap waits for the next instruction as interrupts do.
      const bool trap = (c.flags & kTF) != 0;
      c.inhibit = false;
      c.start = c.ip;
      out = c.Execute_Guarded();
      regs.eip = c.ip;
      if (trap && (out == Outcome::Next || out == Outcome::Look || out == Outcome::Halt) && !c.inhibit) {
        // The trap comes after the instruction, with IP after it.
        if (c.Raise(1, c.ip) == Outcome::Stop) out = Outcome::Stop;
        regs.eip = c.ip;
      }
      if (step_budget && --step_budget == 0 && out != Outcome::Stop) {
        c.Sync_Out();
        return out == Outcome::Halt ? Stop_Reason::Halted : Stop_Reason::Stopped;
      }
    }
    if (out == Outcome::Halt) {
      c.Sync_Out();
      return Stop_Reason::Halted;
    }
    if (out == Outcome::Stop) {
      c.stop_requested = false;
      c.Sync_Out();
      return Stop_Reason::Stopped;
    }
  }
}

void Beyond_Limit(int seg) { throw Limit_Fault{std::uint8_t(seg == kSs ? 0x0C : 0x0D)}; }

// ---- interrupts ---------------------------------------------------------------------------------

Outcome Cpu::Impl::Raise(std::uint8_t vector, std::uint32_t return_ip) {
  r.eip = return_ip & 0xFFFF;
  Interrupt_Action action = Interrupt_Action::Enter_Vector;
  if (bus.interrupt) {
    Sync_Out();
    action = bus.interrupt(bus.context, vector);
    // The hook may have changed anything, or run guest code of its own.
    Sync_In();
  }
  switch (action) {
    case Interrupt_Action::Enter_Vector:
      ip = r.eip & 0xFFFF;
      Enter(vector);
      r.eip = ip;
      return Outcome::Entered;
    case Interrupt_Action::Handled:
      ip = r.eip & 0xFFFF;
      return (flags & kTF) || stop_requested ? Outcome::Look : Outcome::Next;
    case Interrupt_Action::Stop: break;
  }
  ip = r.eip & 0xFFFF;
  return Outcome::Stop;
}

void Cpu::Impl::Enter(std::uint8_t vector) {
  const std::uint32_t f = Get_Flags();
  Push16(std::uint16_t(f));
  Push16(r.seg[kCs]);
  Push16(std::uint16_t(ip));
  Set_Flags(f & ~(kIF | kTF));
  const std::uint32_t at = std::uint32_t(vector) * 4;
  const std::uint16_t new_ip = std::uint16_t(Rd8L(at) | Rd8L(at + 1) << 8);
  const std::uint16_t new_cs = std::uint16_t(Rd8L(at + 2) | Rd8L(at + 3) << 8);
  Load_Far(new_cs, new_ip);
}

// ---- memory off the ordinary path ---------------------------------------------------------------

void Cpu::Impl::Update_Pages() {
  for (std::uint32_t p = 0; p < kPages; ++p) {
    const std::uint32_t from = p << 12, to = from + 0x1000;
    std::uint8_t f = 0;
    if (to > size) f |= kPageSlowRead | kPageSlowWrite;
    if (mmio_on && from < bus.mmio_to && to > bus.mmio_from) f |= kPageSlowRead | kPageSlowWrite;
    if (from < rom_to && to > rom_from) f |= kPageSlowWrite;
    page[p] = f;
  }
}

std::uint8_t Cpu::Impl::Read_Slow(std::uint32_t lin) {
  if (mmio_on && lin >= bus.mmio_from && lin < bus.mmio_to) return bus.mmio_read(bus.context, lin);
  if (lin >= size) return 0xFF;
  return mem[lin];
}

void Cpu::Impl::Write_Slow(std::uint32_t lin, std::uint8_t v) {
  if (mmio_on && lin >= bus.mmio_from && lin < bus.mmio_to) {
    bus.mmio_write(bus.context, lin, v);
    return;
  }
  if (lin >= size || (lin >= rom_from && lin < rom_to)) return;
  mem[lin] = v;
}

void Cpu::Impl::Fill_Ibuf() {
  const std::uint32_t lin = (base[kCs] + start) & a20_mask;
  if (start <= 0xFFF0 && lin + 16 <= size && lin + 15 <= a20_mask) {
    std::memcpy(ibuf, mem + lin, 16);
    return;
  }
  // Code is read from the buffer itself, the graphics window's bytes included.
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t a = (base[kCs] + ((start + i) & 0xFFFF)) & a20_mask;
    ibuf[i] = a < size ? mem[a] : 0xFF;
  }
}

}  // namespace x86
