// The parts that machine::Boot starts, in this order, and stops.
#pragma once
#include "host/config.h"
#include "machine/machine.h"

namespace machine::parts {

void Init_Vectors();                                  // table and ROM handlers (DOS's INT 24h)
void Init_Dos(const host::Config& c);                 // drives, handles, memory control blocks
void Init_Ems(const host::Config& c);
void Init_Video(const host::Config& c, Presentation how);     // BIOS data area, mode, cursor
void Init_Keyboard(const host::Config& c, Presentation how);  // buffer, locks, mouse
void Init_Clock(const host::Config& c);
void Init_Terminal(Presentation how);                 // takes the terminal (Terminal only)

void Shut_Terminal();
void Shut_Dos();

}  // namespace machine::parts
