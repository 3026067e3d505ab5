// INT 21h at register level: handle calls checked by their results, and the
// job file tables that EXEC and a process end work on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "machine/dos.h"
#include "machine/dos_handle_table.h"
#include "machine/dos_internal.h"
#include "machine/dos_state.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "support/int21_call.h"
#include "support/machine_fixture.h"

namespace {

TEST(Int21Handles, FileRoundTripThroughRegisters) {
  Test_Machine m;
  Put_Asciiz(kName, "NOTES.TXT");
  Regs r = Int21(0x3C00, {.cx = 0, .dx = kName});
  ASSERT_FALSE(Carry(r));
  const std::uint16_t h = r.ax;
  std::memcpy(mem::Ptr(kScratchSeg, kBuf), "hello", 5);
  r = Int21(0x4000, {.bx = h, .cx = 5, .dx = kBuf});
  EXPECT_FALSE(Carry(r));
  EXPECT_EQ(r.ax, 5);
  r = Int21(0x4200, {.bx = h, .cx = 0, .dx = 1});  // to offset 1
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(r.dx, 0);
  r = Int21(0x3F00, {.bx = h, .cx = 100, .dx = kBuf + 0x100});
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem::Ptr(kScratchSeg, kBuf + 0x100)), 4), "ello");
  EXPECT_FALSE(Carry(Int21(0x3E00, {.bx = h})));
  EXPECT_EQ(m.Read_File("NOTES.TXT"), "hello");
}

// CX:DX is one 32-bit offset, from the start, the place or the end: a
// seek beyond 64 KiB lands there, and DX:AX says where.
TEST(Int21Handles, SeekTakesCxDxAsOneOffset) {
  Test_Machine m;
  std::string bytes(0x10010, 'x');
  bytes[0x10004] = 'A';
  bytes[0x10000] = 'B';
  m.Write_File("BIG.DAT", bytes);
  Put_Asciiz(kName, "BIG.DAT");
  const std::uint16_t h = Int21(0x3D00, {.dx = kName}).ax;
  struct Case {
    std::uint16_t ax, cx, dx;
    std::uint32_t at;
    char there;
  };
  const Case cases[] = {
      {0x4200, 0x0001, 0x0004, 0x10004, 'A'},
      {0x4201, 0xFFFF, 0xFFFB, 0x10000, 'B'},  // back 5 from after the A
      {0x4202, 0xFFFF, 0xFFF0, 0x10000, 'B'},  // 16 before the end
  };
  for (const Case& c : cases) {
    const Regs r = Int21(c.ax, {.bx = h, .cx = c.cx, .dx = c.dx});
    ASSERT_FALSE(Carry(r)) << std::hex << c.ax;
    EXPECT_EQ(std::uint32_t(r.dx) << 16 | r.ax, c.at) << std::hex << c.ax;
    EXPECT_EQ(Int21(0x3F00, {.bx = h, .cx = 1, .dx = kBuf}).ax, 1);
    EXPECT_EQ(char(mem::Peek_Byte(mem::Linear(kScratchSeg, kBuf))), c.there) << std::hex << c.ax;
  }
}

struct Error_Case {
  const char* what;
  std::uint16_t ax;
  Regs in;
  std::uint16_t error;
};

TEST(Int21Handles, FailuresSetCarryAndTheError) {
  Test_Machine m;
  Put_Asciiz(kName, "MISSING.TXT");
  const Error_Case cases[] = {
      {"open missing", 0x3D00, {.dx = kName}, 2},
      {"close closed", 0x3E00, {.bx = 19}, 6},
      {"read out of table", 0x3F00, {.bx = 200, .cx = 1, .dx = kBuf}, 6},
      {"bad access", 0x3D07, {.dx = kName}, 12},
      {"unknown ioctl", 0x44FF, {.bx = 1}, 1},
      {"unknown exec mode", 0x4B05, {.dx = kName}, 1},
  };
  for (const auto& c : cases) {
    Regs r = Int21(c.ax, c.in);
    EXPECT_TRUE(Carry(r)) << c.what;
    EXPECT_EQ(r.ax, c.error) << c.what;
  }
}

// An unknown function answers AL = 0, or carry with error 1 among the calls
// that report errors in carry, or both above DOS 5's last call; each is
// noted in the DOSDEBUG file.
TEST(Int21Handles, UnknownFunctionsAnswerAsDosAndAreLogged) {
  const std::filesystem::path log = std::filesystem::temp_directory_path() / ("int21_debug_" + std::to_string(getpid()));
  std::filesystem::remove(log);
  Test_Machine m({"DOSDEBUG=" + log.string()});
  Regs r = Int21(0x18FF, {});
  EXPECT_EQ(r.al(), 0);
  EXPECT_FALSE(Carry(r));
  r = Int21(0x5F02, {});
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 1);
  r = Int21(0x71A0, {});
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 0x7100);
  const std::string noted = Slurp(log);
  EXPECT_NE(noted.find("AX=18FF"), std::string::npos);
  EXPECT_NE(noted.find("AX=5F02"), std::string::npos);
  std::filesystem::remove(log);
}

