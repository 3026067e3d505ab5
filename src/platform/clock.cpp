/*
 * Gives the start-up steps and the terminal shutdown empty bodies, so calling them changes
 * nothing.
 */
#include "platform/boot_parts.h"

namespace machine::parts {
void Init_Video(const host::Config&, Presentation) {}
void Init_Keyboard(const host::Config&, Presentation) {}
void Init_Clock(const host::Config&) {}
void Init_Terminal(Presentation) {}
void Shut_Terminal() {}
}  // namespace machine::parts
