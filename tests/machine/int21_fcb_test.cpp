// INT 21h FCB calls over a real file: parse, create, sequential and random
// records, block reads, size, find, rename and delete.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/dos_handle_table.h"
#include "machine/dos_internal.h"
#include "machine/memory.h"
#include "support/int21_call.h"
#include "support/machine_fixture.h"

namespace {

constexpr std::uint16_t kFcb = 0x0400;

std::uint32_t At(std::uint16_t ofs) { return mem::Linear(kScratchSeg, ofs); }
void Record_Size(std::uint16_t n) { mem::Poke_Word(At(kFcb + 0x0E), n); }
std::string Dta_Bytes(std::size_t n) { return std::string(reinterpret_cast<char*>(mem::Ptr(At(kBuf))), n); }

TEST(Int21Fcb, RecordsOverARealFile) {
  Test_Machine m;
  Int21(0x1A00, {.dx = kBuf});
  Put_Asciiz(kName, " c:data.bin rest");
  std::memset(mem::Ptr(At(kFcb)), 0, 37);
  Regs r = Int21(0x2901, {.si = kName, .di = kFcb});
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(r.si, kName + 11);  // stopped at the blank before "rest"
  EXPECT_EQ(mem::Peek_Byte(At(kFcb)), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem::Ptr(At(kFcb + 1))), 11), "DATA    BIN");

  ASSERT_EQ(Int21(0x1600, {.dx = kFcb}).al(), 0);
  Record_Size(100);
  for (char c : {'A', 'B', 'C'}) {
    std::memset(mem::Ptr(At(kBuf)), c, 100);
    EXPECT_EQ(Int21(0x1500, {.dx = kFcb}).al(), 0);
  }
  EXPECT_EQ(mem::Peek_Word(At(kFcb + 0x10)), 300);
  EXPECT_EQ(Int21(0x1000, {.dx = kFcb}).al(), 0);
  EXPECT_EQ(m.Read_File("DATA.BIN"), std::string(100, 'A') + std::string(100, 'B') + std::string(100, 'C'));

  ASSERT_EQ(Int21(0x0F00, {.dx = kFcb}).al(), 0);
  EXPECT_EQ(mem::Peek_Word(At(kFcb + 0x0E)), 128);
  EXPECT_EQ(mem::Peek_Word(At(kFcb + 0x10)), 300);
  Record_Size(100);
  mem::Poke_Byte(At(kFcb + 0x20), 0);  // open leaves the current record to the program, as DOS does
  EXPECT_EQ(Int21(0x1400, {.dx = kFcb}).al(), 0);
  EXPECT_EQ(Dta_Bytes(100), std::string(100, 'A'));
  EXPECT_EQ(mem::Peek_Byte(At(kFcb + 0x20)), 1);
  mem::Poke_Word(At(kFcb + 0x21), 2);
  EXPECT_EQ(Int21(0x2100, {.dx = kFcb}).al(), 0);
  EXPECT_EQ(Dta_Bytes(100), std::string(100, 'C'));

  // A block of four records from record 0 finds three and the end.
  mem::Poke_Word(At(kFcb + 0x21), 0);
  r = Int21(0x2700, {.cx = 4, .dx = kFcb});
  EXPECT_EQ(r.al(), 1);
  EXPECT_EQ(r.cx, 3);
  EXPECT_EQ(mem::Peek_Word(At(kFcb + 0x21)), 3);

  // In 128-byte records the file is three long, the last one partial.
  Record_Size(128);
  EXPECT_EQ(Int21(0x2300, {.dx = kFcb}).al(), 0);
  EXPECT_EQ(mem::Peek_Word(At(kFcb + 0x21)), 3);
  mem::Poke_Word(At(kFcb + 0x0C), 0);
  mem::Poke_Byte(At(kFcb + 0x20), 2);
  std::memset(mem::Ptr(At(kBuf)), 'x', 128);
  EXPECT_EQ(Int21(0x1400, {.dx = kFcb}).al(), 3);
  EXPECT_EQ(Dta_Bytes(128), std::string(44, 'C') + std::string(84, '\0'));
  EXPECT_EQ(Int21(0x1400, {.dx = kFcb}).al(), 1);  // past the end
  EXPECT_EQ(Int21(0x1000, {.dx = kFcb}).al(), 0);
}

