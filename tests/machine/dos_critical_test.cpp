// Critical errors through vector 24h, disks and drive kinds, EXEC.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

#include "support/machine_fixture.h"
#include "support/machine_probes.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/runtime.h"

namespace fs = std::filesystem;

namespace {

// A handler that notes each call, then answers as the test says: retry
// (after lifting the fault when asked) or pass on to the previous handler.
struct Seen {
  int calls = 0;
  Regs regs;
  bool retry = false;
  bool lift = false;
  std::function<void()> fix;  // what the user does before answering retry
  mem::Far_Ptr previous;
} seen;

void Test_Handler(Regs& r) {
  ++seen.calls;
  seen.regs = r;
  if (seen.lift) {
    probes::Set_Not_Ready(r.al(), false);
    probes::Set_Write_Protect(r.al(), false);
  }
  if (seen.fix) seen.fix();
  if (seen.retry) r.set_al(1); else ivt::Call(seen.previous, r);
}

void Install_Test_Handler(bool retry, bool lift) {
  seen = Seen{};
  seen.retry = retry;
  seen.lift = lift;
  seen.previous = dos::Get_Vector(0x24);
  dos::Set_Vector(0x24, ivt::Entry_Point(Test_Handler));
}

TEST(DosCritical, WriteOnProtectedDriveFailsWith150) {
  Test_Machine m({}, false);
  m.config.drives[2].read_only = true;
  m.Boot();
  m.Write_File("OLD.DAT", "old");
  m.Run_Body_Ending(150, [] {
    Install_Test_Handler(false, false);
    rt::File f;
    rt::Assign(f, "NEW.DAT");
    rt::Rewrite(f, 1);
  });
  EXPECT_EQ(rt::Error_Report().rfind("Runtime error 150 at ", 0), 0u) << rt::Error_Report();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.regs.ah() & 0x80, 0) << "a disk error";
  EXPECT_EQ(seen.regs.al(), 2) << "drive C";
  EXPECT_EQ(seen.regs.di & 0xFF, 0) << "write-protected";
  EXPECT_FALSE(m.Exists("NEW.DAT"));

  // Reading is no fault; the I/O result of a failed delete is 150 too.
  const int code = m.Run_Body([] {
    rt::File f;
    rt::Assign(f, "OLD.DAT");
    rt::Reset(f, 1);
    char c[3];
    rt::Block_Read(f, c, 3);
    rt::Close(f);
    rt::Set_IO_Checking(false);
    rt::Erase(f);
    EXPECT_EQ(rt::IO_Result(), 150);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.Read_File("OLD.DAT"), "old");

  // Without a program the machine's own DOS handler fails the call.
  std::uint16_t h;
  EXPECT_EQ(dos::Create("X", 0, h), 83);
}

TEST(DosCritical, RetrySucceedsOnceTheFaultIsLifted) {
  Test_Machine m({}, false);
  m.config.drives[2].not_ready = true;
  m.Boot();
  m.Write_File("IN.DAT", "data");
  std::string got;
  int code = m.Run_Body([&] {
    Install_Test_Handler(true, true);
    rt::File f;
    rt::Assign(f, "IN.DAT");
    rt::Reset(f, 4);
    char buf[4];
    rt::Block_Read(f, buf, 1);
    got.assign(buf, 4);
    rt::Close(f);
  });
  EXPECT_EQ(code, 0) << rt::Error_Report();
  EXPECT_EQ(got, "data");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.regs.di & 0xFF, 2) << "not ready";
  EXPECT_EQ(seen.regs.ah() & 1, 0) << "a read";
}

TEST(DosCritical, PrinterFaultNamesTheDevice) {
  Test_Machine m;
  m.Run_Body([] {
    probes::Set_Printer_Fault(9);
    Install_Test_Handler(false, false);
    std::uint16_t h, done;
    ASSERT_EQ(dos::Open("LPT1", 1, h), 0);
    EXPECT_EQ(dos::Write(h, "x", 1, done), 83);
    std::uint8_t al;
    dos::Ioctl_Output_Status(h, al);
    EXPECT_EQ(al, 0) << "not ready for output";
  });
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.regs.ah() & 0x80, 0x80);
  EXPECT_EQ(seen.regs.di & 0xFF, 9);
  std::uint32_t header = mem::Linear(seen.regs.bp, seen.regs.si);
  EXPECT_TRUE(mem::Peek_Word(header + 4) & 0x8000) << "a character device";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem::Ptr(header + 10)), 8), "PRN     ");
}

