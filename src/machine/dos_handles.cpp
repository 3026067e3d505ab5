// Files and devices by handle: create, open, read, write, seek, close, delete,
// rename and replace, attributes, and IOCTL.
#include "machine/dos.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "machine/console.h"
#include "machine/dos_state.h"

namespace dos {

// ---- Attributes ---------------------------------------------------------------------------------
std::uint16_t Attributes_Of(const host::files::Place& place, const host::files::Info& info) {
  std::uint16_t a = 0;
  if (info.kind == host::files::Kind::Folder) {
    a = kDirectory | (host::files::Stored_Bits(place) & (kHidden | kSystem));
  } else {
    a = host::files::Stored_Bits(place);
  }
  if (!info.owner_write) a |= kReadOnly;
  return a;
}

// ---- Handles ----------------------------------------------------------------------------------------
namespace {

int Open_Device(Dev d, std::uint8_t access, std::uint16_t& handle) {
  Handle* hd;
  if (int e = New_Handle(handle, hd)) return e;
  hd->kind = Kind::Device;
  hd->dev = d;
  hd->access = access & 7;
  hd->no_inherit = access & 0x80;
  return kOk;
}

}  // namespace

namespace {

// The console in its cooked mode writes a TAB as the blanks to the next
// column that is a multiple of 8, counting from where the cursor stands.
std::string Expand_Tabs(std::string_view text) {
  std::string out;
  int col = con::Where_X() - 1;
  for (char c : text) {
    if (c == '\t') {
      do out += ' '; while (++col % 8);
      continue;
    }
    out += c;
    if (c == '\r') col = 0;
    else if (c == '\b') col = col > 0 ? col - 1 : 0;
    else if (c != '\n' && c != '\a') ++col;
  }
  return out;
}

std::string Write_Device(const Handle& h, const void* buf, std::uint16_t count, std::uint16_t& done, int& err) {
  err = 0;
  done = 0;
  const Dev d = h.dev;
  if (d == Dev::Con) {
    const std::string_view text(static_cast<const char*>(buf), count);
    if (h.raw || text.find('\t') == std::string_view::npos) con::Write(text);
    else con::Write(Expand_Tabs(text));
  } else if (d == Dev::Prn) {
    for (int tries = 0; St().printer_fault && tries < 10000; ++tries)
      if (Critical(true, 0, St().printer_fault, Dev::Prn)) { err = kFailOnInt24; return {}; }
    if (St().printer_fault) { err = kFailOnInt24; return {}; }
  }
  done = count;
  return {};
}

}  // namespace

// =====================================================================================================
// Handles

namespace {

namespace files = host::files;

// DOS sharing modes (bits 4-6 of the access byte). Compatibility mode
// shares like "deny none" here: it takes part only through what it uses.
bool Sharing_Of(std::uint8_t access, files::Deny& deny) {
  switch ((access >> 4) & 7) {
    case 0: case 4: deny = files::Deny::None; return true;
    case 1: deny = files::Deny::All; return true;
    case 2: deny = files::Deny::Write; return true;
    case 3: deny = files::Deny::Read; return true;
    default: return false;
  }
}

// Takes the handle's sharing locks; a conflict closes the file again.
int Share_Or_Close(int fd, bool read, bool write, files::Deny deny) {
  if (files::Share(fd, read, write, deny) == 0) return kOk;
  files::Close(fd);
  return kSharingViolation;
}


void Fill_Handle(Handle& hd, int fd, int drive, std::uint8_t mode, std::uint8_t access, Write_Block block,
                 const std::string& host) {
  hd.kind = Kind::File;
  hd.fd = fd;
  hd.drive = drive;
  hd.access = mode;
  hd.no_inherit = access & 0x80;
  hd.write_block = block;
  hd.host = host;
}

// How many of `count` bytes written at the handle's position fit in what a
// free=BYTES limit leaves on its drive.
std::uint16_t Room_For(const Handle& h, std::uint16_t count) {
  Drive& d = St().drives[h.drive];
  if (!d.cfg.free_bytes) return count;
  std::uint64_t pos;
  if (files::Seek(h.fd, 0, files::Whence::Here, pos)) return count;
  const std::int64_t growth = std::max<std::int64_t>(0, std::int64_t(pos) + count - files::Size(h.fd));
  const std::int64_t left = std::max<std::int64_t>(0, std::int64_t(*d.cfg.free_bytes) - d.grown);
  if (growth <= left) return count;
  return std::uint16_t(std::max<std::int64_t>(0, count - (growth - left)));
}

}  // namespace

namespace {

// The host permissions of a file DOS creates under `name`.
mode_t Mode_For(const std::string& name, std::uint16_t attributes) {
  // A hidden or system file (the swap file is one) is for its owner's eyes only.
  mode_t mode = (attributes & (kHidden | kSystem)) ? 0600 : 0666;
  // DOS runs a .COM or .EXE by its name alone; the host needs the execute
  // bit for that, so a program copied through DOS (INSTALL) can be run.
  const std::string ext = Upper(name.substr(std::min(name.size(), name.rfind('.'))));
  if (ext == ".EXE" || ext == ".COM") mode |= (mode & 0444) >> 2;
  if (attributes & kReadOnly) mode &= ~mode_t(0222);
  return mode;
}

// A handle for a file just made (read and write, shared with all), or the
// file closed again when the job file table has no room.
int Hand_Out_New_File(int fd, const Named& n, std::uint16_t& handle) {
  Handle* entry;
  if (int e = New_Handle(handle, entry)) {
    files::Close(fd);
    return e;
  }
  Fill_Handle(*entry, fd, n.path.drive, 2, 0, Write_Block::None, n.place.path);
  return kOk;
}

int Create_File(std::string_view name, std::uint16_t attributes, bool only_new, std::uint16_t& handle) {
  Named n;
  // For a new file, a symlink of that name is there already, wherever it leads.
  if (int e = Find_Named(name, n, kForWrite | kCheckWrite | kNewName | (only_new ? unsigned(kNoFollow) : 0u))) return e;
  if (n.dev != Dev::None) return Open_Device(n.dev, 2, handle);
  if (n.path.comps.empty() || (attributes & (kDirectory | kVolume))) return kAccessDenied;
  files::Info info;
  if (n.place.exists && only_new) return kFileExists;
  if (n.place.exists && (files::Stat(n.place, info) || info.kind != files::Kind::File || !info.owner_write))
    return kAccessDenied;
  if (int e = Handle_Available()) return e;
  const mode_t mode = Mode_For(n.path.comps.back(), attributes);
  int fd;
  for (;;) {
    int e = files::Open(n.place, O_RDWR | O_CREAT | (only_new ? O_EXCL : 0), mode, fd);
    if (e == 0) break;
    if (e == EEXIST && only_new) return kFileExists;
    int f = Host_Fault(e, n.path.drive, true);
    if (f < 0) return Map_Errno(e, kPathNotFound);
    if (f) return f;
  }
  // The file is cut only once no other process's sharing mode forbids it.
  if (int e = Share_Or_Close(fd, true, true, files::Deny::None)) return e;
  // A file just made is empty; only one that was there is cut.
  const std::int64_t old_size = n.place.exists || !only_new ? files::Size(fd) : 0;
  St().drives[n.path.drive].grown -= old_size;
  if (int e = old_size > 0 ? files::Truncate(fd, 0) : 0) {
    files::Close(fd);
    return Map_Errno(e);
  }
  if (n.place.exists && (attributes & (kHidden | kSystem))) files::Set_Owner_Only(fd);
  // A file that carries no bits is a plain archive file: a new one needs none.
  const bool created = !n.place.exists;
  n.place.exists = true;
  if (created && !(attributes & (kHidden | kSystem))) files::Forget_Bits(n.place.path);
  else files::Store_Bits(n.place, std::uint8_t(attributes | kArchive));
  return Hand_Out_New_File(fd, n, handle);
}

}  // namespace

int Create(std::string_view name, std::uint16_t attributes, std::uint16_t& handle) {
  return Create_File(name, attributes, false, handle);
}

int Create_New(std::string_view name, std::uint16_t attributes, std::uint16_t& handle) {
  return Create_File(name, attributes, true, handle);
}

int Create_Unnamed(std::string_view name, std::uint16_t& handle) {
  Named n;
  if (int e = Find_Named(name, n, kForWrite | kCheckWrite | kNewName | kNoFollow)) return e;
  if (n.dev != Dev::None || n.place.exists) return kFileExists;
  if (n.path.comps.empty()) return kAccessDenied;
  if (int e = Handle_Available()) return e;
  int fd;
  for (;;) {
    int e = files::Open_Unnamed(n.place, Mode_For(n.path.comps.back(), 0), fd);
    if (e == 0) break;
    if (e == ENOTSUP) return kInvalidFunction;
    int f = Host_Fault(e, n.path.drive, true);
    if (f < 0) return Map_Errno(e, kPathNotFound);
    if (f) return f;
  }
  // No sharing locks: no other program can open a file that has no name,
  // and the handle ends as the file gets one.
  return Hand_Out_New_File(fd, n, handle);
}

int Name_Unnamed(std::uint16_t handle, std::string_view name) {
  Handle* h = Get(handle);
  if (!h || h->kind != Kind::File) return kInvalidHandle;
  Named n;
  if (int e = Find_Named(name, n, kForWrite | kNewName | kNoFollow)) return e;
  if (n.dev != Dev::None || n.place.exists) return kFileExists;
  if (n.path.comps.empty()) return kAccessDenied;
  if (n.path.drive != h->drive && Root(n.path.drive) != Root(h->drive)) return kNotSameDevice;
  // The drive was looked at by the create and by every write since; a file
  // system made read-only meanwhile refuses the link itself.
  for (;;) {
    int e = files::Link(h->fd, n.place);
    if (e == 0) break;
    if (e == EEXIST) return kFileExists;
    int f = Host_Fault(e, n.path.drive, true);
    if (f < 0) return Map_Errno(e, kPathNotFound);
    if (f) return f;
  }
  // A plain archive file: no bits of a file that had the name before.
  files::Forget_Bits(n.place.path);
  return Close(handle);
}

int Open(std::string_view name, std::uint8_t access, std::uint16_t& handle) {
  const std::uint8_t mode = access & 7;
  files::Deny deny;
  if (mode > 2 || !Sharing_Of(access, deny)) return kInvalidAccess;
  Named n;
  if (int e = Find_Named(name, n, mode ? kForWrite : kForRead)) return e;
  if (n.dev != Dev::None) return Open_Device(n.dev, access, handle);
  if (n.path.comps.empty()) return kAccessDenied;
  if (!n.place.exists) return kFileNotFound;
  files::Info info;
  if (int e = files::Stat(n.place, info)) return Map_Errno(e);
  if (info.kind != files::Kind::File) return kAccessDenied;
  if (mode != 0 && !info.owner_write) return kAccessDenied;  // read-only file
  if (int e = Handle_Available()) return e;
  // A handle that only writes still reads on the host, so that it can hold
  // its sharing locks.
  int fd;
  Write_Block block = Write_Block::None;
  for (;;) {
    int e = files::Open(n.place, mode == 0 ? O_RDONLY : O_RDWR, 0, fd, info.kind);
    if (e == EACCES && mode == 1) e = files::Open(n.place, O_WRONLY, 0, fd);
    // A running program's file, or a file on a read-only file system, opens
    // for reading; a write through the handle then fails (access denied) or
    // meets a write-protected disk, as on a write-protected DOS disk.
    if ((e == ETXTBSY || e == EROFS) && mode != 0 && files::Open(n.place, O_RDONLY, 0, fd) == 0) {
      block = e == ETXTBSY ? Write_Block::Running : Write_Block::Media;
      e = 0;
    }
    if (e == 0) break;
    int f = Host_Fault(e, n.path.drive, mode != 0);
    if (f < 0) return Map_Errno(e);
    if (f) return f;
  }
  if (int e = Share_Or_Close(fd, mode != 1, mode != 0, deny)) return e;
  Handle* entry;
  if (int e = New_Handle(handle, entry)) {
    files::Close(fd);
    return e;
  }
  Fill_Handle(*entry, fd, n.path.drive, mode, access, block, n.place.path);
  return kOk;
}

int Close(std::uint16_t handle) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  mem::Poke_Byte(Jft_Address(St().psp) + handle, kJftClosed);
  Release(*h);
  return kOk;
}