TEST(Int21Fcb, FindRenameDeleteByName) {
  Test_Machine m;
  m.Write_File("ONE.BIN", "1");
  Int21(0x1A00, {.dx = kBuf});
  std::memset(mem::Ptr(At(kFcb)), 0, 37);
  std::memcpy(mem::Ptr(At(kFcb + 1)), "????????BIN", 11);
  ASSERT_EQ(Int21(0x1100, {.dx = kFcb}).al(), 0);
  EXPECT_EQ(mem::Peek_Byte(At(kBuf)), 3);
  EXPECT_EQ(Dta_Bytes(12).substr(1), "ONE     BIN");
  EXPECT_EQ(Int21(0x1200, {.dx = kFcb}).al(), 0xFF);

  // Rename with "?" keeping the old letters.
  std::memset(mem::Ptr(At(kFcb)), 0, 37);
  std::memcpy(mem::Ptr(At(kFcb + 1)), "ONE     BIN", 11);
  std::memcpy(mem::Ptr(At(kFcb + 0x11)), "??E     OLD", 11);
  ASSERT_EQ(Int21(0x1700, {.dx = kFcb}).al(), 0);
  EXPECT_TRUE(m.Exists("ONE.OLD"));
  EXPECT_FALSE(m.Exists("ONE.BIN"));

  std::memcpy(mem::Ptr(At(kFcb + 1)), "ONE     OLD", 11);
  EXPECT_EQ(Int21(0x1300, {.dx = kFcb}).al(), 0);
  EXPECT_FALSE(m.Exists("ONE.OLD"));
  EXPECT_EQ(Int21(0x0F00, {.dx = kFcb}).al(), 0xFF);
  EXPECT_EQ(Int21(0x5900, {}).ax, 2);
}

// A program's end closes the files its FCBs left open; the FCB then
// reaches nothing.
TEST(Int21Fcb, ProcessEndClosesFcbFiles) {
  Test_Machine m;
  m.Write_File("KEEP.DAT", std::string(128, 'k'));
  Int21(0x1A00, {.dx = kBuf});
  std::memset(mem::Ptr(At(kFcb)), 0, 37);
  std::memcpy(mem::Ptr(At(kFcb + 1)), "KEEP    DAT", 11);
  ASSERT_EQ(Int21(0x0F00, {.dx = kFcb}).al(), 0);
  dos::Close_Process_Handles(dos::internal::Program_Psp());
  EXPECT_EQ(Int21(0x1400, {.dx = kFcb}).al(), 1);
  EXPECT_EQ(Int21(0x1000, {.dx = kFcb}).al(), 0xFF);
}

}  // namespace

namespace {

// An FCB a program puts at PSP:0007 lies over its job file table, which the
// fields create fills in write over (the new handle's byte too): the call
// still holds the file's entry, and close lets it go.
TEST(Int21Fcb, AnFcbOverTheHandleTable) {
  Test_Machine m;
  const std::uint16_t psp = dos::internal::Program_Psp();
  const std::uint32_t fcb = mem::Linear(psp, 0x07);
  mem::Poke_Byte(fcb, 0);
  std::memcpy(mem::Ptr(fcb + 1), "OVER    DAT", 11);
  EXPECT_EQ(Int21(0x1600, {.dx = 0x07, .ds = psp}).al(), 0);
  EXPECT_EQ(Int21(0x1000, {.dx = 0x07, .ds = psp}).al(), 0);
  EXPECT_EQ(m.Read_File("OVER.DAT"), "");
}

}  // namespace
