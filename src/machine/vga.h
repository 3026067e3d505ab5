// The video adapter's graphics side: a VGA with its EGA and CGA modes. The
// planar memory behind A000h (four planes, the sequencer's map mask, the
// graphics controller's set/reset, bit mask, read map, write modes 0-3 and
// latches), 13h's 64,000 bytes (chained over the planes, or unchained as
// games use it), the CGA modes' interleaved memory at B800h, the attribute
// palette and the DAC, the status port's retrace at 70 Hz; and the frame as
// an image of palette indices with the colours they stand for, which the
// screen host draws.
#pragma once
#include <cstdint>

namespace host {
struct Graphics_Frame;
}

namespace vga {

// The graphics modes the adapter draws: 04h-06h, 0Dh, 0Eh, 10h, 12h, 13h.
bool Is_Graphics_Mode(std::uint8_t mode);
// Sets a graphics mode (registers, palette, data area; memory cleared
// unless `clear` is false) or, for a text mode, puts the adapter back to
// text (the caller sets the text mode itself).
void Set_Mode(std::uint8_t mode, bool clear);
void Text_Mode();
bool Graphics();                 // a graphics mode is set
std::uint8_t Mode();
int Width();
int Height();
int Char_Height();               // scan lines of a text row in this mode (8, 14 or 16)
int Text_Rows();

// The window A0000h-AFFFFh as the processor reads and writes it.
std::uint8_t Read(std::uint32_t linear);
void Write(std::uint32_t linear, std::uint8_t value);

// The adapter's ports (3C0h-3CFh, 3D4h/3D5h, 3DAh): true when the port is one.
bool Port_In(std::uint16_t port, std::uint8_t& value);
bool Port_Out(std::uint16_t port, std::uint8_t value);
// The status port at a moment of the adapter's 70 Hz frame clock: bit 3
// in the vertical retrace, bit 0 whenever the display is blanked.
bool In_Vertical_Retrace(std::int64_t nanoseconds);

// INT 10h 0Ch and 0Dh: a pixel in the current mode; a colour with bit 7
// set is XORed in (not in 13h). `base`: where the page starts in the
// planes (the EGA modes' pages; 13h unchained).
void Put_Pixel(int x, int y, std::uint8_t colour, std::uint32_t base = 0);
std::uint8_t Get_Pixel(int x, int y, std::uint32_t base = 0);
// A pixel as the display shows it, from the CRT controller's start address.
std::uint8_t Shown_Pixel(int x, int y);
// The CRT controller's start address (INT 10h 05h in the EGA modes).
void Set_Start_Address(std::uint16_t at);
// A character of the ROM font in text cell (column, row): foreground where
// the glyph has a dot, 0 elsewhere (bit 7: XORed, the rest left alone).
void Draw_Char(int column, int row, std::uint8_t ch, std::uint8_t colour, std::uint32_t base = 0);

// Palette: the attribute controller's 16 registers and overscan, the DAC's
// 256 colours of 6 bits each.
void Set_Attribute(int index, std::uint8_t value);
std::uint8_t Attribute(int index);
void Set_Dac(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void Dac(int index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
// INT 10h 0Bh in the CGA modes: the background (and in mode 4 the border) or
// the palette (0 green, red, brown; 1 cyan, magenta, white).
void Cga_Background(std::uint8_t colour);
void Cga_Palette(std::uint8_t which);

// The shown frame. True when anything that shows changed since the last
// Capture (memory, palette, mode).
bool Changed();
void Capture(host::Graphics_Frame& frame);

}  // namespace vga
