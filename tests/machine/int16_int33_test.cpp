// INT 16h and INT 33h as a DOS program calls them.
#include <gtest/gtest.h>

#include <vector>

#include "host/input.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "support/machine_fixture.h"

namespace {

Regs Int(std::uint8_t n, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax; r.bx = bx; r.cx = cx; r.dx = dx;
  ivt::Interrupt(n, r);
  return r;
}

constexpr std::uint16_t kZero = 0x0040;

TEST(Int16, EnhancedKeysOnlyToTheEnhancedCalls) {
  Test_Machine m;
  const std::uint16_t typed[] = {0x8500 /* F11 */, 0x48E0 /* grey Up */, 0x1E61 /* a */};
  // 00h and 01h: F11 is taken out on the way, the grey key loses its E0h.
  for (std::uint16_t w : typed) bios::hw::Put_Key(w);
  Regs r = Int(0x16, 0x0100);
  EXPECT_EQ(r.flags & kZero, 0);
  EXPECT_EQ(r.ax, 0x4800);
  EXPECT_EQ(Int(0x16, 0x0000).ax, 0x4800) << "01h left the key in the buffer";
  EXPECT_EQ(Int(0x16, 0x0000).ax, 0x1E61);
  EXPECT_EQ(Int(0x16, 0x0100).flags & kZero, kZero) << "ZF: nothing waiting";
  // 10h and 11h: every word as the keyboard made it.
  for (std::uint16_t w : typed) bios::hw::Put_Key(w);
  r = Int(0x16, 0x1100);
  EXPECT_EQ(r.flags & kZero, 0);
  EXPECT_EQ(r.ax, 0x8500);
  for (std::uint16_t w : typed) EXPECT_EQ(Int(0x16, 0x1000).ax, w);
  EXPECT_EQ(Int(0x16, 0x1100).flags & kZero, kZero);
}

TEST(Int16, WaitsForAKeyAndStoresOne) {
  Test_Machine m;
  m.Key(0x2C7A);   // typed while the program waits
  m.Run_Body([] { EXPECT_EQ(Int(0x16, 0x0000).ax, 0x2C7A); });
  // 05h puts a word in the buffer; a full buffer says so in AL.
  EXPECT_EQ(Int(0x16, 0x0500, 0, 0x3920).ax & 0xFF, 0);
  EXPECT_EQ(Int(0x16, 0x1000).ax, 0x3920);
  int stored = 0;
  while ((Int(0x16, 0x0500, 0, 0x1E61).ax & 0xFF) == 0 && stored < 100) ++stored;
  EXPECT_EQ(stored, 15) << "16 slots, one kept free";
}

// A head or tail a program wrote out of the buffer, or odd, is an empty
// buffer, and the next key goes in and comes out as usual.
TEST(Int16, AHeadOrTailOutOfTheBufferIsAnEmptyBuffer) {
  Test_Machine m;
  struct Case { const char* what; std::uint16_t head, tail; };
  const Case cases[] = {
      {"tail past the end", 0x1E, 0x40}, {"odd tail", 0x20, 0x23}, {"odd head", 0x21, 0x1E},
      {"head below the start", 0x00, 0x1E}, {"both wild", 0xFFFF, 0x8001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem::Poke_Word(bios::hw::kBufferHead, c.head);
    mem::Poke_Word(bios::hw::kBufferTail, c.tail);
    EXPECT_EQ(Int(0x16, 0x0100).flags & kZero, kZero);
    EXPECT_EQ(Int(0x16, 0x1100).flags & kZero, kZero);
    bios::hw::Put_Key(0x1E61);
    EXPECT_EQ(Int(0x16, 0x0000).ax, 0x1E61);
    EXPECT_EQ(Int(0x16, 0x0100).flags & kZero, kZero);
  }
}

TEST(Int16, ShiftFlagsFromTheDataArea) {
  Test_Machine m;
  mem::Poke_Byte(0x417, 0x61);   // caps and num lock on, right shift down
  mem::Poke_Byte(0x418, 0x05);   // left Ctrl and SysRq held
  mem::Poke_Byte(0x496, 0x08);   // right Alt held
  EXPECT_EQ(Int(0x16, 0x0200).ax & 0xFF, 0x61);
  EXPECT_EQ(Int(0x16, 0x1200).ax, 0x8961);
  bios::Set_Lock_Flags(false, false);
  EXPECT_EQ(Int(0x16, 0x0200).ax & 0xFF, 0x01);
}

TEST(Int33, ResetShowHideAndTheTextCursor) {
  Test_Machine m;
  Regs r = Int(0x33, 0x0000);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  r = Int(0x33, 0x0003);
  EXPECT_EQ(r.cx, 320) << "reset puts the pointer in the middle";
  EXPECT_EQ(r.dx, 96);
  const std::uint32_t under = mem::Linear(0xB800, (12 * 80 + 40) * 2);
  mem::Poke_Word(under, 0x1741);
  Int(0x33, 0x0001);
  EXPECT_EQ(mem::Peek_Word(under), 0x6041) << "the default masks turn the colours round";
  Int(0x33, 0x0001);   // a second show does not nest above 0
  Int(0x33, 0x0002);
  EXPECT_EQ(mem::Peek_Word(under), 0x1741);
  Int(0x33, 0x0002);
  Int(0x33, 0x0001);
  EXPECT_EQ(mem::Peek_Word(under), 0x1741) << "hidden twice, shown once: still hidden";
  Int(0x33, 0x0001);
  Int(0x33, 0x000A, 0, 0x0000, 0x4F18);   // a cursor of its own: an up arrow in white on red
  EXPECT_EQ(mem::Peek_Word(under), 0x4F18);
  bios::hw::Mouse_Report(host::kMouseMoved, 1, 1);
  EXPECT_EQ(mem::Peek_Word(under), 0x1741) << "the cell is given back when the pointer leaves";
  EXPECT_EQ(mem::Peek_Word(mem::Linear(0xB800, 0)), 0x4F18);

  bios::hw::Reset_Mouse(false);
  EXPECT_EQ(Int(0x33, 0x0000).ax, 0) << "no mouse: no driver";
}

TEST(Int33, PointerButtonsCountsAndRanges) {
  Test_Machine m;
  Int(0x33, 0x0000);
  bios::hw::Mouse_Report(host::kMouseMoved, 11, 6);   // terminal cell 11, 6
  Regs r = Int(0x33, 0x0003);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 40);
  r = Int(0x33, 0x000B);
  EXPECT_EQ(std::int16_t(r.cx), 80 - 320) << "mickeys: 8 a cell across";
  EXPECT_EQ(std::int16_t(r.dx), (40 - 96) * 2) << "16 a cell down";
  EXPECT_EQ(Int(0x33, 0x000B).cx, 0) << "read and cleared";

  // A click: down for the first look, up after it, both counted where they happened.
  bios::hw::Mouse_Report(host::kMouseLeft, 11, 6);
  EXPECT_EQ(Int(0x33, 0x0003).bx, 1);
  EXPECT_EQ(Int(0x33, 0x0003).bx, 0);
  r = Int(0x33, 0x0005, 0);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 40);
  EXPECT_EQ(Int(0x33, 0x0005, 0).bx, 0) << "the count restarts once read";
  r = Int(0x33, 0x0006, 0);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 80);
  // Right button: one not read yet comes up when the next report comes.
  bios::hw::Mouse_Report(host::kMouseRight, 30, 20);
  bios::hw::Mouse_Report(host::kMouseMoved, 31, 20);
  EXPECT_EQ(Int(0x33, 0x0003).bx, 0);
  r = Int(0x33, 0x0005, 1);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 29 * 8);
  EXPECT_EQ(Int(0x33, 0x0006, 1).bx, 1);

  // Ranges hold the pointer in, whether set or moved there.
  Int(0x33, 0x0007, 0, 200, 100);   // given the wrong way round
  Int(0x33, 0x0008, 0, 16, 64);
  r = Int(0x33, 0x0003);
  EXPECT_EQ(r.cx, 200);
  EXPECT_EQ(r.dx, 64);
  Int(0x33, 0x0004, 0, 0, 0);
  r = Int(0x33, 0x0003);
  EXPECT_EQ(r.cx, 100);
  EXPECT_EQ(r.dx, 16);
}

