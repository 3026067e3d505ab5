// Finding names below a drive's folder, and the calls on what was found.
// Folders are walked as descriptors (O_PATH, O_NOFOLLOW), so a name swapped
// for a symlink while we walk cannot carry a call out of the folder either.
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <utility>

namespace host::files {

Place::Place(Place&& o) noexcept
    : dir(std::exchange(o.dir, -1)), name(std::move(o.name)), path(std::move(o.path)),
      names(std::move(o.names)), exists(o.exists) {}

Place& Place::operator=(Place&& o) noexcept {
  if (this != &o) {
    if (dir >= 0) close(dir);
    dir = std::exchange(o.dir, -1);
    name = std::move(o.name);
    path = std::move(o.path);
    names = std::move(o.names);
    exists = o.exists;
  }
  return *this;
}

Place::~Place() {
  if (dir >= 0) close(dir);
}

namespace {

std::string Upper_Ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// The names of a folder by their upper-case form, each with the first (in
// byte order) of its spellings. A look-up without regard to case reads the
// whole folder, and DOS's program search asks the same folder several times
// (.COM, .EXE, .BAT, bare) for one name, so listings are kept: a kept one
// serves while the folder's modification and change times are as they were.
// A listing taken less than kSettleSeconds after the folder last changed is
// not kept, since a change in the same tick of the file system's clock would
// leave those times as they are.
struct Folder_Listing {
  dev_t dev;
  ino_t ino;
  timespec mtime, ctime;
  std::map<std::string, std::string> by_upper;
};
constexpr int kSettleSeconds = 2;
constexpr std::size_t kKeptListings = 16;
std::deque<Folder_Listing> kept_listings;

bool Same_Time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

const Folder_Listing* Listing_Of(int dir) {
  struct stat ds;
  if (fstat(dir, &ds) != 0) return nullptr;
  for (const Folder_Listing& l : kept_listings)
    if (l.dev == ds.st_dev && l.ino == ds.st_ino && Same_Time(l.mtime, ds.st_mtim) && Same_Time(l.ctime, ds.st_ctim))
      return &l;
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return nullptr;
  }
  Folder_Listing l{ds.st_dev, ds.st_ino, ds.st_mtim, ds.st_ctim, {}};
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    auto [at, added] = l.by_upper.emplace(Upper_Ascii(n), n);
    if (!added && n < at->second) at->second = n;
  }
  closedir(d);
  std::erase_if(kept_listings, [&](const Folder_Listing& k) { return k.dev == l.dev && k.ino == l.ino; });
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - std::max(ds.st_mtim.tv_sec, ds.st_ctim.tv_sec) < kSettleSeconds) {
    static Folder_Listing unsettled;   // serves this look-up alone
    unsettled = std::move(l);
    return &unsettled;
  }
  if (kept_listings.size() >= kKeptListings) kept_listings.pop_front();
  kept_listings.push_back(std::move(l));
  return &kept_listings.back();
}

// Looks `name` up in the folder `dir`: the exact name wins, else the first
// (in byte order) that matches without regard to case.
bool Find_Name(int dir, const std::string& name, std::string& found, struct stat& st) {
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    found = name;
    return true;
  }
  const Folder_Listing* listing = Listing_Of(dir);
  if (!listing) return false;
  const auto at = listing->by_upper.find(Upper_Ascii(name));
  if (at == listing->by_upper.end()) return false;
  found = at->second;
  return fstatat(dir, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> Split_Link(const std::string& target) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : target) {
    if (c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::string Root_Path(const std::string& root) { return root.empty() ? std::string("/") : root; }

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

constexpr int kMaxLinks = 40;

}  // namespace

int Locate(const std::string& root, const std::vector<std::string>& comps, Place& out, Locate_Options options) {
  out = Place{};
  const std::string root_path = Root_Path(root);
  char real[PATH_MAX];
  if (!realpath(root_path.c_str(), real)) return errno;
  const std::string real_root = real;

  std::vector<int> stack;
  auto drop_stack = [&](std::size_t keep) {
    while (stack.size() > keep) {
      close(stack.back());
      stack.pop_back();
    }
  };
  int rfd = open(root_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rfd < 0) return errno;
  stack.push_back(rfd);
  std::vector<std::string> names;

  // Each name to walk, and whether it came from a symlink's target (such a
  // name keeps its case when it is created).
  std::deque<std::pair<std::string, bool>> todo;
  for (const auto& c : comps) todo.emplace_back(c, false);
  int links = 0;
  bool placed = false;
  while (!todo.empty()) {
    auto [c, from_link] = todo.front();
    todo.pop_front();
    const bool last = todo.empty();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (stack.size() == 1) {
        drop_stack(0);
        return EXDEV;
      }
      drop_stack(stack.size() - 1);
      names.pop_back();
      continue;
    }
    std::string found;
    struct stat st;
    if (!Find_Name(stack.back(), c, found, st)) {
      if (!last) {
        drop_stack(0);
        return ENOENT;
      }
      out.name = options.upper_new && !from_link ? Upper_Ascii(c) : c;
      out.exists = false;
      placed = true;
      break;
    }
    if (S_ISLNK(st.st_mode) && (!last || options.follow_last)) {
      char buf[PATH_MAX];
      ssize_t n = readlinkat(stack.back(), found.c_str(), buf, sizeof buf - 1);
      if (++links > kMaxLinks || n <= 0) {
        drop_stack(0);
        return n <= 0 ? ENOENT : ELOOP;
      }
      std::string target(buf, std::size_t(n));
      if (target[0] == '/') {
        // An absolute target counts when it lies in the drive's folder.
        if (target != real_root && target.compare(0, real_root.size() + 1, real_root + "/") != 0 &&
            real_root != "/") {
          drop_stack(0);
          return EXDEV;
        }
        target = real_root == "/" ? target : target.substr(real_root.size());
        drop_stack(1);
        names.clear();
      }
      std::vector<std::string> parts = Split_Link(target);
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.emplace_front(*it, true);
      continue;
    }
    if (last) {
      out.name = found;
      out.exists = true;
      placed = true;
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      drop_stack(0);
      return ENOTDIR;
    }
    int fd = openat(stack.back(), found.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int e = errno;
      drop_stack(0);
      return e;
    }
    stack.push_back(fd);
    names.push_back(found);
  }
  if (!placed) {
    out.name = ".";
    out.exists = true;
  }
  out.dir = stack.back();
  stack.pop_back();
  drop_stack(0);
  std::string path = root_path;
  for (const auto& n : names) path = Join(path, n);
  if (out.name != ".") {
    path = Join(path, out.name);
    names.push_back(out.name);
  }
  out.path = path;
  out.names = std::move(names);
  return 0;
}

