// The one-byte opcodes: a switch on the opcode byte after the prefixes.
#include "machine/x86/core_internal.h"

namespace x86 {

Outcome Cpu::Impl::Execute() {
  Fill_Ibuf();
  seg_over = -1;
  o32 = a32 = false;
  amask = 0xFFFF;
  rep = 0;
  const std::uint8_t op = F8();
  switch (op) {
    case 0x90: return Outcome::Next;
    case 0xF4: return Outcome::Halt;
    case 0xCC: return Raise(3, ip);
    case 0xCD: {
      const std::uint8_t n = F8();
      return Raise(n, ip);
    }
    default: return Fault(6);
  }
}

}  // namespace x86
