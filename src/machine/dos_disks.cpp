// Disks: critical errors raised by drives and devices, free space, allocation
// information and drive parameter blocks.
#include "machine/dos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/dos_state.h"
#include "machine/interrupts.h"

namespace dos {

// ---- Critical errors ----------------------------------------------------------------------------
// Calls the handler in vector 24h. Returns 0 when it asks for a retry, else
// 83 (fail on INT 24h).
int Critical(bool write, int drive, std::uint8_t code, Dev dev) {
  Regs r{};
  std::uint8_t ah = 0x38 | (write ? 1 : 0);  // fail, retry and ignore allowed
  if (dev == Dev::Block || dev == Dev::None) {
    ah |= 3 << 1;  // data area
    r.set_al(std::uint8_t(drive));
    dev = Dev::Block;
  } else {
    ah |= 0x80;  // not a disk
    r.set_al(0);
  }
  r.set_ah(ah);
  r.di = code;
  r.bp = kDosSeg;
  r.si = Device_Header_Ofs(dev);
  ivt::Interrupt(0x24, r);
  return r.al() == 1 ? kOk : kFailOnInt24;
}

bool Not_Ready(int drive) {
  const machine::Drive_Settings& c = St().drives[drive].cfg;
  return c.not_ready || (c.kind != machine::Drive_Kind::Fixed && !host::files::Folder_Present(c.root));
}

bool Write_Protected(int drive, Write_Check how) {
  const machine::Drive_Settings& c = St().drives[drive].cfg;
  if (c.read_only) return true;
  return how == Write_Check::Open_Handle ? !host::files::Folder_Owner_Writable(c.root)
                                         : !host::files::Folder_Writable(c.root);
}

// Waits out a drive's faults with the critical error handler: 0 when the
// operation may go on, 83 when the handler failed it. The faults are looked
// at afresh before every retry, so a disk put in or a write protection
// lifted meanwhile lets the operation go on.
int Check_Drive(int drive, bool write, Write_Check how) {
  for (int tries = 0; tries < 10000; ++tries) {
    std::uint8_t code;
    if (Not_Ready(drive)) code = kNotReady;
    else if (write && Write_Protected(drive, how)) code = kWriteProtected;
    else return kOk;
    if (Critical(write, drive, code, Dev::Block)) return kFailOnInt24;
  }
  return kFailOnInt24;
}

// After a host call failed with `err`: 0 to retry (the handler asked for it),
// 83 when it failed a fault, -1 when the error is no fault of the disk.
int Host_Fault(int err, int drive, bool write) {
  std::uint8_t code;
  if (err == EROFS) code = kWriteProtected;
  else if (err == EIO) code = write ? kWriteFault : kReadFault;
  else return -1;
  return Critical(write, drive, code, Dev::Block);
}

// The one mapping of host errors to DOS errors (EXEC's start has its own).
int Map_Errno(int e, int not_found) {
  switch (e) {
    case ENOENT: return not_found;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EACCES: case EPERM: case EEXIST: case EISDIR: case ENOTEMPTY: case EROFS: case EBUSY: case ETXTBSY:
    case EXDEV: return kAccessDenied;
    case EAGAIN: return kSharingViolation;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case ENOSPC: case EDQUOT: return kDiskFull;
    case ENOMEM: return kNotEnoughMemory;
    default: return kGeneralFailure;
  }
}

int Map_Spawn_Errno(int e) {
  switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: case ELOOP: case ENAMETOOLONG: return kPathNotFound;
    case EACCES: case EPERM: case ETXTBSY: case EISDIR: return kAccessDenied;
    case ENOMEM: case E2BIG: case EAGAIN: return kNotEnoughMemory;
    default: return kBadFormat;  // ENOEXEC, ELIBBAD and the rest: no program the host can run
  }
}

// ---- Drive parameters ---------------------------------------------------------------------------------
namespace {

struct Geometry {
  std::uint8_t media, fats, spf, spc;
  std::uint16_t highest, bps;
};

Geometry Geometry_Of(int drive) {
  const machine::Drive_Settings& c = St().drives[drive].cfg;
  Geometry g{0xF8, 2, 200, 8, 0xFFF0, 512};
  switch (c.kind) {
    case machine::Drive_Kind::Floppy360: g = {0xFD, 2, 2, 2, 355, 512}; break;
    case machine::Drive_Kind::Floppy720: g = {0xF9, 2, 3, 2, 714, 512}; break;
    case machine::Drive_Kind::Floppy1200: g = {0xF9, 2, 7, 1, 2372, 512}; break;
    case machine::Drive_Kind::Floppy1440: g = {0xF0, 2, 9, 1, 2848, 512}; break;
    case machine::Drive_Kind::Floppy_Other: g = {0xF9, 2, 3, 2, 1000, 512}; break;
    case machine::Drive_Kind::Fixed: break;
  }
  if (c.media) g.media = *c.media;
  if (c.fats) g.fats = *c.fats;
  if (c.sectors_per_fat) g.spf = *c.sectors_per_fat;
  if (c.highest_cluster) g.highest = *c.highest_cluster;
  return g;
}

}  // namespace