int Set_Owner_Only(std::uint16_t handle) {
  Handle* h = Get(handle);
  if (!h || h->kind != Kind::File) return kInvalidHandle;
  if (int e = files::Set_Owner_Only(h->fd)) return Map_Errno(e);
  return kOk;
}

int Commit(std::uint16_t handle) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind == Kind::File) {
    if (int e = files::Sync(h->fd)) return Map_Errno(e);
  }
  return kOk;
}

int Read(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind == Kind::Device) return kOk;  // devices here give no input
  if (h->access == 1) return kAccessDenied;
  if (int e = Check_Drive(h->drive, false)) return e;
  for (;;) {
    std::size_t n;
    int e = files::Read(h->fd, buf, count, n);
    if (e == 0) { done = std::uint16_t(n); return kOk; }
    int f = Host_Fault(e, h->drive, false);
    if (f < 0) return Map_Errno(e);
    if (f) return f;
  }
}

int Write(std::uint16_t handle, const void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind == Kind::Device) {
    int err;
    Write_Device(*h, buf, count, done, err);
    return err;
  }
  if (h->access == 0) return kAccessDenied;
  if (h->write_block == Write_Block::Running) return kAccessDenied;
  if (h->write_block == Write_Block::Media) {
    // The handle cannot write until the program ends: every retry meets the
    // same write-protected disk until the handler fails the call.
    for (int tries = 0; tries < 10000; ++tries)
      if (Critical(true, h->drive, kWriteProtected, Dev::Block)) break;
    return kFailOnInt24;
  }
  if (int e = Check_Drive(h->drive, true, Write_Check::Open_Handle)) return e;
  Drive& d = St().drives[h->drive];
  const std::uint16_t room = Room_For(*h, count);
  // What the drive grew by counts only against a free=BYTES limit.
  const bool limited = d.cfg.free_bytes.has_value();
  for (;;) {
    const std::int64_t before = limited ? files::Size(h->fd) : 0;
    std::size_t n = 0;
    int e = 0;
    if (count == 0) {
      std::uint64_t pos;
      e = files::Seek(h->fd, 0, files::Whence::Here, pos);
      if (e == 0) e = files::Truncate(h->fd, pos);
    } else if (room) {
      e = files::Write(h->fd, buf, room, n);
    }
    if (e == 0) {
      if (limited) d.grown += files::Size(h->fd) - before;
      done = std::uint16_t(n);
      return kOk;
    }
    if (e == ENOSPC || e == EDQUOT) return kOk;  // a full disk: DOS writes short
    int f = Host_Fault(e, h->drive, true);
    if (f < 0) return Map_Errno(e);
    if (f) return f;
  }
}

