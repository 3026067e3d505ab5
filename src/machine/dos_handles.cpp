// Files and devices by handle: create, open, read, write, seek, close, delete,
// rename and replace, attributes, and IOCTL.
#include "machine/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/console.h"
#include "machine/dos_state.h"

namespace dos {

// ---- Attributes ---------------------------------------------------------------------------------
namespace {

constexpr const char* kXattr = "user.DOSATTRIB";

// Hidden, system and archive bits of a host file; a file that carries none counts as archive.
std::uint8_t Stored_Bits(const std::string& host) {
  unsigned char buf[256];
  ssize_t n = getxattr(host.c_str(), kXattr, buf, sizeof buf - 1);
  if (n > 0) {
    if (n >= 2 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
      buf[n] = 0;
      return std::uint8_t(std::strtoul(reinterpret_cast<char*>(buf) + 2, nullptr, 16) & 0x26);
    }
    // Samba's binary form: a version word, the version again, then the info
    // record; version 1 keeps the attribute first, later ones after a flags word.
    if (n >= 8) {
      unsigned version = buf[0] | (buf[1] << 8);
      std::size_t at = version == 1 ? 4 : 8;
      if (version >= 1 && version <= 5 && std::size_t(n) >= at + 4) return std::uint8_t(buf[at] & 0x26);
    }
  }
  auto it = St().attr_table.find(host);
  if (it != St().attr_table.end()) return it->second;
  return kArchive;
}

void Store_Bits(const std::string& host, std::uint8_t bits) {
  bits &= 0x26;
  char text[16];
  int len = std::snprintf(text, sizeof text, "0x%x", unsigned(bits));
  if (setxattr(host.c_str(), kXattr, text, std::size_t(len) + 1, 0) == 0) {
    St().attr_table.erase(host);
    return;
  }
  St().attr_table[host] = bits;
}

}  // namespace

std::uint16_t Attributes_Of(const std::string& host, const struct stat& st) {
  std::uint16_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a = kDirectory;
    std::uint8_t b = Stored_Bits(host);
    a |= b & (kHidden | kSystem);
  } else {
    a = Stored_Bits(host);
  }
  if (!(st.st_mode & S_IWUSR)) a |= kReadOnly;
  return a;
}

// ---- Handles ----------------------------------------------------------------------------------------
namespace {

int New_Handle(std::uint16_t& h) {
  for (int i = 5; i < kHandles; ++i)
    if (St().handles[i].kind == Kind::Free) { h = std::uint16_t(i); return 0; }
  return 4;
}

}  // namespace

Handle* Get(std::uint16_t h) {
  if (h >= kHandles || St().handles[h].kind == Kind::Free) return nullptr;
  return &St().handles[h];
}

namespace {

int Open_Device(Dev d, std::uint8_t access, std::uint16_t& handle) {
  if (int e = New_Handle(handle)) return e;
  Handle& hd = St().handles[handle];
  hd = Handle{};
  hd.kind = Kind::Device;
  hd.dev = d;
  hd.access = access & 7;
  hd.no_inherit = access & 0x80;
  return 0;
}

}  // namespace

void Close_Handle(Handle& h) {
  if (h.kind == Kind::File && h.fd >= 0) close(h.fd);
  h = Handle{};
}

namespace {

std::string Write_Device(Dev d, const void* buf, std::uint16_t count, std::uint16_t& done, int& err) {
  err = 0;
  done = 0;
  if (d == Dev::Con) {
    con::Write(std::string_view(static_cast<const char*>(buf), count));
  } else if (d == Dev::Prn) {
    for (int tries = 0; St().printer_fault && tries < 10000; ++tries)
      if (Critical(true, 0, St().printer_fault, Dev::Prn)) { err = 83; return {}; }
    if (St().printer_fault) { err = 83; return {}; }
  }
  done = count;
  return {};
}

}  // namespace

// =====================================================================================================
// Handles