std::vector<Regs> handler_calls;
void Record_Handler(Regs& r) { handler_calls.push_back(r); }

TEST(Int33, EventHandlerGetsTheDriversRegisters) {
  Test_Machine m;
  handler_calls.clear();
  Int(0x33, 0x0000);
  const mem::Far_Ptr at = ivt::Entry_Point(Record_Handler, mem::Far_Ptr{0x0100, 0x2000});
  Regs r;
  r.ax = 0x000C; r.cx = 0x0002 | 0x0004; r.dx = at.ofs; r.es = at.seg;   // left down and up, no moves
  ivt::Interrupt(0x33, r);
  bios::hw::Mouse_Report(host::kMouseMoved, 3, 4);
  EXPECT_TRUE(handler_calls.empty()) << "moves are not asked for";
  bios::hw::Mouse_Report(host::kMouseLeft, 3, 4);
  ASSERT_EQ(handler_calls.size(), 1u);
  EXPECT_EQ(handler_calls[0].ax, 0x0002);
  EXPECT_EQ(handler_calls[0].bx, 1);
  EXPECT_EQ(handler_calls[0].cx, 16);
  EXPECT_EQ(handler_calls[0].dx, 24);
  Int(0x33, 0x0003);
  Int(0x33, 0x0003);
  ASSERT_EQ(handler_calls.size(), 2u);
  EXPECT_EQ(handler_calls[1].ax, 0x0004) << "the click came up";
  EXPECT_EQ(handler_calls[1].bx, 0);
  // 14h swaps in another mask and gives the old handler back.
  r = Regs{};
  r.ax = 0x0014; r.cx = 0x0001;
  ivt::Interrupt(0x33, r);
  EXPECT_EQ(r.cx, 0x0006);
  EXPECT_EQ(r.es, at.seg);
  EXPECT_EQ(r.dx, at.ofs);
  // The program has ended: its handler goes with it, and its pointer too.
  Int(0x33, 0x0001);
  const std::uint16_t under = mem::Peek_Word(mem::Linear(0xB800, (3 * 80 + 2) * 2));
  bios::hw::Dos_Program_Ended();
  EXPECT_NE(mem::Peek_Word(mem::Linear(0xB800, (3 * 80 + 2) * 2)), under) << "the pointer was taken off the screen";
  handler_calls.clear();
  bios::hw::Mouse_Report(host::kMouseMoved, 9, 9);
  EXPECT_TRUE(handler_calls.empty());
}

TEST(Int33, FortyColumnCellsAreSixteenWide) {
  Test_Machine m;
  Int(0x10, 0x0001);
  Int(0x33, 0x0000);
  bios::hw::Mouse_Report(host::kMouseMoved, 21, 2);   // the terminal's column 21: cell 10
  const Regs r = Int(0x33, 0x0003);
  EXPECT_EQ(r.cx, 160);
  EXPECT_EQ(r.dx, 8);
}

}  // namespace
