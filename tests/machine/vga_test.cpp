// The video adapter's graphics modes as DOS programs drive them: the
// graphics controller's write and read modes over the planes, 13h's bytes,
// the CGA modes' memory, INT 10h's pixels, text and palette, the DAC ports,
// the retrace clock and the timer's rate.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/screen_host.h"
#include "host/input.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/cpu_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/vga.h"
#include "machine/vga_font.h"
#include "support/machine_fixture.h"

namespace {

Regs Int10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax; r.bx = bx; r.cx = cx; r.dx = dx;
  ivt::Interrupt(0x10, r);
  return r;
}

void Out(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  vga::Port_Out(port, index);
  vga::Port_Out(std::uint16_t(port + 1), value);
}

// The four planes' bytes at an offset, through read map select.
std::uint32_t Planes_At(std::uint16_t offset) {
  std::uint32_t all = 0;
  for (int i = 0; i < 4; ++i) {
    Out(0x3CE, 4, std::uint8_t(i));
    all |= std::uint32_t(vga::Read(0xA0000u + offset)) << (8 * i);
  }
  Out(0x3CE, 4, 0);
  return all;
}

TEST(Vga, GraphicsControllerWritesThePlanesAsItsModesSay) {
  Test_Machine m;
  struct Case {
    const char* what;
    std::uint8_t write_mode, set_reset, enable, function, bit_mask, map_mask, data;
    std::uint32_t planes;   // the four planes' bytes afterwards, plane 0 lowest
  };
  // Every case starts from the planes 0F, 0F, 0F, 0F latched.
  const Case cases[] = {
      {"mode 0, the byte itself", 0, 0, 0, 0, 0xFF, 0x0F, 0xA5, 0xA5A5A5A5},
      {"mode 0, map mask keeps planes 1 and 3", 0, 0, 0, 0, 0xFF, 0x05, 0xA5, 0x0FA50FA5},
      {"mode 0, set/reset on planes 0 and 2", 0, 0x05, 0x0F, 0, 0xFF, 0x0F, 0x00, 0x00FF00FF},
      {"mode 0, bit mask keeps the latch's low bits", 0, 0, 0, 0, 0xF0, 0x0F, 0xA5, 0xAFAFAFAF},
      {"mode 0, XOR with the latch", 0, 0, 0, 0x18, 0xFF, 0x0F, 0xFF, 0xF0F0F0F0},
      {"mode 0, AND with the latch", 0, 0, 0, 0x08, 0xFF, 0x0F, 0x3C, 0x0C0C0C0C},
      {"mode 1, the latches copied", 1, 0, 0, 0, 0x00, 0x0F, 0x00, 0x0F0F0F0F},
      {"mode 2, colour 1010b under a bit mask", 2, 0, 0, 0, 0x81, 0x0F, 0x0A, 0x8F0E8F0E},
      {"mode 3, set/reset through the rotated byte", 3, 0x06, 0, 0, 0xFF, 0x0F, 0xC0, 0x0FCFCF0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Int10(0x0012);
    Out(0x3CE, 5, 0);
    for (int i = 0; i < 4; ++i) {   // 0F in every plane, then latched
      Out(0x3C4, 2, std::uint8_t(1 << i));
      vga::Write(0xA0000 + 10, 0x0F);
    }
    Out(0x3C4, 2, 0x0F);
    vga::Read(0xA0000 + 10);
    Out(0x3CE, 0, c.set_reset);
    Out(0x3CE, 1, c.enable);
    Out(0x3CE, 3, c.function);
    Out(0x3CE, 8, c.bit_mask);
    Out(0x3C4, 2, c.map_mask);
    Out(0x3CE, 5, c.write_mode);
    vga::Write(0xA0000 + 10, c.data);
    Out(0x3CE, 5, 0);
    EXPECT_EQ(Planes_At(10), c.planes) << std::hex << Planes_At(10);
  }
}

TEST(Vga, ReadModeOneComparesColours) {
  Test_Machine m;
  Int10(0x0012);
  for (int x = 0; x < 8; ++x) Int10(0x0C00 | std::uint8_t(x), 0, std::uint16_t(x), 0);   // colours 0-7
  Out(0x3CE, 2, 5);       // compare with colour 5
  Out(0x3CE, 7, 0x0F);
  Out(0x3CE, 5, 0x08);
  EXPECT_EQ(vga::Read(0xA0000), 0x04) << "only pixel 5 (bit 2 from the left) matches";
  Out(0x3CE, 7, 0x01);    // plane 0 alone: the odd colours
  EXPECT_EQ(vga::Read(0xA0000), 0x55);
}

TEST(Vga, PixelsOfEveryModeRoundTripAndShowInTheFrame) {
  Test_Machine m;
  for (const std::uint8_t mode : {0x04, 0x05, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13}) {
    SCOPED_TRACE(int(mode));
    Int10(mode);
    EXPECT_EQ(bios::Video_Mode(), mode);
    const int colours = mode == 0x13 ? 256 : mode == 0x06 ? 2 : mode <= 0x05 ? 4 : 16;
    const int w = vga::Width(), h = vga::Height();
    const int xs[] = {0, 1, 7, 8, w / 2 + 3, w - 1};
    const int ys[] = {0, 1, h / 2, h - 1};
    int n = 0;
    for (int y : ys)
      for (int x : xs) Int10(std::uint16_t(0x0C00 | (++n * 7 % colours)), 0, std::uint16_t(x), std::uint16_t(y));
    n = 0;
    host::Graphics_Frame f;
    vga::Capture(f);
    ASSERT_EQ(f.width, w);
    ASSERT_EQ(f.height, h);
    for (int y : ys)
      for (int x : xs) {
        const int want = ++n * 7 % colours;
        EXPECT_EQ(Int10(0x0D00, 0, std::uint16_t(x), std::uint16_t(y)).al(), want) << x << "," << y;
        EXPECT_EQ(f.pixels[std::size_t(y * w + x)], want) << x << "," << y;
      }
    EXPECT_EQ(f.pixels[std::size_t(2 * w + 2)], 0) << "a pixel not drawn";
    // XOR: drawn twice, gone (13h has no XOR).
    if (mode != 0x13) {
      Int10(0x0C81, 0, 5, 5);
      EXPECT_EQ(Int10(0x0D00, 0, 5, 5).al(), 1);
      Int10(0x0C81, 0, 5, 5);
      EXPECT_EQ(Int10(0x0D00, 0, 5, 5).al(), 0);
    }
  }
}

TEST(Vga, MemoryLayoutsAreTheAdaptersOwn) {
  Test_Machine m;
  Int10(0x0013);
  vga::Write(0xA0000 + 320 * 2 + 5, 0x42);
  EXPECT_EQ(Int10(0x0D00, 0, 5, 2).al(), 0x42) << "13h: a byte a pixel, row after row";
  EXPECT_EQ(vga::Read(0xA0000 + 320 * 2 + 5), 0x42);
  // Unchained (as games set it): plane x mod 4, 80 bytes a row.
  Out(0x3C4, 4, 0x06);
  Out(0x3C4, 2, 0x02);
  vga::Write(0xA0000 + 80 * 3 + 10, 0x77);
  EXPECT_EQ(vga::Get_Pixel(41, 3), 0x77);
  Int10(0x0004);
  Int10(0x0C03, 0, 2, 1);   // row 1 is in the odd half
  EXPECT_EQ(mem::Peek_Byte(0xB8000 + 0x2000), 0x0C);
  host::Graphics_Frame f;
  vga::Capture(f);
  EXPECT_FALSE(vga::Changed());
  mem::Poke_Byte(0xB8000 + 80, 0x40);   // row 2, pixel 0: colour 1
  EXPECT_EQ(vga::Get_Pixel(0, 2), 1);
  EXPECT_TRUE(vga::Changed()) << "a direct write to B800h is seen";
  Int10(0x0012);
  vga::Write(0xA0000 + 80 + 1, 0x80);
  EXPECT_EQ(vga::Get_Pixel(8, 1), 15) << "12h: 80 bytes a row over four planes";
}

TEST(Vga, PaletteThroughPortsAndInt10ReachesTheFrame) {
  Test_Machine m;
  Int10(0x0013);
  vga::Port_Out(0x3C8, 200);
  for (const std::uint8_t v : {63, 32, 1}) vga::Port_Out(0x3C9, v);
  vga::Port_Out(0x3C7, 200);
  std::uint8_t got[3];
  for (std::uint8_t& g : got) vga::Port_In(0x3C9, g);
  EXPECT_EQ(got[0], 63);
  EXPECT_EQ(got[1], 32);
  EXPECT_EQ(got[2], 1);
  Int10(0x1010, 201, 0x0A0B, 0x0C00);   // red 0Ch, green 0Ah, blue 0Bh
  const Regs r = Int10(0x1015, 201);
  EXPECT_EQ(r.dx >> 8, 0x0C);
  EXPECT_EQ(r.cx, 0x0A0B);
  host::Graphics_Frame f;
  vga::Capture(f);
  EXPECT_EQ(f.palette[200], 0xFF8204u);
  EXPECT_EQ(f.palette[201], 0x30282Cu);
  EXPECT_EQ(f.palette[1], 0x0000AAu) << "the default DAC starts with the 16 colours";
  // 16 colours: pixel value -> attribute register -> DAC.
  Int10(0x0012);
  vga::Capture(f);
  EXPECT_EQ(f.palette[6], 0xAA5500u) << "brown through attribute 14h";
  EXPECT_EQ(f.palette[12], 0xFF5555u);
  Int10(0x1000, 0x3F02);   // colour 2 shows white
  vga::Port_In(0x3DA, got[0]);
  vga::Port_Out(0x3C0, 3);
  vga::Port_Out(0x3C0, 0x04);   // colour 3 shows red, through the port
  vga::Capture(f);
  EXPECT_EQ(f.palette[2], 0xFFFFFFu);
  EXPECT_EQ(f.palette[3], 0xAA0000u);
  EXPECT_EQ(Int10(0x1007, 0x0002).bx >> 8, 0x3F);
  // CGA: palette 0 bright is green, red, yellow.
  Int10(0x0004);
  Int10(0x0B00, 0x0100);
  Int10(0x0B00, 0x0011);   // background blue, intensity on
  vga::Capture(f);
  EXPECT_EQ(f.palette[0], 0x0000AAu);
  EXPECT_EQ(f.palette[1], 0x55FF55u);
  EXPECT_EQ(f.palette[3], 0xFFFF55u);
}

TEST(Vga, TextInGraphicsModesUsesTheFontAndTheCursor) {
  Test_Machine m;
  for (const std::uint8_t mode : {0x13, 0x12}) {
    SCOPED_TRACE(int(mode));
    Int10(mode);
    const int h = vga::Char_Height();
    EXPECT_EQ(mem::Peek_Byte(0x484) + 1, vga::Height() / h);
    Int10(0x0200, 0, 0, 0x0102);   // row 1, column 2
    Int10(0x0E41, 0x000E);         // 'A' in yellow
    std::uint8_t glyph[8];
    vga::Glyph('A', glyph);
    for (int line = 0; line < h; ++line)
      for (int i = 0; i < 8; ++i) {
        const bool on = glyph[line * 8 / h] & (0x80 >> i);
        ASSERT_EQ(vga::Get_Pixel(16 + i, h + line), on ? 14 : 0) << i << "," << line;
      }
    EXPECT_EQ(Int10(0x0300).dx, 0x0103) << "the cursor went on";
    // The last row's line feed scrolls the pixels up a text row.
    Int10(0x0200, 0, 0, std::uint16_t((vga::Text_Rows() - 1) << 8));
    Int10(0x0E41, 0x000E);
    Int10(0x0E0A);
    EXPECT_EQ(vga::Get_Pixel(3, (vga::Text_Rows() - 2) * h), 14) << "the A moved up a row";
  }
}

TEST(Vga, RetraceComesSeventyTimesASecond) {
  int starts = 0;
  bool was = true;
  for (std::int64_t ns = 1000000; ns < 1001000000; ns += 20000) {
    const bool now = vga::In_Vertical_Retrace(ns);
    if (now && !was) ++starts;
    was = now;
  }
  EXPECT_EQ(starts, 70);
}

TEST(Vga, TimerReloadSetsTheTickRate) {
  Test_Machine m;
  EXPECT_EQ(cpu::Tick_Micros(), 54925);
  cpu::Port_Out(0x43, 0x36);   // channel 0, low then high byte, square wave
  cpu::Port_Out(0x40, 0x95);   // 1,193,182 / 70 = 17,045 = 4295h
  cpu::Port_Out(0x40, 0x42);
  EXPECT_EQ(cpu::Tick_Micros(), 14285);
  cpu::Port_Out(0x43, 0x36);
  cpu::Port_Out(0x40, 0x00);
  cpu::Port_Out(0x40, 0x00);
  EXPECT_EQ(cpu::Tick_Micros(), 54925) << "0 is 65,536";
}

}  // namespace