int Seek(std::uint16_t handle, std::uint8_t whence, std::int32_t offset, std::uint32_t& position) {
  position = 0;
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (whence > 2) return kInvalidFunction;
  if (h->kind == Kind::Device) return kOk;
  std::uint64_t r;
  const files::Whence w = whence == 0 ? files::Whence::Start : whence == 1 ? files::Whence::Here : files::Whence::End;
  // DOS keeps positions in 32 unsigned bits: from the start the offset is
  // unsigned, and no position lies past 4 GiB (the handle stays where it was).
  const std::int64_t by = whence == 0 ? std::int64_t(std::uint32_t(offset)) : offset;
  std::uint64_t was = 0;
  if (int e = files::Seek(h->fd, 0, files::Whence::Here, was)) return Map_Errno(e);
  if (int e = files::Seek(h->fd, by, w, r)) return e == EINVAL ? kSeekError : Map_Errno(e);
  if (r > 0xFFFFFFFFu) {
    files::Seek(h->fd, std::int64_t(was), files::Whence::Start, r);
    return kSeekError;
  }
  position = std::uint32_t(r);
  return kOk;
}

int Delete(std::string_view name) {
  Named n;
  if (int e = Find_Named(name, n, kForWrite | kNoFollow | kCheckWrite)) return e;
  if (n.path.comps.empty() || n.dev != Dev::None) return kAccessDenied;
  if (!n.place.exists) return kFileNotFound;
  files::Info info;
  if (files::Stat(n.place, info)) return kFileNotFound;
  if (info.kind == files::Kind::Folder || !info.owner_write) return kAccessDenied;
  // A file that a process of the machine holds open stays, as under SHARE.
  if (files::Held_Elsewhere(n.place)) return kSharingViolation;
  for (;;) {
    int e = files::Remove_File(n.place);
    if (e == 0) {
      St().drives[n.path.drive].grown -= std::int64_t(info.size);
      return kOk;
    }
    int f = Host_Fault(e, n.path.drive, true);
    if (f < 0) return Map_Errno(e);
    if (f) return f;
  }
}

