/*
 * Takes device and inode numbers from a name in a held folder or from an open descriptor, in one
 * form that can be compared.
 */
#include "host/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace host::files {

int Identify(const Place& p, Identity& id) {
  // Cleared first, so failure leaves 0/0; two failed results compare equal, so test the return
  // value before comparing.
  id = Identity{};
  if (!p.exists) return ENOENT;
  struct stat st;
  if (fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  id.device = std::uint64_t(st.st_dev);
  id.inode = std::uint64_t(st.st_ino);
  return 0;
}

int Identify_Open(int fd, Identity& id) {
  id = Identity{};
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  id.device = std::uint64_t(st.st_dev);
  id.inode = std::uint64_t(st.st_ino);
  return 0;
}

bool Is_Symlink(const Place& p) {
  struct stat st;
  return p.exists && fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace host::files
