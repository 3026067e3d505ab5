// INT 21h system, drive and folder calls checked by the registers and
// memory they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "machine/dos.h"
#include "machine/dos_internal.h"
#include "machine/memory.h"
#include "support/int21_call.h"
#include "support/machine_fixture.h"

namespace {

// Issues single DOS calls through Int21 and compares the registers that come back, and the memory
// they point at, with fixed values. The first test walks a table of rows on one machine, so what a
// row sets (date, BREAK, a vector) is still there for the row that reads it back. The later tests
// chain calls by hand: they follow pointers out of the list of lists, move through a folder and a
// search, ask for the error of a failed call, and sweep the functions with extreme pointers. Names
// and buffers pass through shared scratch memory, so a name must be written before the call that
// takes its offset.
struct Call_Case {
  const char* what;
  std::uint16_t ax;
  Regs in;
  std::function<void(const Regs&)> check;
};

TEST(Int21Calls, RegistersAsDosLeavesThem) {
  Test_Machine m({"DOSCLOCK=2024-02-28T10:20:30"});
  Put_Asciiz(kName, "sub\\..\\Notes.txt");
  const Call_Case cases[] = {
      {"version", 0x3000, {}, [](const Regs& r) { EXPECT_EQ(r.ax, 0x0005); EXPECT_EQ(r.bx >> 8, 0xFF); }},
      {"date", 0x2A00, {}, [](const Regs& r) {
         EXPECT_EQ(r.cx, 2024);
         EXPECT_EQ(r.dx, 0x021C);
         EXPECT_EQ(r.al(), 3);  // a Wednesday
       }},
      {"time", 0x2C00, {}, [](const Regs& r) { EXPECT_EQ(r.cx, 0x0A14); EXPECT_EQ(r.dx >> 8, 30); }},
      {"no 30th of February", 0x2B00, {.cx = 2024, .dx = 0x021E}, [](const Regs& r) { EXPECT_EQ(r.al(), 0xFF); }},
      {"no 25th hour", 0x2D00, {.cx = 0x1800}, [](const Regs& r) { EXPECT_EQ(r.al(), 0xFF); }},
      {"leap day set", 0x2B00, {.cx = 2024, .dx = 0x021D}, [](const Regs& r) { EXPECT_EQ(r.al(), 0); }},
      {"date after set", 0x2A00, {}, [](const Regs& r) { EXPECT_EQ(r.dx, 0x021D); }},
      {"BREAK set", 0x3301, {.dx = 1}, [](const Regs&) {}},
      {"BREAK get", 0x3300, {}, [](const Regs& r) { EXPECT_EQ(r.dx & 0xFF, 1); }},
      {"InDOS is zero between calls", 0x3400, {}, [](const Regs& r) {
         EXPECT_EQ(mem::Peek_Byte(mem::Linear(r.es, r.bx)), 0);
       }},
      {"current drive C", 0x1900, {}, [](const Regs& r) { EXPECT_EQ(r.al(), 2); }},
      {"free space of a missing drive", 0x3600, {.dx = 20}, [](const Regs& r) { EXPECT_EQ(r.ax, 0xFFFF); }},
      {"free space of C", 0x3600, {.dx = 3}, [](const Regs& r) { EXPECT_NE(r.ax, 0xFFFF); EXPECT_EQ(r.cx, 512); }},
      {"true name", 0x6000, {.si = kName, .di = kBuf}, [](const Regs& r) {
         EXPECT_FALSE(Carry(r));
         EXPECT_EQ(Get_Asciiz(kScratchSeg, kBuf), "C:\\NOTES.TXT");
       }},
      {"country", 0x3800, {.dx = kBuf}, [](const Regs& r) {
         EXPECT_EQ(r.bx, 1);
         EXPECT_EQ(Get_Asciiz(kScratchSeg, kBuf + 2), "$");
         EXPECT_EQ(Get_Asciiz(kScratchSeg, kBuf + 13), ":");
       }},
      {"upper case table", 0x6502, {.cx = 5, .di = kBuf}, [](const Regs& r) {
         const std::uint8_t* p = mem::Ptr(kScratchSeg, kBuf);
         const std::uint32_t table = mem::Linear(std::uint16_t(p[3] | p[4] << 8), std::uint16_t(p[1] | p[2] << 8));
         EXPECT_EQ(r.cx, 5);
         EXPECT_EQ(mem::Peek_Word(table), 128);
         EXPECT_EQ(mem::Peek_Byte(table + 2 + 0x04), 0x8E);  // a umlaut to A umlaut
       }},
      {"capitalise a character", 0x6520, {.dx = 0x0081}, [](const Regs& r) { EXPECT_EQ(r.dx & 0xFF, 0x9A); }},
      {"yes or no", 0x6523, {.dx = 'n'}, [](const Regs& r) { EXPECT_EQ(r.ax, 0); }},
      {"code page", 0x6601, {}, [](const Regs& r) { EXPECT_EQ(r.bx, 437); }},
      {"unknown code page", 0x6602, {.bx = 850}, [](const Regs& r) { EXPECT_TRUE(Carry(r)); }},
      {"current PSP", 0x6200, {}, [](const Regs& r) { EXPECT_EQ(r.bx, dos::internal::Program_Psp()); }},
      {"vector set", 0x2566, {.dx = 0x1234, .ds = 0x5678}, [](const Regs&) {}},
      {"vector get", 0x3566, {}, [](const Regs& r) { EXPECT_EQ(r.es, 0x5678); EXPECT_EQ(r.bx, 0x1234); }},
      {"allocation too large", 0x4800, {.bx = 0xFFFF}, [](const Regs& r) {
         EXPECT_TRUE(Carry(r));
         EXPECT_EQ(r.ax, 8);
       }},
      // The size BX gives back on failure is the largest: that one fits, one more does not.
      {"resize too large", 0x4A00, {.bx = 0xFFFF, .es = dos::internal::Program_Psp()}, [](const Regs& r) {
         EXPECT_TRUE(Carry(r));
         EXPECT_EQ(r.ax, 8);
         const std::uint16_t psp = dos::internal::Program_Psp();
         EXPECT_FALSE(Carry(Int21(0x4A00, {.bx = r.bx, .es = psp})));
         EXPECT_TRUE(Carry(Int21(0x4A00, {.bx = std::uint16_t(r.bx + 1), .es = psp})));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(Int21(c.ax, c.in));
  }
}

// 52h: the first MCB just before the list, and a device chain from NUL
// through CON that ends.
TEST(Int21Calls, ListOfListsLeadsToMcbsAndDevices) {
  Test_Machine m;
  const Regs r = Int21(0x5200, {});
  const std::uint32_t lol = mem::Linear(r.es, r.bx);
  // The word just below the list holds the segment of the first MCB.
  const std::uint16_t first = mem::Peek_Word(lol - 2);
  EXPECT_EQ(mem::Peek_Byte(mem::Linear(first, 0)), 'M');
  std::set<std::string> names;
  // The NUL header lies inside the list itself, at offset 22h, so the chain starts there without a
  // pointer to follow.
  mem::Far_Ptr dev{std::uint16_t(r.bx + 0x22), r.es};
  // The guard stops a chain that loops; the check of FFFFh after the loop tells a real end from a
  // guard that ran out.
  for (int guard = 0; guard < 20 && dev.ofs != 0xFFFF; ++guard) {
    // Device names are eight bytes padded with blanks and have no closing zero, so the length is
    // given.
    names.insert(std::string(reinterpret_cast<const char*>(mem::Ptr(dev.Linear() + 10)), 8));
    dev = {mem::Peek_Word(dev.Linear()), mem::Peek_Word(dev.Linear() + 2)};
  }
  EXPECT_EQ(dev.ofs, 0xFFFF);
  EXPECT_TRUE(names.count("NUL     "));
  EXPECT_TRUE(names.count("CON     "));
}

TEST(Int21Calls, FoldersAndFindIntoTheDta) {
  Test_Machine m;
  m.Write_File("ALPHA.TXT", "12345");
  m.Write_File("BETA.TXT", "1");
  Put_Asciiz(kName, "WORK");
  EXPECT_FALSE(Carry(Int21(0x3900, {.dx = kName})));
  EXPECT_FALSE(Carry(Int21(0x3B00, {.dx = kName})));
  Regs r = Int21(0x4700, {.dx = 0, .si = kBuf});
  EXPECT_EQ(Get_Asciiz(kScratchSeg, kBuf), "WORK");
  Put_Asciiz(kName, "..");
  // DOS does not remove the current folder, so the program steps out of WORK first.
  Int21(0x3B00, {.dx = kName});
  Put_Asciiz(kName, "WORK");
  EXPECT_FALSE(Carry(Int21(0x3A00, {.dx = kName})));

  // The DTA where the program set it; the entry at 15h-2Ah of it.
  Int21(0x1A00, {.dx = kBuf});
  r = Int21(0x2F00, {});
  EXPECT_EQ(r.es, kScratchSeg);
  EXPECT_EQ(r.bx, kBuf);
  Put_Asciiz(kName, "*.TXT");
  std::set<std::string> found;
  r = Int21(0x4E00, {.cx = 0, .dx = kName});
  // Each find overwrites the same DTA, so the name and size are read before the next 4Fh, which
  // also continues from the search state kept there.
  while (!Carry(r)) {
    const std::uint32_t dta = mem::Linear(kScratchSeg, kBuf);
    const std::string name = Get_Asciiz(kScratchSeg, kBuf + 0x1E);
    if (name == "ALPHA.TXT") {
      EXPECT_EQ(mem::Peek_Word(dta + 0x1A), 5);
    }
    found.insert(name);
    r = Int21(0x4F00, {});
  }
  // Error 18, no more files, shows that the search ran to its end and did not stop on another
  // failure.
  EXPECT_EQ(r.ax, 18);
  EXPECT_EQ(found, (std::set<std::string>{"ALPHA.TXT", "BETA.TXT"}));
}

// 59h tells what the last failing call met, with its class and locus.
TEST(Int21Calls, ExtendedErrorAfterAFailingCall) {
  Test_Machine m;
  struct Case { const char* what; std::uint16_t ax; Regs in; std::uint16_t error; std::uint8_t error_class, locus; };
  // The rows hold only offsets, so the two names need separate places to exist at the same time.
  Put_Asciiz(kName, "NOWHERE\\X.TXT");
  Put_Asciiz(kName2, "NOFILE.TXT");
  const Case cases[] = {
      {"path", 0x3D00, {.dx = kName}, 3, 8, 2},
      {"file", 0x4100, {.dx = kName2}, 2, 8, 2},
      {"handle", 0x3E00, {.bx = 15}, 6, 7, 1},
      {"memory", 0x4800, {.bx = 0xFFFF}, 8, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Carry(Int21(c.ax, c.in)));
    Int21(0x3000, {});  // a call that succeeds leaves the error as it was
    const Regs x = Int21(0x5900, {.bx = 0});
    EXPECT_EQ(x.ax, c.error);
    // BH carries the class and CH the locus; the low bytes are not compared.
    EXPECT_EQ(x.bx >> 8, c.error_class);
    EXPECT_EQ(x.cx >> 8, c.locus);
  }
}

// A pointer past FFFF:000F reaches low memory, as the processor's do with
// A20 off: a read into FFFF:0610 lands at 0000:0600, and 09h prints what
// lies there; a name and a DTA across the wrap read and write through it.
TEST(Int21Calls, PointersWrapAtTheMegabyte) {
  Test_Machine m;
  m.Write_File("DATA.BIN", "wrapped$");
  std::uint16_t h = 0;
  ASSERT_EQ(dos::Open("DATA.BIN", 0, h), 0);
  std::memset(mem::Ptr(0x600), 0, 16);
  Regs r = Int21(0x3F00, {.bx = h, .cx = 8, .dx = 0x0610, .ds = 0xFFFF});
  EXPECT_FALSE(Carry(r));
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem::Ptr(0x600)), 8), "wrapped$");
  Int21(0x0900, {.dx = 0x0610, .ds = 0xFFFF});
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += m.Row(row);
  EXPECT_NE(screen.find("wrapped"), std::string::npos) << screen;
  // The name "DATA.BIN" at FFFF:000C runs on past the megabyte at 0000:0000.
  std::memcpy(mem::Ptr(0xFFFFC), "DATA", 4);
  std::memcpy(mem::Ptr(0x0), ".BIN", 5);
  r = Int21(0x3D00, {.dx = 0x000C, .ds = 0xFFFF});
  EXPECT_FALSE(Carry(r)) << "the name read across the wrap";
}

