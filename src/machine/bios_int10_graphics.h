// INT 10h's graphics side (bios_int10_graphics.cpp), for the video service.
#pragma once
#include <cstdint>

#include "machine/interrupts.h"

namespace bios::hw {
// Whether a program may set a graphics mode (DOSGRAPHICS is not off).
void Allow_Graphics(bool on);
bool Graphics_Allowed();
// Sets a graphics mode the adapter draws, and the data area for it.
void Set_Graphics_Mode(std::uint8_t mode, bool clear);
// The services that differ in a graphics mode: true when `r` was one and is done.
bool Graphics_Service(Regs& r);
// 10h: the attribute palette and the DAC, in any mode (blink aside).
void Palette_Service(Regs& r);
}  // namespace bios::hw
