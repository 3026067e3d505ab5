// INT 21h console calls: standard input redirected to a file, and the
// keyboard with the DOS line editor and Ctrl-C through INT 23h.
#include <gtest/gtest.h>

#include "machine/dos.h"
#include "machine/interrupts.h"
#include "support/int21_call.h"
#include "support/machine_fixture.h"

namespace {

// Points handle `target` at a new file or an existing one opened for reading.
void Redirect(std::uint16_t target, const std::string& name, bool create) {
  std::uint16_t h = 0;
  ASSERT_EQ(create ? dos::Create(name, 0, h) : dos::Open(name, 0, h), 0) << name;
  ASSERT_EQ(dos::Force_Duplicate(h, target), 0);
  ASSERT_EQ(dos::Close(h), 0);
}

std::string Line_At(std::uint16_t ofs) {
  const std::uint8_t* p = mem::Ptr(kScratchSeg, ofs);
  return std::string(reinterpret_cast<const char*>(p + 2), p[1]);
}

// Bytes come from the file; at its end no call waits for a key (the
// machine has none queued: a wait would end the test with a failure).
TEST(Int21Console, ReadsRedirectedStandardInput) {
  Test_Machine m;
  m.Write_File("IN.TXT", "ab\rline two\r\n");
  Redirect(0, "IN.TXT", false);
  Redirect(1, "OUT.TXT", true);
  EXPECT_EQ(Int21(0x0B00, {}).al(), 0xFF);
  EXPECT_EQ(Int21(0x0100, {}).al(), 'a');    // echoed
  EXPECT_EQ(Int21(0x0800, {}).al(), 'b');    // not echoed
  Regs r = Int21(0x0600, {.dx = 0xFF});
  EXPECT_EQ(r.al(), '\r');
  EXPECT_FALSE(r.flags & 0x40);
  mem::Poke_Byte(mem::Linear(kScratchSeg, kBuf), 20);
  Int21(0x0A00, {.dx = kBuf});
  EXPECT_EQ(Line_At(kBuf), "line two");
  EXPECT_EQ(Int21(0x0100, {}).al(), '\n');
  // The end: nothing waiting, nothing read, no wait.
  EXPECT_EQ(Int21(0x0B00, {}).al(), 0x00);
  EXPECT_EQ(Int21(0x0100, {}).al(), 0);
  r = Int21(0x0600, {.dx = 0xFF});
  EXPECT_TRUE(r.flags & 0x40);
  Int21(0x0A00, {.dx = kBuf});
  EXPECT_EQ(Line_At(kBuf), "");
  Put_Asciiz(kName, "done$");
  Int21(0x0900, {.dx = kName});
  dos::Close(1);
  EXPECT_EQ(m.Read_File("OUT.TXT"), "aline two\r\n\rdone");
}

TEST(Int21Console, LineEditorTemplateKeys) {
  Test_Machine m;
  Redirect(1, "ECHO.TXT", true);
  constexpr std::uint16_t kF1 = 0x3B00, kF3 = 0x3D00, kEnter = 0x1C0D, kBack = 0x0E08, kEsc = 0x011B;
  m.Keys("hello");
  m.Key(kEnter);
  m.Key(kF1);
  m.Key(kF1);
  m.Keys("y");
  m.Key(kF3);
  m.Key(kEnter);
  m.Keys("abc");
  m.Key(kBack);
  m.Key(kEsc);
  m.Keys("okay");  // one more than the buffer takes: the last key beeps
  m.Key(kEnter);
  mem::Poke_Byte(mem::Linear(kScratchSeg, kBuf), 20);
  Int21(0x0A00, {.dx = kBuf});
  EXPECT_EQ(Line_At(kBuf), "hello");
  Int21(0x0A00, {.dx = kBuf});
  EXPECT_EQ(Line_At(kBuf), "heylo");
  mem::Poke_Byte(mem::Linear(kScratchSeg, kBuf), 4);
  mem::Poke_Byte(mem::Linear(kScratchSeg, kBuf + 1), 0);
  Int21(0x0A00, {.dx = kBuf});
  EXPECT_EQ(Line_At(kBuf), "oka");
  EXPECT_EQ(mem::Peek_Byte(mem::Linear(kScratchSeg, kBuf + 5)), '\r');
  dos::Close(1);
  EXPECT_EQ(m.Read_File("ECHO.TXT"), "hello\rheylo\rabc\b \b\\\r\noka\a\r");
}

// CON read through a handle gives a whole edited line with CR LF, in pieces.
TEST(Int21Console, ConsoleHandleReadsALine) {
  Test_Machine m;
  m.Keys("dir\r");
  Regs r = Int21(0x3F00, {.bx = 0, .cx = 3, .dx = kBuf});
  EXPECT_EQ(r.ax, 3);
  r = Int21(0x3F00, {.bx = 0, .cx = 10, .dx = kBuf + 3});
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem::Ptr(kScratchSeg, kBuf)), 5), "dir\r\n");
}

int breaks = 0;
void Count_Break(Regs&) { ++breaks; }
void Abort_Break(Regs& r) { r.flags |= 1; }

TEST(Int21Console, CtrlCCallsInt23) {
  Test_Machine m;
  breaks = 0;
  ivt::Set_Vector(0x23, ivt::Entry_Point(Count_Break));
  m.Key(0x2E03);
  m.Keys("x");
  EXPECT_EQ(Int21(0x0100, {}).al(), 'x');  // the call goes on after the handler
  EXPECT_EQ(breaks, 1);
  m.Key(0x2E03);
  EXPECT_EQ(Int21(0x0700, {}).al(), 3);    // 07h does not check
  EXPECT_EQ(breaks, 1);
  // A handler that returns with carry set ends the program.
  m.Run_Body_Ending(0, [] {
    ivt::Set_Vector(0x23, ivt::Entry_Point(Abort_Break));
    headless::Push_Key(0x2E03);
    Int21(0x0800, {});
  });
}

}  // namespace