void Write_Dpb(int drive) {
  int real = St().drives[drive].cfg.subst ? St().drives[drive].cfg.subst - 'A' : drive;
  Geometry g = Geometry_Of(real);
  std::uint32_t a = mem::Linear(kDosSeg, std::uint16_t(kDpbOfs + kDpbSize * drive));
  std::memset(mem::Ptr(a), 0, kDpbSize);
  mem::Poke_Byte(a + 0x00, std::uint8_t(real));
  mem::Poke_Byte(a + 0x01, 0);
  mem::Poke_Word(a + 0x02, g.bps);
  mem::Poke_Byte(a + 0x04, std::uint8_t(g.spc - 1));
  mem::Poke_Word(a + 0x06, 1);
  mem::Poke_Byte(a + 0x08, g.fats);
  mem::Poke_Word(a + 0x09, 224);
  mem::Poke_Word(a + 0x0D, g.highest);
  mem::Poke_Word(a + 0x0F, g.spf);
  mem::Poke_Word(a + 0x13, Device_Header_Ofs(Dev::Block));
  mem::Poke_Word(a + 0x15, kDosSeg);
  mem::Poke_Byte(a + 0x17, g.media);
  mem::Poke_Byte(a + 0x18, 0xFF);
}

bool Valid_Drive(std::uint8_t drive1, int& drive) {
  drive = drive1 == 0 ? St().current : drive1 - 1;
  return drive >= 0 && drive < 26 && St().drives[drive].cfg.mapped;
}

namespace {

// Free and total clusters of a drive in DOS's 16-bit terms, chosen so that
// their product is the free byte count exactly wherever that can be said.
void Space(int drive, Free_Space_Info& info) {
  const machine::Drive_Settings& c = St().drives[drive].cfg;
  std::uint64_t free_bytes = 0, total_bytes = 0;
  if (c.free_bytes) {
    // free=BYTES is what the drive had free at start; what this run wrote
    // since counts against it.
    free_bytes = std::uint64_t(std::max<std::int64_t>(0, std::int64_t(*c.free_bytes) - St().drives[drive].grown));
    total_bytes = *c.free_bytes * 2 + 1024 * 1024;
  } else {
    host::files::Space(c.root, free_bytes, total_bytes);
  }
  constexpr std::uint64_t kMax = 65535ull * 64 * 512;  // what 16-bit DOS counts can say
  free_bytes = std::min(free_bytes, kMax);
  total_bytes = std::clamp(total_bytes, free_bytes, kMax);
  static const std::uint16_t bps_choices[] = {512, 1024, 2048, 4096, 256, 128, 64, 32, 16, 8, 4, 2, 1};
  for (std::uint16_t bps : bps_choices)
    for (std::uint16_t spc = 1; spc <= 64; spc *= 2) {
      std::uint64_t cl = std::uint64_t(bps) * spc;
      if (free_bytes % cl == 0 && free_bytes / cl <= 65535 && total_bytes / cl <= 65535) {
        info = {spc, std::uint16_t(free_bytes / cl), bps, std::uint16_t(std::max<std::uint64_t>(total_bytes / cl, free_bytes / cl))};
        return;
      }
    }
  std::uint16_t spc = 64;
  info = {spc, std::uint16_t(free_bytes / (512 * 64)), 512, std::uint16_t(total_bytes / (512 * 64))};
}

}  // namespace

// =====================================================================================================
// Disks

bool Free_Space(std::uint8_t drive1, Free_Space_Info& info) {
  info = {0xFFFF, 0, 0, 0};
  int d;
  if (!Valid_Drive(drive1, d)) return false;
  if (Check_Drive(d, false)) return false;
  Space(d, info);
  return true;
}

std::int64_t Free_Bytes(std::uint8_t drive1) {
  Free_Space_Info i;
  if (!Free_Space(drive1, i)) return -1;
  return std::int64_t(i.sectors_per_cluster) * i.free_clusters * i.bytes_per_sector;
}

bool Allocation_Info(std::uint8_t drive1, std::uint8_t& media, std::uint8_t& sectors_per_cluster,
                     std::uint16_t& bytes_per_sector, std::uint16_t& clusters) {
  int d;
  media = 0;
  sectors_per_cluster = 0xFF;
  bytes_per_sector = 0;
  clusters = 0;
  if (!Valid_Drive(drive1, d)) return false;
  if (Check_Drive(d, false)) return false;
  int real = St().drives[d].cfg.subst ? St().drives[d].cfg.subst - 'A' : d;
  Geometry g = Geometry_Of(real);
  media = g.media;
  sectors_per_cluster = g.spc;
  bytes_per_sector = g.bps;
  clusters = std::uint16_t(g.highest - 1);
  return true;
}

bool Drive_Parameter_Block(std::uint8_t drive1, mem::Far_Ptr& dpb) {
  dpb = {};
  int d;
  if (!Valid_Drive(drive1, d)) return false;
  if (Check_Drive(d, false)) return false;
  Write_Dpb(d);
  dpb = {std::uint16_t(kDpbOfs + kDpbSize * d), kDosSeg};
  return true;
}

}  // namespace dos
