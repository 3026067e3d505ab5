// The DOS attribute store: hidden, system and archive bits in the extended
// attribute user.DOSATTRIB, written as "0x" + hex + NUL (the form DOS
// emulators on Linux share) and read in that form or in Samba's binary one;
// where the file system takes no extended attributes, in a table for the run.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/files.h"

namespace host::files {

namespace {

constexpr const char* kXattr = "user.DOSATTRIB";
constexpr std::uint8_t kStoredBits = 0x26;  // hidden, system, archive
constexpr std::uint8_t kArchive = 0x20;

std::map<std::string, std::uint8_t>& Table() {
  static std::map<std::string, std::uint8_t> table;
  return table;
}

// The extended attributes of exactly the entry at `p`: its folder is held
// open, and the l- calls never follow a symlink put in its place.
std::string Entry_Path(const Place& p) { return "/proc/self/fd/" + std::to_string(p.dir) + "/" + p.name; }

}  // namespace

std::uint8_t Stored_Bits(const Place& p) {
  if (p.dir >= 0) {
    unsigned char buf[256];
    // Read by the entry's host path, which has no symlink below the drive's
    // folder (the walk resolved them) and costs far less to look up than a
    // path through /proc: a search reads this for every entry it returns.
    // Only writes go through the folder held open.
    ssize_t n = lgetxattr(p.path.c_str(), kXattr, buf, sizeof buf - 1);
    if (n >= 2 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
      buf[n] = 0;
      return std::uint8_t(std::strtoul(reinterpret_cast<char*>(buf) + 2, nullptr, 16) & kStoredBits);
    }
    // Samba's binary form: a version word, the version again, then the info
    // record; version 1 keeps the attribute first, later ones after a flags word.
    if (n >= 8) {
      unsigned version = buf[0] | (buf[1] << 8);
      std::size_t at = version == 1 ? 4 : 8;
      if (version >= 1 && version <= 5 && std::size_t(n) >= at + 4) return std::uint8_t(buf[at] & kStoredBits);
    }
  }
  auto it = Table().find(p.path);
  if (it != Table().end()) return it->second;
  return kArchive;
}

void Store_Bits(const Place& p, std::uint8_t bits) {
  bits &= kStoredBits;
  char text[16];
  int len = std::snprintf(text, sizeof text, "0x%x", unsigned(bits));
  if (p.dir >= 0 && lsetxattr(Entry_Path(p).c_str(), kXattr, text, std::size_t(len) + 1, 0) == 0) {
    Table().erase(p.path);
    return;
  }
  Table()[p.path] = bits;
}

void Forget_Bits(const std::string& path) { Table().erase(path); }

void Move_Bits(const std::string& from, const std::string& to) {
  auto it = Table().find(from);
  Table().erase(to);
  if (it != Table().end()) {
    Table()[to] = it->second;
    Table().erase(from);
  }
}

void Clear_Bit_Table() { Table().clear(); }

}  // namespace host::files
