// Memory control blocks and resize, which really gives memory back.
#include <gtest/gtest.h>

#include <cstring>

#include "support/machine_fixture.h"
#include "support/machine_probes.h"
#include "machine/dos.h"
#include "machine/runtime.h"

namespace {

// Runs small program bodies inside a test machine and checks how memory blocks are sized, handed
// out and laid out. Sizes are read in 16-byte paragraphs from the control block one paragraph
// below the program's prefix. The resize test is one chain of steps, shrink, allocate, fail to
// grow, free, grow again, and each step needs the state the last one left.
TEST(Memory, ResizeGivesPagesBackAndRefusesTooMuch) {
  Test_Machine m;
  int code = m.Run_Body([] {
    std::uint16_t psp = rt::Prefix_Seg();
    std::uint16_t size = mem::Peek_Word(mem::Linear(std::uint16_t(psp - 1), 3));
    ASSERT_EQ(mem::Linear(std::uint16_t(psp + size), 0), mem::kConventionalTop);
    // Both ends are pulled in by 4096 bytes, and the range is filled first so that its pages are
    // resident; otherwise a later count of zero would prove nothing.
    std::uint32_t from = rt::Swap_Boundary() + 0x1000, to = mem::kConventionalTop - 0x1000;
    std::memset(mem::Ptr(from), 0xAB, to - from);
    EXPECT_GE(probes::Resident_Bytes(from, to), to - from);

    std::uint16_t resident = std::uint16_t((rt::kResidentSize + 15) / 16), largest;
    ASSERT_EQ(dos::Resize(psp, resident, largest), 0);
    EXPECT_EQ(mem::Peek_Word(mem::Linear(std::uint16_t(psp - 1), 3)), resident);
    EXPECT_EQ(probes::Resident_Bytes(from, to), 0u) << "the released pages left the host";

    // The rest is one free block that others can have, then it comes back.
    std::uint16_t seg;
    ASSERT_EQ(dos::Allocate(0x100, seg, largest), 0);
    // The one paragraph between is the new block's own control block.
    EXPECT_EQ(seg, psp + resident + 1);
    EXPECT_EQ(dos::Resize(psp, size, largest), 8) << "the allocated block is in the way";
    EXPECT_EQ(largest, resident);
    ASSERT_EQ(dos::Free(seg), 0);
    EXPECT_EQ(dos::Free(0x1234), 9) << "no block starts there";
    ASSERT_EQ(dos::Resize(psp, size, largest), 0);
    EXPECT_EQ(mem::Peek_Byte(from), 0) << "memory comes back zero-filled";
    EXPECT_EQ(dos::Resize(psp, 0xFFFF, largest), 8);
    EXPECT_EQ(largest, size);
    EXPECT_EQ(dos::Allocate(1, seg, largest), 8) << "all memory is the program's";
  });
  EXPECT_EQ(code, 0);
}

TEST(Memory, ProgramImageLayout) {
  Test_Machine m;
  m.Run_Body([] {
    std::uint32_t psp = mem::Linear(rt::Prefix_Seg(), 0);
    EXPECT_EQ(rt::Swap_Boundary(), psp + 4736);
    EXPECT_EQ(rt::Resident_Area(), psp + 256);
    EXPECT_EQ(rt::Data_Segment(), rt::Swap_Boundary());
    EXPECT_GE(rt::Heap_Org(), rt::Data_Segment());
    EXPECT_EQ(rt::Heap_End(), mem::kConventionalTop);
    std::uint16_t env = mem::Peek_Word(psp + 0x2C);
    // The explicit length keeps the zero bytes between variables, so the search does not stop
    // after the first one.
    std::string block(reinterpret_cast<char*>(mem::Ptr(env, 0)), 64);
    EXPECT_NE(block.find("DOSDRIVES="), std::string::npos) << "the environment block at PSP:2Ch";
  });
}

}  // namespace