// A child's job file table gets every handle but the no-inherit ones, each
// counting once more, so the parent's close leaves the child's file open.
TEST(Int21Handles, ChildInheritsAllButNoInheritHandles) {
  Test_Machine m;
  m.Write_File("A.TXT", "aaaa");
  m.Write_File("B.TXT", "bbbb");
  std::uint16_t a = 0, b = 0;
  ASSERT_EQ(dos::Open("A.TXT", 0x00, a), 0);
  ASSERT_EQ(dos::Open("B.TXT", 0x80, b), 0);  // not inherited
  const std::uint16_t parent = dos::internal::Program_Psp();
  const std::uint16_t child = 0x9000;
  std::memset(mem::Ptr(child, 0), 0xAA, 0x100);  // whatever was there before
  dos::Inherit_Handles(parent, child);
  const std::uint8_t* pj = mem::Ptr(parent, 0x18);
  const std::uint8_t* cj = mem::Ptr(child, 0x18);
  for (int h = 0; h < 20; ++h) {
    if (h == b) EXPECT_EQ(cj[h], 0xFF) << h;
    else EXPECT_EQ(cj[h], pj[h]) << h;
  }
  EXPECT_EQ(mem::Peek_Word(mem::Linear(child, 0x32)), 20);

  // 55h builds the same table for a PSP of its own, and makes it current.
  const std::uint16_t other = 0x9100;
  Int21(0x5500, {.dx = other, .si = 0x9F00});
  EXPECT_EQ(Int21(0x6200, {}).bx, other);
  EXPECT_EQ(mem::Peek_Word(mem::Linear(other, 0x16)), parent);
  EXPECT_EQ(mem::Peek_Byte(mem::Linear(other, 0x18 + b)), 0xFF);
  EXPECT_EQ(mem::Peek_Byte(mem::Linear(other, 0x18 + a)), pj[a]);
  dos::Close_Process_Handles(other);
  Set_Psp(parent);

  // The parent closes A; the child still reads it through the same entry.
  ASSERT_EQ(dos::Close(a), 0);
  Set_Psp(child);
  char buf[4];
  std::uint16_t done = 0;
  EXPECT_EQ(dos::Read(a, buf, 4, done), 0);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(dos::Read(b, buf, 4, done), dos::kInvalidHandle);
  dos::Close_Process_Handles(child);
  EXPECT_EQ(cj[a], 0xFF);
  Set_Psp(parent);
  // Handle 1 (the console) survives the child's end: the count kept it.
  std::uint16_t dx = 0;
  EXPECT_EQ(dos::Ioctl_Device_Info(1, dx), 0);
}

// A duplicate shares the entry and its file position; closing one keeps the
// other working.
TEST(Int21Handles, DuplicatesShareOneEntry) {
  Test_Machine m;
  m.Write_File("D.TXT", "0123456789");
  Put_Asciiz(kName, "D.TXT");
  const std::uint16_t h = Int21(0x3D00, {.dx = kName}).ax;
  Regs r = Int21(0x4500, {.bx = h});
  ASSERT_FALSE(Carry(r));
  const std::uint16_t copy = r.ax;
  EXPECT_NE(copy, h);
  Int21(0x3F00, {.bx = h, .cx = 3, .dx = kBuf});
  EXPECT_FALSE(Carry(Int21(0x3E00, {.bx = h})));
  r = Int21(0x3F00, {.bx = copy, .cx = 3, .dx = kBuf});
  EXPECT_EQ(r.ax, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem::Ptr(kScratchSeg, kBuf)), 3), "345");
  // 46h onto the closed handle makes it name the same file again.
  EXPECT_FALSE(Carry(Int21(0x4600, {.bx = copy, .cx = h})));
  EXPECT_EQ(mem::Peek_Byte(mem::Linear(dos::internal::Program_Psp(), 0x18 + h)),
            mem::Peek_Byte(mem::Linear(dos::internal::Program_Psp(), 0x18 + copy)));
}