namespace {
int Move(std::string_view from, std::string_view to, bool replace) {
  Named a, b;
  if (int e = Find_Named(from, a, kForWrite | kNoFollow | kCheckWrite)) return e;
  if (int e = Find_Named(to, b, kForWrite | kNoFollow | kNewName)) return e;
  if (a.path.comps.empty() || b.path.comps.empty() || a.dev != Dev::None || b.dev != Dev::None)
    return kAccessDenied;
  if (a.path.drive != b.path.drive && Root(a.path.drive) != Root(b.path.drive)) return kNotSameDevice;
  if (!a.place.exists) return kFileNotFound;
  if (b.place.exists && b.place.path != a.place.path && !replace) return kAccessDenied;
  files::Info target;
  if (b.place.exists && replace &&
      (files::Stat(b.place, target) || target.kind == files::Kind::Folder || !target.owner_write))
    return kAccessDenied;
  for (;;) {
    int e = files::Rename(a.place, b.place);
    if (e == 0) {
      if (b.place.exists && replace && b.place.path != a.place.path)
        St().drives[b.path.drive].grown -= std::int64_t(target.size);
      return kOk;
    }
    int f = Host_Fault(e, a.path.drive, true);
    if (f < 0) return Map_Errno(e);
    if (f) return f;
  }
}
}  // namespace

