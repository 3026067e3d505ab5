// The parts that machine::Boot starts, in this order, and stops.
#pragma once
#include "machine/settings.h"
#include "host/screen_host.h"
#include "machine/boot.h"

namespace machine::parts {

void Init_Vectors();                                  // table and ROM handlers (DOS's INT 24h)
void Init_Cpu();                                      // the processor's ROM, timer and keyboard vectors
void Init_Dos(const machine::Settings& c);                 // exceptions, process vectors, drives, handles, memory control blocks
void Init_Ems(const machine::Settings& c);
void Init_Video(const machine::Settings& c, Presentation how);     // BIOS data area, mode, cursor
void Init_Keyboard(const machine::Settings& c);                    // buffer, locks, mouse
void Init_Clock(const machine::Settings& c);
// Attaches the screen host: the real terminal (taken here), the one given, or none.
void Init_Screen(Presentation how, host::Screen_Host* screen);

void Shut_Screen();
void Shut_Dos();

}  // namespace machine::parts