// Classifies a drive from 1Ch and 32h the way the swap area does.
int Classify(std::uint8_t letter, char& real) {
  real = char(letter);
  std::uint8_t n = std::uint8_t(letter - 'A' + 1), media, spc;
  std::uint16_t bps, clusters;
  dos::Allocation_Info(n, media, spc, bps, clusters);
  mem::Far_Ptr p;
  if (!dos::Drive_Parameter_Block(n, p)) return 10;
  std::uint32_t d = p.Linear();
  if (mem::Peek_Byte(d) != n - 1) { real = char('A' + mem::Peek_Byte(d)); return 8; }
  if (mem::Peek_Byte(d + 8) == 1) return 7;
  if (media == 0xF8) return 6;
  if (media == 0xFD && mem::Peek_Byte(d + 0x0F) != 2) return 5;
  std::uint16_t hc = mem::Peek_Word(d + 0x0D);
  if (media >= 0xF9) return hc == 355 ? 0 : (hc == 714 || hc == 1423) ? 1 : hc == 2372 ? 2 : 4;
  if (media == 0xF0 && hc == 2848) return 3;
  return 9;
}

TEST(DosDisks, DriveKindsClassifyAsTheirClass) {
  std::string dir = fs::temp_directory_path().string();
  Test_Machine m({"DOSDRIVES=C=" + dir + ",A=" + dir + ":floppy360,B=" + dir + ":floppy720,"
                                  "D=" + dir + ":floppy1200,E=" + dir + ":floppy1440,F=" + dir + ":floppy,"
                                  "G=" + dir + ":media=FD:spf=3,H=" + dir + ":fats=1,I=" + dir + ":media=F5,"
                                  "J=" + dir + ":subst=B,K=" + dir + ":subst=C:free=100000"});
  struct Case { char drive; int cls; char real; } cases[] = {
      {'A', 0, 'A'}, {'B', 1, 'B'}, {'D', 2, 'D'}, {'E', 3, 'E'}, {'F', 4, 'F'}, {'G', 5, 'G'},
      {'C', 6, 'C'}, {'H', 7, 'H'}, {'J', 8, 'B'}, {'I', 9, 'I'}, {'Q', 10, 'Q'},
  };
  for (const auto& k : cases) {
    char real;
    EXPECT_EQ(Classify(std::uint8_t(k.drive), real), k.cls) << k.drive;
    EXPECT_EQ(real, k.real) << k.drive;
  }
  EXPECT_EQ(dos::Free_Bytes(11), 100000) << "free= is reported exactly";
  EXPECT_EQ(dos::Free_Bytes(17), -1);
  EXPECT_GT(dos::Free_Bytes(3), 0);
}

// EXEC through its DOS interface: path and parameter block in memory.
int Exec(const std::string& path, const std::string& tail) {
  std::uint32_t at = 0x80000;  // scratch inside the program block
  std::memcpy(mem::Ptr(at), path.c_str(), path.size() + 1);
  std::uint32_t t = at + 0x100;
  mem::Poke_Byte(t, std::uint8_t(tail.size()));
  std::memcpy(mem::Ptr(t + 1), tail.data(), tail.size());
  mem::Poke_Byte(t + 1 + std::uint32_t(tail.size()), 0x0D);
  std::uint32_t block = at + 0x200;
  mem::Poke_Word(block, 0);
  mem::Poke_Word(block + 2, std::uint16_t(t & 0xF));
  mem::Poke_Word(block + 4, std::uint16_t(t >> 4));
  return dos::Exec(at, block);
}