namespace {

TEST(Vga, MouseInGraphicsModesCountsInTheModesPixels) {
  Test_Machine m;
  Int10(0x0012);
  Regs r;
  r.ax = 0x0000;
  ivt::Interrupt(0x33, r);
  r.ax = 0x0003;
  ivt::Interrupt(0x33, r);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 240) << "the middle of 480 lines";
  bios::hw::Mouse_Report(host::kMouseMoved, 80, 25);   // the picture's last cell
  r.ax = 0x0003;
  ivt::Interrupt(0x33, r);
  EXPECT_EQ(r.cx, 632);
  EXPECT_EQ(r.dx, 460);
  // CGA: B800h holds pixels; the text cursor must not be drawn there.
  Int10(0x0004);
  r.ax = 0x0000;
  ivt::Interrupt(0x33, r);
  r.ax = 0x0001;
  ivt::Interrupt(0x33, r);
  bios::hw::Mouse_Report(host::kMouseMoved, 1, 1);
  for (std::uint32_t i = 0; i < 0x4000; ++i) ASSERT_EQ(mem::Peek_Byte(0xB8000 + i), 0) << i;
}

}  // namespace

namespace {

TEST(Vga, EgaPagesAreDrawnAsideAndShownByTheirStart) {
  Test_Machine m;
  Int10(0x000D);   // 8 pages of 2000h bytes
  Int10(0x0C05, 0x0100, 7, 4);   // colour 5 at (7, 4) on page 1
  Int10(0x0200, 0x0100, 0, 0x0000);
  Int10(0x0E41, 0x010E);         // 'A' through teletype goes to the active page: 0
  EXPECT_EQ(Int10(0x0D00, 0x0100, 7, 4).al(), 5);
  EXPECT_EQ(Int10(0x0D00, 0x0000, 7, 4).al(), 0) << "page 0 is untouched";
  host::Graphics_Frame f;
  vga::Capture(f);
  EXPECT_EQ(f.pixels[4 * 320 + 7], 0);
  EXPECT_EQ(f.pixels[0 * 320 + 3], 14) << "the A's top row on page 0";
  Int10(0x0501);
  EXPECT_EQ(bios::hw::Active_Page(), 1);
  EXPECT_TRUE(vga::Changed());
  vga::Capture(f);
  EXPECT_EQ(f.pixels[4 * 320 + 7], 5) << "page 1 shown";
  EXPECT_EQ(f.pixels[0 * 320 + 3], 0);
  Int10(0x0509);   // no page 9: nothing changes
  EXPECT_EQ(bios::hw::Active_Page(), 1);
}

}  // namespace
