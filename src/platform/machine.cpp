/*
 * Holds one configuration and one presentation mode for the whole program, set by Boot and read
 * back through the accessors.
 */
#include "platform/machine.h"

#include "platform/boot_parts.h"
#include "platform/memory.h"

namespace machine {
namespace { host::Config config; Presentation how = Presentation::Headless; }
void Boot(const host::Config& c, Presentation p) {
  // Both are copied, so the caller's configuration need not outlive this call.
  config = c; how = p;
  mem::Clear_All();
}
const host::Config& Config() { return config; }
Presentation How() { return how; }
void Shut_Down() {}
namespace parts {
void Init_Vectors() {}
void Init_Dos(const host::Config&) {}
void Init_Ems(const host::Config&) {}
void Shut_Dos() {}
}  // namespace parts
}  // namespace machine