int Create(std::string_view name, std::uint16_t attributes, std::uint16_t& handle) {
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (Dev d = Device_Name(p); d != Dev::None) return Open_Device(d, 2, handle);
  if (p.comps.empty() || (attributes & (kDirectory | kVolume))) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  struct stat st;
  if (exists && stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return 5;
  }
  std::uint16_t h;
  if (int e = New_Handle(h)) return e;
  // A hidden or system file (the swap file is one) is for its owner's eyes only.
  mode_t mode = (attributes & (kHidden | kSystem)) ? 0600 : 0666;
  // DOS runs a .COM or .EXE by its name alone; the host needs the execute
  // bit for that, so a program copied through DOS (INSTALL) can be run.
  const std::string ext = Upper(p.comps.back().substr(std::min(p.comps.back().size(), p.comps.back().rfind('.'))));
  if (ext == ".EXE" || ext == ".COM") mode |= (mode & 0444) >> 2;
  if (attributes & kReadOnly) mode &= ~mode_t(0222);
  int fd;
  for (;;) {
    fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd >= 0) break;
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno, 3);
    if (f) return f;
  }
  if (exists && (attributes & (kHidden | kSystem))) fchmod(fd, 0600);
  Store_Bits(host, std::uint8_t(attributes | kArchive));
  Handle& hd = St().handles[h];
  hd = Handle{};
  hd.kind = Kind::File;
  hd.fd = fd;
  hd.drive = p.drive;
  hd.access = 2;
  hd.host = host;
  handle = h;
  return 0;
}

