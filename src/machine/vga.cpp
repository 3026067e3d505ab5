// The adapter's graphics modes, registers and palette. The planes live here
// (the processor reaches them through its window at A000h); the CGA modes'
// memory is the ordinary B800h of the address space.
#include "machine/vga.h"

#include <cstring>

#include "host/screen_host.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/memory.h"
#include "machine/vga_font.h"

namespace vga {

namespace {
constexpr std::uint32_t kWindow = 0xA0000;
constexpr std::uint32_t kCgaMemory = 0xB8000;
// Whole nanoseconds: a frame is 14285714 and the retrace below 1020408.
constexpr std::int64_t kFrameNs = 1000000000 / 70;
constexpr std::int64_t kRetraceNs = kFrameNs / 14;   // about the 32 blank lines of 449

// Sequencer registers: 2 map mask, 4 memory mode (bit 3 chain 4).
// Graphics controller: 0 set/reset, 1 enable set/reset, 2 colour compare,
// 3 rotate and function, 4 read map, 5 mode (write mode, read mode in bit
// 3), 6 miscellaneous, 7 colour don't care, 8 bit mask.
// Attribute controller: 0-15 palette, 10h mode, 11h overscan, 12h plane
// enable, 13h panning, 14h colour select.
struct Adapter {
  // One instance holds the whole adapter state, shared by the port, memory, drawing and capture
  // functions. In text mode `graphics` is false and `mode` is 3.
  std::uint8_t mode = 3;
  bool graphics = false;
  // Four planes of 64 KiB. The 16-colour modes keep one bit of each pixel in every plane; mode 13h
  // keeps whole pixel bytes, spread over the planes by the low two bits of the address.
  std::uint8_t planes[4][0x10000]{};
  // The plane bytes of the last read through the window. Planar writes combine with them, so what
  // a write stores depends on the read before it.
  std::uint8_t latch[4]{};
  std::uint8_t seq_index = 0, seq[8]{0, 0, 0x0F, 0, 0x0E};
  std::uint8_t gc_index = 0, gc[9]{0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
  std::uint8_t crtc_index = 0, crtc[0x20]{};
  std::uint8_t attr_index = 0, attr[0x15]{};
  // Port 3C0h takes index and data in turn; this says that the next write is data.
  bool attr_data_next = false;
  std::uint8_t dac[256][3]{};
  std::uint8_t dac_read = 0, dac_write = 0, dac_read_part = 0, dac_write_part = 0;
  // Collects red, green and blue until the third byte arrives, so a frame does not show a
  // half-changed colour.
  std::uint8_t dac_in[3]{};
  std::uint8_t pel_mask = 0xFF;
  // A row of kSets in Capture: 0 or 1, or 2 for mode 5.
  std::uint8_t cga_background = 0, cga_palette = 1;
  bool cga_bright = true;
  // Starts true so that the first frame counts as new; Capture clears it.
  bool changed = true;
  std::uint8_t cga_seen[0x4000]{};   // B800h as the last frame showed it
};
Adapter A;

// The CGA's 16 colours, 6 bits a component, brown's green halved.
void Cga_Colour(int n, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  // The intensity bit adds 15h to each component: colour 8 is dark grey (15h each) and 15 is white
  // (3Fh each). Only colour 6 has its green replaced; 14 stays yellow.
  const std::uint8_t hi = (n & 8) ? 0x15 : 0;
  r = std::uint8_t(((n & 4) ? 0x2A : 0) + hi);
  g = std::uint8_t(((n & 2) ? 0x2A : 0) + hi);
  b = std::uint8_t(((n & 1) ? 0x2A : 0) + hi);
  if (n == 6) g = 0x15;
}

// The EGA's 64 colours: bits 0-2 blue, green, red at two thirds, bits 3-5 at one third.
void Ega_Colour(int n, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  // Palette value 14h, used for attribute 6, gives red 2Ah, green 15h and blue 0, which is the
  // CGA's brown.
  r = std::uint8_t(((n & 4) ? 0x2A : 0) + ((n & 0x20) ? 0x15 : 0));
  g = std::uint8_t(((n & 2) ? 0x2A : 0) + ((n & 0x10) ? 0x15 : 0));
  b = std::uint8_t(((n & 1) ? 0x2A : 0) + ((n & 0x08) ? 0x15 : 0));
}

// The DAC as a VGA BIOS loads it for 13h: the 16 colours, 16 greys, then
// hues at three intensities and three saturations; for the 16-colour modes
// its first 64 entries are the EGA's colours (the 200-line modes' being the
// CGA's 16 over again).
void Load_Dac(std::uint8_t mode) {
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* d = A.dac[i];
    if (mode == 0x13) {
      if (i < 16) Cga_Colour(i, d[0], d[1], d[2]);
      else if (i < 32) {
        static constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
        d[0] = d[1] = d[2] = kGrey[i - 16];
      } else if (i < 248) {
        // 24 hues round the wheel for each of 9 (intensity, saturation) pairs.
        const int k = i - 32, hue = k % 24, set = k / 24;
        static constexpr int kHigh[3] = {63, 28, 16};
        // `set / 3` picks the intensity and `set % 3` the saturation, by lifting the lowest
        // component to 0, 2/7 or 4/7 of the highest. For 63 that is 0, 18 and 36.
        const int high = kHigh[set / 3], low = high * (set % 3) * 2 / 7;
        // The wheel has six sectors of four steps, and in each one component moves between low and
        // high. Entry 33 is hue 1 of set 0: rise is 63 * 1 / 4 = 15, giving (63, 15, 0). Entry 36
        // starts sector 1 with fall still at 63, which is yellow.
        const int sector = hue / 4, step = hue % 4;
        const int rise = low + (high - low) * step / 4, fall = high - (high - low) * step / 4;
        int rgb[3];
        switch (sector) {
          case 0: rgb[0] = high; rgb[1] = rise; rgb[2] = low; break;   // red to yellow
          case 1: rgb[0] = fall; rgb[1] = high; rgb[2] = low; break;
          case 2: rgb[0] = low; rgb[1] = high; rgb[2] = rise; break;
          case 3: rgb[0] = low; rgb[1] = fall; rgb[2] = high; break;
          case 4: rgb[0] = rise; rgb[1] = low; rgb[2] = high; break;
          default: rgb[0] = high; rgb[1] = low; rgb[2] = fall; break;
        }
        for (int c = 0; c < 3; ++c) d[c] = std::uint8_t(rgb[c]);
      } else {
        d[0] = d[1] = d[2] = 0;
      }
    } else if (!Is_Graphics_Mode(mode)) {
      Ega_Colour(i & 0x3F, d[0], d[1], d[2]);   // text: the EGA's colours over all four blocks
    } else if (i < 64) {
      // Bit 4 of the index selects the bright half, matching the palette Set_Mode loads for these
      // modes: attribute 8 holds 10h, and entry 10h is colour 8.
      if (mode == 0x0D || mode == 0x0E) Cga_Colour((i & 7) | ((i & 0x10) ? 8 : 0), d[0], d[1], d[2]);
      else Ega_Colour(i, d[0], d[1], d[2]);
    } else {
      d[0] = d[1] = d[2] = 0;
    }
  }
}

// These modes keep their pixels in ordinary memory at B800h, not in the planes, so reading,
// writing, drawing and change detection each treat them apart.
bool Cga() { return A.graphics && A.mode >= 0x04 && A.mode <= 0x06; }
bool Chained() { return A.seq[4] & 0x08; }

// Rotates right by the count in bits 0-2: 01h by 1 becomes 80h.
std::uint8_t Rotated(std::uint8_t v) {
  const int n = A.gc[3] & 7;
  return n ? std::uint8_t((v >> n) | (v << (8 - n))) : v;
}

// A byte through the graphics controller into the planes the map mask enables.
void Planar_Write(std::uint32_t at, std::uint8_t v) {
  // The write mode chooses a byte for each plane, the function combines it with the latch, the bit
  // mask merges the two, and the map mask decides which planes are stored.
  const int write_mode = A.gc[5] & 3;
  std::uint8_t mask = A.gc[8];
  std::uint8_t data[4];
  switch (write_mode) {
    case 0: {
      const std::uint8_t r = Rotated(v);
      for (int i = 0; i < 4; ++i)
        data[i] = (A.gc[1] >> i & 1) ? ((A.gc[0] >> i & 1) ? 0xFF : 0x00) : r;
      break;
    }
    // Copies the latches, eight pixels at once, and ignores the processor's byte, the function and
    // the bit mask. Hence the early return; only the map mask still applies.
    case 1:
      for (int i = 0; i < 4; ++i)
        if (A.seq[2] >> i & 1) A.planes[i][at] = A.latch[i];
      return;
    // The low four bits of the byte are a colour: bit i fills the whole byte of plane i.
    case 2:
      for (int i = 0; i < 4; ++i) data[i] = (v >> i & 1) ? 0xFF : 0x00;
      break;
    default:   // 3: the rotated byte masks, set/reset gives the colour
      mask = std::uint8_t(mask & Rotated(v));
      for (int i = 0; i < 4; ++i) data[i] = (A.gc[0] >> i & 1) ? 0xFF : 0x00;
      break;
  }
  for (int i = 0; i < 4; ++i) {
    std::uint8_t d = data[i];
    switch (A.gc[3] >> 3 & 3) {
      case 1: d &= A.latch[i]; break;
      case 2: d |= A.latch[i]; break;
      case 3: d ^= A.latch[i]; break;
      default: break;
    }
    // Bits outside the mask come from the latch, not from the memory at this address, so a program
    // must read the address first to keep the neighbouring pixels. With mask 80h, latch 0Fh and
    // data FFh the result is 8Fh.
    d = std::uint8_t((d & mask) | (A.latch[i] & ~mask));
    if (A.seq[2] >> i & 1) A.planes[i][at] = d;
  }
}

// Loads all four latches in either read mode, because later planar writes use them.
std::uint8_t Planar_Read(std::uint32_t at) {
  for (int i = 0; i < 4; ++i) A.latch[i] = A.planes[i][at];
  if (!(A.gc[5] & 0x08)) return A.latch[A.gc[4] & 3];
  // Read mode 1: a bit for each pixel whose colour matches the compare
  // colour in the planes that "don't care" does not leave out.
  std::uint8_t result = 0xFF;
  // With compare colour 5 and all planes cared for, a bit stays 1 only where planes 0 and 2 hold 1
  // and planes 1 and 3 hold 0. If no plane is cared for, the result is FFh.
  for (int i = 0; i < 4; ++i) {
    if (!(A.gc[7] >> i & 1)) continue;
    const std::uint8_t want = (A.gc[2] >> i & 1) ? 0xFF : 0x00;
    result &= std::uint8_t(~(A.latch[i] ^ want));
  }
  return result;
}

std::uint32_t Start_Address() { return std::uint32_t(A.crtc[0x0C]) << 8 | A.crtc[0x0D]; }

// The CGA modes' byte of pixel (x, y): even rows from B800:0000, odd from B800:2000.
std::uint8_t* Cga_Byte(int x, int y, int pixels_a_byte) {
  // For pixel (5, 3) at four pixels a byte the offset is 2000h + 80 + 1 = 2051h.
  return mem::Ptr(kCgaMemory + (y & 1) * 0x2000u + std::uint32_t(y >> 1) * 80u + std::uint32_t(x / pixels_a_byte));
}

std::uint32_t Bytes_A_Row() { return std::uint32_t(Width() / 8); }

}  // namespace

// Bit 7 is dropped before the test, so 93h counts as mode 13h.
bool Is_Graphics_Mode(std::uint8_t mode) {
  mode &= 0x7F;
  return (mode >= 0x04 && mode <= 0x06) || mode == 0x0D || mode == 0x0E || mode == 0x10 || mode == 0x12 ||
         mode == 0x13;
}

bool Graphics() { return A.graphics; }
std::uint8_t Mode() { return A.mode; }

int Width() {
  switch (A.mode) {
    case 0x04: case 0x05: case 0x0D: case 0x13: return 320;
    default: return 640;
  }
}
int Height() {
  switch (A.mode) {
    case 0x10: return 350;
    case 0x12: return 480;
    default: return 200;
  }
}
// Gives 25 text rows for 350 lines (14 each) and 200 lines (8 each), and 30 for 480 lines (16
// each).
int Char_Height() { return A.mode == 0x10 ? 14 : A.mode == 0x12 ? 16 : 8; }
int Text_Rows() { return Height() / Char_Height(); }

void Text_Mode() {
  A.graphics = false;
  A.mode = 3;
  A.seq[4] = 0x02;
  // Sends colour 6 to 14h (brown) and colours 8-15 to 38h-3Fh, the bright entries of the EGA
  // colours that Load_Dac sets up.
  for (int i = 0; i < 16; ++i) A.attr[i] = std::uint8_t(i < 8 ? (i == 6 ? 0x14 : i) : 0x38 + i - 8);
  A.attr[0x11] = 0;
  Load_Dac(3);
  A.changed = true;
}

void Set_Mode(std::uint8_t mode, bool clear) {
  mode &= 0x7F;
  if (!Is_Graphics_Mode(mode)) {
    Text_Mode();
    return;
  }
  // Must be set before Width() is called below, since that reads A.mode.
  A.mode = mode;
  A.graphics = true;
  std::memset(A.seq, 0, sizeof A.seq);
  A.seq[2] = 0x0F;
  // 0Eh has the chain 4 bit set, so mode 13h starts with linear addressing; a program may clear it
  // later through port 3C5h.
  A.seq[4] = mode == 0x13 ? 0x0E : 0x06;
  std::memset(A.gc, 0, sizeof A.gc);
  A.gc[6] = 0x05;
  A.gc[7] = 0x0F;
  A.gc[8] = 0xFF;
  if (mode == 0x13) A.gc[5] = 0x40;
  // Also puts the display start address back to 0.
  std::memset(A.crtc, 0, sizeof A.crtc);
  A.crtc[0x13] = std::uint8_t(mode == 0x13 ? 40 : Width() / 16);
  A.attr_data_next = false;
  // The attribute palette: the identity for 13h and the 200-line modes (on
  // the CGA half of the DAC), the EGA's colours for the 350- and 480-line ones.
  for (int i = 0; i < 16; ++i) {
    if (mode == 0x10 || mode == 0x12) A.attr[i] = std::uint8_t(i < 8 ? (i == 6 ? 0x14 : i) : 0x38 + i - 8);
    else if (mode == 0x0D || mode == 0x0E) A.attr[i] = std::uint8_t(i < 8 ? i : 0x10 + i - 8);
    else A.attr[i] = std::uint8_t(i);
  }
  // Bit 7 is clear in both values, so Capture takes all six palette bits and not the colour select
  // register's low two.
  A.attr[0x10] = mode == 0x13 ? 0x41 : 0x01;
  A.attr[0x11] = 0;
  A.attr[0x12] = 0x0F;
  A.attr[0x13] = 0;
  A.attr[0x14] = 0;
  A.pel_mask = 0xFF;
  Load_Dac(mode);
  A.cga_background = 0;
  A.cga_palette = mode == 0x05 ? 2 : 1;   // mode 5: the colour burst off, cyan, red, white
  A.cga_bright = true;
  // Without `clear`, the planes and the CGA memory keep what they held before the mode change.
  if (clear) {
    std::memset(A.planes, 0, sizeof A.planes);
    if (mode <= 0x06) std::memset(mem::Ptr(kCgaMemory), 0, 0x4000);
  }
  A.changed = true;
}

// Text and CGA modes pass straight through to memory. Otherwise the address is taken as an offset
// into the window and wraps at 64 KiB.
std::uint8_t Read(std::uint32_t linear) {
  const std::uint32_t at = (linear - kWindow) & 0xFFFF;
  if (!A.graphics || Cga()) return mem::Peek_Byte(linear);
  if (A.mode == 0x13 && Chained()) {
    // In chained mode the low two address bits choose the plane: offset 5 is plane 1, byte 1. The
    // latches are loaded here too, for planar writes after a program turns chaining off.
    for (int i = 0; i < 4; ++i) A.latch[i] = A.planes[i][at >> 2];
    return A.planes[at & 3][at >> 2];
  }
  return Planar_Read(at);
}

void Write(std::uint32_t linear, std::uint8_t value) {
  const std::uint32_t at = (linear - kWindow) & 0xFFFF;
  if (!A.graphics || Cga()) {
    // Does not set A.changed; Changed() finds writes to CGA memory by comparing it with the last
    // frame.
    mem::Poke_Byte(linear, value);
    return;
  }
  A.changed = true;
  // A chained write stores the byte as it is, past the map mask, the latches and the graphics
  // controller.
  if (A.mode == 0x13 && Chained()) A.planes[at & 3][at >> 2] = value;
  else Planar_Write(at, value);
}

bool In_Vertical_Retrace(std::int64_t ns) { return ns % kFrameNs < kRetraceNs; }

// False means that the port is not the adapter's, and v is then left alone. An index beyond a
// register array reads as 0.
bool Port_In(std::uint16_t port, std::uint8_t& v) {
  switch (port) {
    case 0x3C0: v = A.attr_index; return true;
    case 0x3C1: v = A.attr_index < sizeof A.attr ? A.attr[A.attr_index] : 0; return true;
    case 0x3C4: v = A.seq_index; return true;
    case 0x3C5: v = A.seq_index < sizeof A.seq ? A.seq[A.seq_index] : 0; return true;
    case 0x3C6: v = A.pel_mask; return true;
    case 0x3C7: v = A.dac_read_part ? 0x00 : 0x03; return true;   // reading or writing
    case 0x3C8: v = A.dac_write; return true;
    case 0x3C9:
      // Three reads give red, green and blue, then the index moves on; as a byte, it wraps from
      // 255 to 0.
      v = A.dac[A.dac_read][A.dac_read_part];
      if (++A.dac_read_part == 3) { A.dac_read_part = 0; ++A.dac_read; }
      return true;
    case 0x3CC: v = 0x63; return true;   // colour, RAM on, 25 MHz clock
    case 0x3CE: v = A.gc_index; return true;
    case 0x3CF: v = A.gc_index < sizeof A.gc ? A.gc[A.gc_index] : 0; return true;
    case 0x3D4: v = A.crtc_index; return true;
    case 0x3D5: v = A.crtc[A.crtc_index & 0x1F]; return true;
    case 0x3DA:
      // Reading the status also sets the attribute controller to take an index.
      A.attr_data_next = false;
      v = bios::Read_Status_Port();
      return true;
    default: return false;
  }
}

bool Port_Out(std::uint16_t port, std::uint8_t v) {
  switch (port) {
    case 0x3C0:
      // Any write flips the turn, including data for an index past the end of attr, which is
      // dropped. Reading 3DAh puts the turn back to index.
      if (!A.attr_data_next) A.attr_index = v & 0x1F;
      else if (A.attr_index < sizeof A.attr) { A.attr[A.attr_index] = v; A.changed = true; }
      A.attr_data_next = !A.attr_data_next;
      return true;
    case 0x3C4: A.seq_index = v & 7; return true;
    case 0x3C5: A.seq[A.seq_index] = v; return true;
    case 0x3C6: A.pel_mask = v; A.changed = true; return true;
    case 0x3C7: A.dac_read = v; A.dac_read_part = 0; return true;
    // Starts again at red, so an unfinished triple is given up.
    case 0x3C8: A.dac_write = v; A.dac_write_part = 0; return true;
    case 0x3C9:
      A.dac_in[A.dac_write_part] = v & 0x3F;
      if (++A.dac_write_part == 3) {
        std::memcpy(A.dac[A.dac_write], A.dac_in, 3);
        A.dac_write_part = 0;
        ++A.dac_write;
        A.changed = true;
      }
      return true;
    case 0x3CE: A.gc_index = v & 0x0F; return true;
    case 0x3CF:
      // The index can reach 15 but there are nine registers, hence the test. The sequencer and
      // CRTC indexes are masked to the size of their arrays and need none.
      if (A.gc_index < sizeof A.gc) A.gc[A.gc_index] = v;
      return true;
    case 0x3D4: A.crtc_index = v & 0x1F; return true;
    case 0x3D5:
      A.crtc[A.crtc_index] = v;
      A.changed = true;
      return true;
    default: return false;
  }
}

// Writes the pixel store directly, without the map mask, latches or write mode. Bit 7 of the
// colour asks for XOR except in mode 13h, where it belongs to the colour. `base` counts bytes
// within a plane and matters only in the 16-colour modes.
void Put_Pixel(int x, int y, std::uint8_t colour, std::uint32_t base) {
  if (!A.graphics || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  const bool xor_in = colour & 0x80;
  A.changed = true;
  if (A.mode == 0x13) {
    const std::uint32_t at = std::uint32_t(y) * 320 + std::uint32_t(x);
    A.planes[at & 3][at >> 2] = colour;
    return;
  }
  if (Cga()) {
    const int bits = A.mode == 0x06 ? 1 : 2;
    std::uint8_t* p = Cga_Byte(x, y, 8 / bits);
    // The leftmost pixel sits in the highest bits. In a four-colour mode x = 5 is the second pixel
    // of byte 1: shift 4, mask 30h.
    const int shift = 8 - bits - (x % (8 / bits)) * bits;
    const std::uint8_t mask = std::uint8_t(((1 << bits) - 1) << shift);
    const std::uint8_t value = std::uint8_t((colour << shift) & mask);
    *p = xor_in ? std::uint8_t(*p ^ value) : std::uint8_t((*p & ~mask) | value);
    return;
  }
  // Wraps at 64 KiB, so a page that starts near the end of the planes goes on at their beginning.
  // In a 640-wide mode with base 0, pixel (9, 2) is byte 161, bit 40h.
  const std::uint32_t at = (base + std::uint32_t(y) * Bytes_A_Row() + std::uint32_t(x / 8)) & 0xFFFF;
  const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
  for (int i = 0; i < 4; ++i) {
    std::uint8_t& b = A.planes[i][at];
    const bool on = colour >> i & 1;
    // A plane whose colour bit is 0 stays as it is, so drawing the same pixel twice restores the
    // screen.
    if (xor_in) { if (on) b ^= bit; }
    else b = on ? std::uint8_t(b | bit) : std::uint8_t(b & ~bit);
  }
}

std::uint8_t Get_Pixel(int x, int y, std::uint32_t base) {
  if (!A.graphics || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  if (A.mode == 0x13) {
    if (Chained()) {
      const std::uint32_t at = std::uint32_t(y) * 320 + std::uint32_t(x);
      return A.planes[at & 3][at >> 2];
    }
    // Unchained, each plane byte address holds four pixels and `base` applies, which lets a
    // program show other pages. At base 0 it is the same cell as in chained mode: (5, 1) is plane
    // 1, byte 81 either way.
    return A.planes[x & 3][(base + std::uint32_t(y) * 80 + std::uint32_t(x >> 2)) & 0xFFFF];
  }
  if (Cga()) {
    const int bits = A.mode == 0x06 ? 1 : 2;
    const int shift = 8 - bits - (x % (8 / bits)) * bits;
    return std::uint8_t(*Cga_Byte(x, y, 8 / bits) >> shift & ((1 << bits) - 1));
  }
  const std::uint32_t at = (base + std::uint32_t(y) * Bytes_A_Row() + std::uint32_t(x / 8)) & 0xFFFF;
  const int shift = 7 - (x & 7);
  std::uint8_t c = 0;
  for (int i = 0; i < 4; ++i) c |= std::uint8_t((A.planes[i][at] >> shift & 1) << i);
  // Planes switched off in the plane enable register count as 0 here, though their memory is kept.
  return std::uint8_t(c & A.attr[0x12]);
}

std::uint8_t Shown_Pixel(int x, int y) { return Get_Pixel(x, y, Start_Address()); }

void Set_Start_Address(std::uint16_t at) {
  A.crtc[0x0C] = std::uint8_t(at >> 8);
  A.crtc[0x0D] = std::uint8_t(at);
  A.changed = true;
}

void Draw_Char(int column, int row, std::uint8_t ch, std::uint8_t colour, std::uint32_t base) {
  std::uint8_t glyph[8];
  Glyph(ch, glyph);
  const int h = Char_Height();
  const bool xor_in = colour & 0x80 && A.mode != 0x13;
  const std::uint8_t fg = A.mode == 0x13 ? colour : std::uint8_t(colour & 0x7F);
  for (int line = 0; line < h; ++line) {
    // Stretches the eight glyph rows over the character height: at 16 each row is drawn twice, at
    // 14 rows 3 and 7 once and the others twice.
    const std::uint8_t dots = glyph[line * 8 / h];
    for (int i = 0; i < 8; ++i) {
      const int x = column * 8 + i, y = row * h + line;
      const bool on = dots & (0x80 >> i);
      // With XOR only the lit dots are touched and the background shows through; otherwise the
      // unlit dots are painted in colour 0.
      if (xor_in) { if (on) Put_Pixel(x, y, std::uint8_t(0x80 | fg), base); }
      else Put_Pixel(x, y, on ? fg : 0, base);
    }
  }
}

void Set_Attribute(int index, std::uint8_t value) {
  if (index >= 0 && index < int(sizeof A.attr)) A.attr[index] = value;
  A.changed = true;
}
std::uint8_t Attribute(int index) { return index >= 0 && index < int(sizeof A.attr) ? A.attr[index] : 0; }

void Set_Dac(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::uint8_t* d = A.dac[index & 0xFF];
  d[0] = red & 0x3F;
  d[1] = green & 0x3F;
  d[2] = blue & 0x3F;
  A.changed = true;
}
void Dac(int index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  const std::uint8_t* d = A.dac[index & 0xFF];
  red = d[0];
  green = d[1];
  blue = d[2];
}

// Bit 4 is not part of the background: it makes the other three colours of the four-colour modes
// bright.
void Cga_Background(std::uint8_t colour) {
  A.cga_background = colour & 0x0F;
  A.cga_bright = colour & 0x10;
  A.changed = true;
}
void Cga_Palette(std::uint8_t which) {
  A.cga_palette = which & 1;
  A.changed = true;
}

bool Changed() {
  if (A.changed) return true;
  // Reached only when the flag is clear, so the 16 KiB comparison is skipped when a change is
  // already known.
  return Cga() && std::memcmp(A.cga_seen, mem::Ptr(kCgaMemory), sizeof A.cga_seen) != 0;
}

// Fills the frame with colour numbers and a separate palette, and takes the present picture as
// seen, so Changed() gives false until something is altered.
void Capture(host::Graphics_Frame& f) {
  A.changed = false;
  if (Cga()) std::memcpy(A.cga_seen, mem::Ptr(kCgaMemory), sizeof A.cga_seen);
  f.width = Width();
  f.height = Height();
  f.aspect_x = 4;
  f.aspect_y = 3;
  f.pixels.resize(std::size_t(f.width) * std::size_t(f.height));
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.pixels[std::size_t(y) * std::size_t(f.width) + std::size_t(x)] = Shown_Pixel(x, y);
  auto rgb = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Repeats the top bits at the bottom so the full range is reached: 63 becomes 255, 2Ah becomes
    // 170 and 0 stays 0.
    auto eight = [](std::uint8_t v) { return std::uint32_t((v << 2) | (v >> 4)); };
    return eight(r) << 16 | eight(g) << 8 | eight(b);
  };
  std::uint8_t r, g, b;
  for (std::uint32_t& p : f.palette) p = 0;
  if (Cga()) {
    // 0 is the background; mode 6's one colour is white, the 4-colour modes'
    // three are the palette's (mode 5's: cyan, red, white).
    static constexpr std::uint8_t kSets[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
    Cga_Colour(A.mode == 0x06 ? 0 : A.cga_background, r, g, b);
    f.palette[0] = rgb(r, g, b);
    for (int i = 1; i < 4; ++i) {
      // With palette 1 and bright on, pixel value 1 is 3 + 8 = 11, light cyan.
      const int n = A.mode == 0x06 ? 15 : kSets[A.cga_palette][i - 1] + (A.cga_bright ? 8 : 0);
      Cga_Colour(n, r, g, b);
      f.palette[i] = rgb(r, g, b);
    }
    return;
  }
  for (int i = 0; i < 256; ++i) {
    int index = i;
    // In mode 13h a pixel value is itself the DAC index; the other modes go through the 16
    // attribute registers.
    if (A.mode != 0x13) {
      if (i >= 16) break;
      index = A.attr[i] & 0x3F;
      // With bit 7 of the mode register set, colour select replaces bits 4-5 of the index; the
      // line below adds bits 6-7 either way. For palette value 14h and colour select 06h, that
      // gives 24h and then 64h.
      if (A.attr[0x10] & 0x80) index = (index & 0x0F) | (A.attr[0x14] & 0x03) << 4;
      index |= (A.attr[0x14] & 0x0C) << 4;
    }
    index &= A.pel_mask;
    Dac(index, r, g, b);
    f.palette[i] = rgb(r, g, b);
  }
}

}  // namespace vga
