// The interrupt vector table at 0000:0000 and the code that vectors point at.
// Machine and program handlers are host functions entered at a far address of
// their own, where a small stub (a trap into the machine, then IRET) stands;
// a vector holds that address like any other far pointer, so getting,
// saving, exchanging and chaining vectors work as on the PC, for the
// machine's programs and for DOS programs on the processor alike.
#pragma once
#include <cstdint>

#include "machine/memory.h"

struct Regs {
  std::uint16_t ax{}, bx{}, cx{}, dx{}, si{}, di{}, bp{}, ds{}, es{}, flags{};
  // Where guest code stands: the return address of the INT, and its stack.
  // A handler leaves these alone; SS 0 asks ivt::Call for the machine's stack.
  std::uint16_t cs{}, ip{}, ss{}, sp{};
  std::uint8_t al() const { return std::uint8_t(ax); }
  std::uint8_t ah() const { return std::uint8_t(ax >> 8); }
  void set_al(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
  void set_ah(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
};

using Handler_Fn = void (*)(Regs&);

namespace ivt {

mem::Far_Ptr Get_Vector(std::uint8_t n);            // the table entry itself
void Set_Vector(std::uint8_t n, mem::Far_Ptr p);

// Gives `fn` an entry address. With `at` given, the entry is at that far
// address (a handler that lives in a program's resident code); otherwise the
// machine picks one in its own ROM segment. The same fn gets the same address.
mem::Far_Ptr Entry_Point(Handler_Fn fn, mem::Far_Ptr at = {});

// Enters the code at `p` with the registers as given, as INT would (flags
// and a return address pushed): a machine handler is called directly, guest
// code runs on the processor until it returns. A bare IRET does nothing.
void Call(mem::Far_Ptr p, Regs& r);

// INT n: calls whatever vector n points at.
inline void Interrupt(std::uint8_t n, Regs& r) { Call(Get_Vector(n), r); }

}  // namespace ivt