TEST(DosExec, RunsHostProgramsAndMapsRefusals) {
  Test_Machine m({}, false);
  m.config.drives[1].mapped = true;
  m.config.drives[1].root = "/bin";
  m.Boot();
  m.Write_File("ARGS.SH", "printf '%s|%s|%s' \"$1\" \"$2\" \"$COMSPEC\" > OUT.TXT\n"
                          "printf '%s' \"$DOSTAIL\" > TAIL.TXT\n");
  m.Write_File("JUNK.EXE", "\x01\x02junk");
  fs::permissions(m.Path("JUNK.EXE"), fs::perms::owner_all);
  m.Write_File("DATA.DAT", "");
  int code = m.Run_Body([] {
    struct Case { std::string path, tail; int expect; } cases[] = {
        {"B:\\TRUE", "", 0},
        {"b:/false", "", 0},
        {"C:\\MISSING.EXE", "", 2},
        {"C:\\NODIR\\X.EXE", "", 3},
        {"C:\\JUNK.EXE", "", 11},
        {"C:\\DATA.DAT", "", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(Exec(c.path, c.tail), c.expect) << c.path;
    EXPECT_EQ(Exec("B:\\FALSE", ""), 0);
    EXPECT_EQ(dos::Child_Return_Code(), 1);
    EXPECT_EQ(Exec("B:\\SH", " ARGS.SH  one two"), 0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m.Read_File("OUT.TXT"), "one|two|Z:\\COMMAND.COM") << "tail as arguments, cwd, environment";
  EXPECT_EQ(m.Read_File("TAIL.TXT"), "") << "the exact tail is for programs of the machine alone";
}

// Setting the attributes of a file that is not there touches no disk: the
// answer is "file not found", with no write-protect error first.
TEST(DosCritical, SetAttributesOfAMissingFileIsNotFoundOnAProtectedDrive) {
  Test_Machine m({}, false);
  m.config.drives[2].read_only = true;
  m.Boot();
  m.Write_File("THERE.DAT", "x");
  m.Run_Body([] {
    Install_Test_Handler(false, false);
    EXPECT_EQ(dos::Set_Attributes("KWZ.$$$", 0), dos::kFileNotFound);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(dos::Set_Attributes("THERE.DAT", 0), dos::kFailOnInt24) << "a file that is there is a write";
    EXPECT_EQ(seen.calls, 1);
  });
}

// A running program's file opens for reading and writing as DOS opens it;
// the host lets it be read, and a write through it is access denied.
TEST(DosFiles, ARunningProgramOpensAndRefusesOnlyTheWrite) {
  Test_Machine m;
  fs::copy_file("/bin/sleep", m.Path("RUNNING.EXE"));
  fs::permissions(m.Path("RUNNING.EXE"), fs::perms::owner_all);
  const std::string program = m.Path("RUNNING.EXE").string();
  char arg0[] = "RUNNING.EXE", arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, nullptr), 0);
  m.Run_Body([] {
    std::uint16_t h, done;
    ASSERT_EQ(dos::Open("RUNNING.EXE", 2, h), dos::kOk);
    char buf[4];
    EXPECT_EQ(dos::Read(h, buf, 4, done), dos::kOk);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(std::string(buf + 1, 3), "ELF");
    EXPECT_EQ(dos::Write(h, "x", 1, done), dos::kAccessDenied);
    EXPECT_EQ(dos::Close(h), dos::kOk);
  });
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A read-only host file system behaves as a write-protected disk: the open
// for reading and writing succeeds, the write asks the critical error handler.
TEST(DosCritical, AReadOnlyFileSystemIsAWriteProtectedDisk) {
  Test_Machine m;
  fs::create_directory(m.Path("ro"));
  std::ofstream(m.Path("ro") / "DATA.DAT") << "data";
  const std::string ro = m.Path("ro").string();
  if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    umount(ro.c_str());
    GTEST_SKIP() << "no read-only bind mount here";
  }
  m.config.drives[3].mapped = true;
  m.config.drives[3].root = ro;
  m.Boot();
  m.Run_Body([] {
    Install_Test_Handler(false, false);
    std::uint16_t h, done;
    ASSERT_EQ(dos::Open("D:\\DATA.DAT", 2, h), dos::kOk);
    char buf[4];
    EXPECT_EQ(dos::Read(h, buf, 4, done), dos::kOk);
    EXPECT_EQ(dos::Write(h, "x", 1, done), dos::kFailOnInt24);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.regs.di & 0xFF, dos::kWriteProtected);
    EXPECT_EQ(seen.regs.al(), 3) << "drive D";
    dos::Close(h);
  });
  umount(ro.c_str());
}

// The media follow the host: a floppy drive's folder is its disk, and a
// folder without its owner's write permission holds a write-protected disk.
// A retry after the user put the disk in or lifted the protection goes on.
TEST(DosCritical, ARetryAfterTheMediaChangedGoesOn) {
  Test_Machine m({}, false);
  const fs::path floppy = m.dir / "floppy";
  m.config.drives[0].mapped = true;
  m.config.drives[0].root = floppy.string();
  m.config.drives[0].kind = machine::Drive_Kind::Floppy1440;
  m.Boot();
  fs::create_directory(m.dir / "ro");
  m.Run_Body([&] {
    Install_Test_Handler(true, false);
    seen.fix = [&] {
      fs::create_directory(floppy);
      std::ofstream(floppy / "DISK.DAT") << "disk";
    };
    std::uint16_t h;
    EXPECT_EQ(dos::Open("A:\\DISK.DAT", 0, h), dos::kOk) << "the disk put in between two retries";
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.regs.di & 0xFF, dos::kNotReady);
    EXPECT_EQ(seen.regs.al(), 0) << "drive A";
    dos::Close(h);

    fs::permissions(m.dir, fs::perms::owner_write, fs::perm_options::remove);
    seen.calls = 0;
    seen.fix = [&] { fs::permissions(m.dir, fs::perms::owner_write, fs::perm_options::add); };
    EXPECT_EQ(dos::Create("NEW.DAT", 0, h), dos::kOk) << "the protection lifted between two retries";
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.regs.di & 0xFF, dos::kWriteProtected);
    EXPECT_EQ(seen.regs.ah() & 1, 1) << "a write";
    dos::Close(h);

    fs::remove_all(floppy);
    seen.calls = 0;
    seen.retry = false;
    seen.fix = nullptr;
    EXPECT_EQ(dos::Open("A:\\DISK.DAT", 0, h), dos::kFailOnInt24) << "the disk taken out again";
    EXPECT_EQ(seen.regs.di & 0xFF, dos::kNotReady);
  });
  EXPECT_TRUE(m.Exists("NEW.DAT"));
}

