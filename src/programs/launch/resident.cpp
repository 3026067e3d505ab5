/*
 * Gives typed access to the resident area, whose quiet and image_out fields serve as switches.
 */
#include "programs/launch/resident.h"

Resident& Resident_Part() { return *reinterpret_cast<Resident*>(mem::Ptr(rt::Resident_Area())); }

void Set_Swap_Messages(bool on) { Resident_Part().quiet = on ? 0 : 1; }
bool Swap_Messages_On() { return Resident_Part().quiet == 0; }
void Clear_Run_State() { Resident_Part().image_out = 0; }