int Rename(std::string_view from, std::string_view to) { return Move(from, to, false); }
int Replace(std::string_view from, std::string_view to) { return Move(from, to, true); }

int Hold_Folder(std::string_view name, int wait_ms, int& token) {
  token = -1;
  Named n;
  if (int e = Find_Named(name, n, kForRead)) return e;
  if (n.dev != Dev::None || n.place.dir < 0) return kAccessDenied;
  token = files::Hold_Folder(n.place, wait_ms);
  return token < 0 ? kSharingViolation : kOk;
}

void Release_Folder(int token) { files::Release_Folder(token); }

int Get_Attributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  Named n;
  if (int e = Find_Named(name, n, kForRead)) return e;
  if (n.dev != Dev::None) return kOk;
  if (n.path.comps.empty()) return kFileNotFound;
  files::Info info;
  if (!n.place.exists || files::Stat(n.place, info)) return kFileNotFound;
  attributes = Attributes_Of(n.place, info);
  return kOk;
}

int Set_Attributes(std::string_view name, std::uint16_t attributes) {
  Named n;
  if (int e = Find_Named(name, n, kForWrite)) return e;
  if (n.dev != Dev::None) return kAccessDenied;
  if (n.path.comps.empty()) return kFileNotFound;
  if (attributes & (kVolume | kDirectory | 0xFFC0)) return kAccessDenied;
  // A missing file is "not found" before the disk is asked to take a write.
  files::Info info;
  if (!n.place.exists || files::Stat(n.place, info)) return kFileNotFound;
  if (int e = Check_Drive(n.path.drive, true)) return e;
  for (;;) {
    int e = files::Set_Owner_Write(n.place, !(attributes & kReadOnly));
    if (e == 0) break;
    int f = Host_Fault(e, n.path.drive, true);
    if (f < 0) return Map_Errno(e);
    if (f) return f;
  }
  files::Store_Bits(n.place, std::uint8_t(attributes));
  return kOk;
}

// =====================================================================================================
// IOCTL

int Ioctl_Device_Info(std::uint16_t handle, std::uint16_t& dx) {
  dx = 0;
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind == Kind::File) { dx = std::uint16_t(h->drive & 0x3F); return kOk; }
  switch (h->dev) {
    case Dev::Con: dx = 0x80D3; break;  // console input and output, cooked until set raw
    case Dev::Nul: dx = 0x8084; break;
    case Dev::Prn: dx = 0x80A0; break;
    default: dx = 0xC0C0; break;        // EMMXXXX0: a character device that takes IOCTL
  }
  if (h->raw) dx |= kRawBit;
  return kOk;
}

int Ioctl_Set_Raw(std::uint16_t handle, bool raw) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind != Kind::Device) return kInvalidFunction;
  h->raw = raw;
  return kOk;
}

int Ioctl_Output_Status(std::uint16_t handle, std::uint8_t& al) {
  al = 0;
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  al = (h->kind == Kind::Device && h->dev == Dev::Prn && St().printer_fault) ? 0x00 : 0xFF;
  return kOk;
}

int Ioctl_Handle_Remote(std::uint16_t handle, std::uint16_t& dx) {
  dx = 0;
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind == Kind::Device && h->dev == Dev::Emm && St().cfg.ems_remote) dx = 0x8000;
  return kOk;
}

}  // namespace dos