// free=BYTES is what the drive holds free: writes past it come up short,
// as on a full disk, and what a delete gives back is free again.
TEST(DosDisks, FreeBytesIsARealLimit) {
  Test_Machine m({"DOSDRIVES=C=" + fs::temp_directory_path().string() + ":free=8192"}, false);
  m.config.drives[2].root = m.dir.string();
  m.Boot();
  m.Run_Body([] {
    std::uint16_t h, done;
    const std::string block(6144, 'x');
    ASSERT_EQ(dos::Create("A.DAT", 0, h), dos::kOk);
    EXPECT_EQ(dos::Write(h, block.data(), 6144, done), dos::kOk);
    EXPECT_EQ(done, 6144);
    EXPECT_EQ(dos::Free_Bytes(3), 2048);
    EXPECT_EQ(dos::Write(h, block.data(), 4096, done), dos::kOk);
    EXPECT_EQ(done, 2048) << "the rest does not fit";
    EXPECT_EQ(dos::Write(h, block.data(), 1, done), dos::kOk);
    EXPECT_EQ(done, 0);
    std::uint32_t pos;
    dos::Seek(h, 0, 0, pos);
    EXPECT_EQ(dos::Write(h, block.data(), 6144, done), dos::kOk);
    EXPECT_EQ(done, 6144) << "overwriting takes no new room";
    dos::Close(h);
    EXPECT_EQ(dos::Free_Bytes(3), 0);
    EXPECT_EQ(dos::Delete("A.DAT"), dos::kOk);
    EXPECT_EQ(dos::Free_Bytes(3), 8192);
  });
}

}  // namespace