// Pointers at the very top of the address space (FFFF:FFFF) in every
// register: no call reads or writes past the end. The calls that wait for a
// key or end the program are left out.
TEST(Int21Calls, WildPointersStayInsideTheAddressSpace) {
  Test_Machine m;
  m.Write_File("DATA.BIN", std::string(1000, 'd'));
  std::uint16_t file = 0;
  ASSERT_EQ(dos::Open("DATA.BIN", 2, file), 0);
  const std::set<int> waits_or_ends = {0x00, 0x01, 0x07, 0x08, 0x0A, 0x0C, 0x31, 0x4C};
  for (int ah = 0; ah <= 0x6C; ++ah) {
    if (waits_or_ends.count(ah)) continue;
    for (std::uint8_t al : {0x00, 0x01, 0x02, 0x05, 0x21}) {
      // FFFF:FFFF is linear FFFF0h + FFFFh = 10FFEFh, and CX asks for 65535 bytes from there, so a
      // transfer of the full count would run far past the end.
      Regs in{.bx = 0xFFFF, .cx = 0xFFFF, .dx = 0xFFFF, .si = 0xFFFF, .di = 0xFFFF, .ds = 0xFFFF, .es = 0xFFFF};
      // With BX = FFFFh a read or write would fail on the handle and never test the buffer
      // pointer.
      if (ah == 0x3F || ah == 0x40) in.bx = file;  // a handle that is open
      if (ah == 0x50) continue;                  // the program stays the running one
      if (ah == 0x25 && al == 0x21) continue;    // and INT 21h stays DOS
      Int21(std::uint16_t(ah << 8 | al), in);
    }
  }
  // The sweep checks no single result; this call shows that DOS still answers after it.
  EXPECT_EQ(Int21(0x3000, {}).al(), 5);
}

}  // namespace