int Open(std::string_view name, std::uint8_t access, std::uint16_t& handle) {
  std::uint8_t mode = access & 7;
  if (mode > 2) return 12;  // invalid access code
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (Dev d = Device_Name(p); d != Dev::None) return Open_Device(d, access, handle);
  if (p.comps.empty()) return 5;
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists) return 2;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Map_Errno(errno);
  if (S_ISDIR(st.st_mode)) return 5;
  if (mode != 0 && !(st.st_mode & S_IWUSR)) return 5;  // read-only file
  std::uint16_t h;
  if (int e = New_Handle(h)) return e;
  int flags = (mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
  int fd;
  for (;;) {
    fd = open(host.c_str(), flags);
    if (fd >= 0) break;
    int f = Host_Fault(errno, p.drive, mode != 0);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
  Handle& hd = St().handles[h];
  hd = Handle{};
  hd.kind = Kind::File;
  hd.fd = fd;
  hd.drive = p.drive;
  hd.access = mode;
  hd.no_inherit = access & 0x80;
  hd.host = host;
  handle = h;
  return 0;
}

int Close(std::uint16_t handle) {
  Handle* h = Get(handle);
  if (!h) return 6;
  Close_Handle(*h);
  return 0;
}

int Read(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::Device) return 0;  // devices here give no input
  if (h->access == 1) return 5;
  if (int e = Check_Drive(h->drive, false)) return e;
  for (;;) {
    ssize_t n = read(h->fd, buf, count);
    if (n >= 0) { done = std::uint16_t(n); return 0; }
    if (errno == EINTR) continue;
    int f = Host_Fault(errno, h->drive, false);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}

int Write(std::uint16_t handle, const void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::Device) {
    int err;
    Write_Device(h->dev, buf, count, done, err);
    return err;
  }
  if (h->access == 0) return 5;
  if (int e = Check_Drive(h->drive, true)) return e;
  for (;;) {
    ssize_t n;
    if (count == 0) {
      off_t pos = lseek(h->fd, 0, SEEK_CUR);
      n = (pos >= 0 && ftruncate(h->fd, pos) == 0) ? 0 : -1;
    } else {
      n = write(h->fd, buf, count);
    }
    if (n >= 0) { done = std::uint16_t(n); return 0; }
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT) return 0;  // a full disk: DOS writes short
    int f = Host_Fault(errno, h->drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}

int Seek(std::uint16_t handle, std::uint8_t whence, std::int32_t offset, std::uint32_t& position) {
  position = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (whence > 2) return 1;
  if (h->kind == Kind::Device) return 0;
  off_t r = lseek(h->fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
  if (r < 0) return errno == EINVAL ? 25 : Map_Errno(errno);
  position = std::uint32_t(r);
  return 0;
}

int Delete(std::string_view name) {
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (p.comps.empty() || Device_Name(p) != Dev::None) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists) return 2;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return 2;
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return 5;
  for (;;) {
    if (unlink(host.c_str()) == 0) {
      St().attr_table.erase(host);
      return 0;
    }
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}

namespace {
int Move(std::string_view from, std::string_view to, bool replace) {
  Path a, b;
  if (int e = Parse_Path(from, a)) return e == 15 ? 3 : e;
  if (int e = Parse_Path(to, b)) return e == 15 ? 3 : e;
  if (a.comps.empty() || b.comps.empty() || Device_Name(a) != Dev::None || Device_Name(b) != Dev::None) return 5;
  if (a.drive != b.drive && Root(a.drive) != Root(b.drive)) return 17;
  if (int e = Check_Drive(a.drive, true)) return e;
  std::string ha, hb;
  bool ea, eb;
  if (int e = Resolve(a, ha, ea)) return e;
  if (!ea) return 2;
  if (int e = Resolve(b, hb, eb)) return e;
  if (eb && hb != ha && !replace) return 5;
  if (eb && replace) {
    struct stat st;
    if (stat(hb.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) return 5;
  }
  if (!eb) hb = hb.substr(0, hb.rfind('/') + 1) + Upper(b.comps.back());
  for (;;) {
    if (rename(ha.c_str(), hb.c_str()) == 0) {
      auto it = St().attr_table.find(ha);
      St().attr_table.erase(hb);
      if (it != St().attr_table.end()) {
        St().attr_table[hb] = it->second;
        St().attr_table.erase(ha);
      }
      return 0;
    }
    int f = Host_Fault(errno, a.drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}
}  // namespace

int Rename(std::string_view from, std::string_view to) { return Move(from, to, false); }
int Replace(std::string_view from, std::string_view to) { return Move(from, to, true); }

int Get_Attributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (p.comps.empty()) return 2;
  if (Device_Name(p) != Dev::None) return 0;
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  struct stat st;
  if (!exists || stat(host.c_str(), &st) != 0) return 2;
  attributes = Attributes_Of(host, st);
  return 0;
}

int Set_Attributes(std::string_view name, std::uint16_t attributes) {
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (p.comps.empty()) return 2;
  if (Device_Name(p) != Dev::None) return 5;
  if (attributes & (kVolume | kDirectory | 0xFFC0)) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  struct stat st;
  if (!exists || stat(host.c_str(), &st) != 0) return 2;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kReadOnly) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  for (;;) {
    if (chmod(host.c_str(), mode) == 0) break;
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
  Store_Bits(host, std::uint8_t(attributes));
  return 0;
}

// =====================================================================================================
// IOCTL

int Ioctl_Device_Info(std::uint16_t handle, std::uint16_t& dx) {
  dx = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::File) { dx = std::uint16_t(h->drive & 0x3F); return 0; }
  switch (h->dev) {
    case Dev::Con: dx = 0x80D3; break;  // console input and output, binary
    case Dev::Nul: dx = 0x8084; break;
    case Dev::Prn: dx = 0x80A0; break;
    default: dx = 0xC0C0; break;        // EMMXXXX0: a character device that takes IOCTL
  }
  return 0;
}

int Ioctl_Output_Status(std::uint16_t handle, std::uint8_t& al) {
  al = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  al = (h->kind == Kind::Device && h->dev == Dev::Prn && St().printer_fault) ? 0x00 : 0xFF;
  return 0;
}

int Ioctl_Handle_Remote(std::uint16_t handle, std::uint16_t& dx) {
  dx = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::Device && h->dev == Dev::Emm && St().cfg.ems_remote) dx = 0x8000;
  return 0;
}

}  // namespace dos