// 5Ah, 5Bh, 5Ch and 6Ch, each by what it leaves on the disk and in CX.
TEST(Int21Handles, TemporaryNewLockedAndExtendedOpen) {
  Test_Machine m;
  std::filesystem::create_directories(m.dir / "TMP");
  Put_Asciiz(kName, "TMP\\");
  Regs r = Int21(0x5A00, {.cx = 0, .dx = kName});
  ASSERT_FALSE(Carry(r));
  const std::string first = Get_Asciiz(kScratchSeg, kName);
  Int21(0x3E00, {.bx = r.ax});
  Put_Asciiz(kName, "TMP\\");
  r = Int21(0x5A00, {.cx = 0, .dx = kName});
  ASSERT_FALSE(Carry(r));
  EXPECT_NE(Get_Asciiz(kScratchSeg, kName), first);
  EXPECT_EQ(first.substr(0, 4), "TMP\\");
  EXPECT_TRUE(m.Exists("TMP/" + first.substr(4)));
  Int21(0x3E00, {.bx = r.ax});

  m.Write_File("OLD.TXT", "old text");
  Put_Asciiz(kName, "OLD.TXT");
  r = Int21(0x5B00, {.cx = 0, .dx = kName});
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 80);

  // 6Ch: DX says what to do when the file is there (low nibble) or not.
  struct Case { const char* what; const char* name; std::uint16_t dx; bool fails; std::uint16_t result; std::string after; };
  const Case cases[] = {
      {"open existing", "OLD.TXT", 0x0001, false, 1, "old text"},
      {"fail if it exists", "OLD.TXT", 0x0010, true, 80, "old text"},
      {"replace existing", "OLD.TXT", 0x0012, false, 3, ""},
      {"create missing", "NEW.TXT", 0x0010, false, 2, ""},
      {"fail if missing", "NONE.TXT", 0x0001, true, 2, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put_Asciiz(kName, c.name);
    r = Int21(0x6C00, {.bx = 0x0002, .dx = c.dx, .si = kName});
    EXPECT_EQ(Carry(r), c.fails);
    EXPECT_EQ(c.fails ? r.ax : r.cx, c.result);
    if (!Carry(r)) Int21(0x3E00, {.bx = r.ax});
    EXPECT_EQ(m.Exists(c.name) ? m.Read_File(c.name) : "<none>", c.after);
  }

  // Locks: another handle on the file meets a locked region; an unlock must
  // name the region as it was locked.
  m.Write_File("LOCK.DAT", std::string(100, 'x'));
  Put_Asciiz(kName, "LOCK.DAT");
  const std::uint16_t a = Int21(0x3D42, {.dx = kName}).ax;
  const std::uint16_t b = Int21(0x3D42, {.dx = kName}).ax;
  EXPECT_FALSE(Carry(Int21(0x5C00, {.bx = a, .cx = 0, .dx = 10, .si = 0, .di = 20})));
  r = Int21(0x5C00, {.bx = b, .cx = 0, .dx = 25, .si = 0, .di = 10});
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 33);
  EXPECT_FALSE(Carry(Int21(0x5C00, {.bx = b, .cx = 0, .dx = 30, .si = 0, .di = 10})));
  EXPECT_TRUE(Carry(Int21(0x5C01, {.bx = a, .cx = 0, .dx = 10, .si = 0, .di = 5})));
  EXPECT_FALSE(Carry(Int21(0x5C01, {.bx = a, .cx = 0, .dx = 10, .si = 0, .di = 20})));
  EXPECT_FALSE(Carry(Int21(0x5C00, {.bx = b, .cx = 0, .dx = 10, .si = 0, .di = 5})));
}

// 67h moves the table into a block of its own, with room for more than 20.
TEST(Int21Handles, HandleCountGrowsTheTable) {
  Test_Machine m;
  const std::uint16_t psp = dos::internal::Program_Psp();
  Int21(0x4A00, {.bx = 0x1000, .es = psp});  // room for the new table
  ASSERT_FALSE(Carry(Int21(0x6700, {.bx = 30})));
  EXPECT_EQ(mem::Peek_Word(mem::Linear(psp, 0x32)), 30);
  EXPECT_NE(mem::Peek_Word(mem::Linear(psp, 0x36)), psp);
  m.Write_File("F.TXT", "f");
  Put_Asciiz(kName, "F.TXT");
  std::uint16_t last = 0;
  for (int i = 0; i < 25; ++i) {
    Regs r = Int21(0x3D00, {.dx = kName});
    ASSERT_FALSE(Carry(r)) << i;
    last = r.ax;
  }
  EXPECT_EQ(last, 29);
  Regs r = Int21(0x3D00, {.dx = kName});
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 4);
  // Back to 20 cannot drop open handles.
  EXPECT_TRUE(Carry(Int21(0x6700, {.bx = 20})));
  Int21(0x3F00, {.bx = last, .cx = 1, .dx = kBuf});
  EXPECT_EQ(mem::Peek_Byte(mem::Linear(kScratchSeg, kBuf)), 'f');
}

// A host child gets the files of the handles, but the no-inherit ones, and
// the standard handles as redirected.
TEST(Int21Handles, HostChildGetsInheritableHandles) {
  Test_Machine m;
  m.Write_File("A.TXT", "a");
  m.Write_File("B.TXT", "b");
  std::uint16_t a = 0, b = 0, out = 0;
  ASSERT_EQ(dos::Open("A.TXT", 0x00, a), 0);
  ASSERT_EQ(dos::Open("B.TXT", 0x80, b), 0);
  ASSERT_EQ(dos::Create("OUT.TXT", 0, out), 0);
  ASSERT_EQ(dos::Force_Duplicate(out, 1), 0);
  const std::string script = "test -e /proc/self/fd/" + std::to_string(dos::Get(a)->fd) + " && echo A; " +
                             "test -e /proc/self/fd/" + std::to_string(dos::Get(b)->fd) + " && echo B; true";
  int code = -1;
  ASSERT_EQ(dos::Exec_Host({"/bin/sh", "-c", script}, code), 0);
  EXPECT_EQ(code, 0);
  dos::Close(1);
  dos::Close(out);
  EXPECT_EQ(m.Read_File("OUT.TXT"), "A\n");
}

}  // namespace