namespace {

void Fill_Info(const struct stat& st, Info& info) {
  info.kind = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? Kind::File
              : S_ISDIR(st.st_mode)                      ? Kind::Folder
                                                         : Kind::Other;
  info.owner_write = st.st_mode & S_IWUSR;
  info.size = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
  info.mtime = st.st_mtime;
  info.mode = st.st_mode;
}

// A path that names exactly the file behind `fd`, for the calls that take
// only paths (chmod, extended attributes).
std::string Fd_Path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int Stat(const Place& p, Info& info) {
  info = Info{};
  if (!p.exists) return ENOENT;
  struct stat st;
  if (fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  Fill_Info(st, info);
  return 0;
}

int Open(const Place& p, int flags, mode_t mode, int& fd) {
  fd = -1;
  if (p.exists) {
    Info info;
    if (int e = Stat(p, info)) return e;
    if (info.kind == Kind::Other) return EACCES;
    if (info.kind == Kind::Folder) return EISDIR;
  }
  // Non-blocking, so that a FIFO put in the file's place after the look-up
  // cannot hold the program in open(); such a file is refused below.
  int f = openat(p.dir, p.name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (f < 0) return errno == ELOOP ? EXDEV : errno;
  struct stat st;
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(f);
    return EACCES;
  }
  fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
  fd = f;
  return 0;
}

int Truncate(int fd, std::uint64_t size) { return ftruncate(fd, off_t(size)) == 0 ? 0 : errno; }

int List(const std::string& root, const Place& p, std::vector<Entry>& out) {
  out.clear();
  int fd = openat(p.dir, p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = fdopendir(fd);
  if (!d) {
    int e = errno;
    close(fd);
    return e;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    struct stat st;
    if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    Entry e{n, {}};
    if (S_ISLNK(st.st_mode)) {
      std::vector<std::string> comps = p.names;
      comps.push_back(n);
      Place target;
      if (Locate(root, comps, target) != 0 || !target.exists || Stat(target, e.info) != 0) continue;
    } else {
      Fill_Info(st, e.info);
    }
    out.push_back(std::move(e));
  }
  closedir(d);
  return 0;
}

int Make_Folder(const Place& p) { return mkdirat(p.dir, p.name.c_str(), 0777) == 0 ? 0 : errno; }

int Remove_Folder(const Place& p) {
  if (unlinkat(p.dir, p.name.c_str(), AT_REMOVEDIR) != 0) return errno;
  Forget_Bits(p.path);
  return 0;
}

int Remove_File(const Place& p) {
  if (unlinkat(p.dir, p.name.c_str(), 0) != 0) return errno;
  Forget_Bits(p.path);
  return 0;
}

int Rename(const Place& from, const Place& to) {
  if (renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) != 0) return errno;
  Move_Bits(from.path, to.path);
  return 0;
}

int Set_Owner_Write(const Place& p, bool on) {
  int fd = openat(p.dir, p.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int e = 0;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else {
    mode_t mode = st.st_mode & 07777;
    mode = on ? mode | S_IWUSR : mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    if (chmod(Fd_Path(fd).c_str(), mode) != 0) e = errno;
  }
  close(fd);
  return e;
}

int Set_Owner_Only(int fd) { return fchmod(fd, 0600) == 0 ? 0 : errno; }

bool Folder_Present(const std::string& root) {
  struct stat st;
  return stat(Root_Path(root).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool File_Present(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Path_Present(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Folder_Writable(const std::string& root) {
  const std::string r = Root_Path(root);
  struct stat st;
  struct statvfs v;
  if (stat(r.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)) return false;
  return statvfs(r.c_str(), &v) != 0 || !(v.f_flag & ST_RDONLY);
}

bool Space(const std::string& root, std::uint64_t& free_bytes, std::uint64_t& total_bytes) {
  struct statvfs v;
  free_bytes = total_bytes = 0;
  if (statvfs(Root_Path(root).c_str(), &v) != 0) return false;
  free_bytes = std::uint64_t(v.f_bavail) * v.f_frsize;
  total_bytes = std::uint64_t(v.f_blocks) * v.f_frsize;
  return true;
}

}  // namespace host::files
