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

#include "host/files_folders.h"
#include "host/files_index.h"
#include "host/files_names.h"
#include "host/stream_out.h"

namespace host::files {

Place::Place(Place&& o) noexcept
    : dir(std::exchange(o.dir, -1)), folder(std::move(o.folder)), name(std::move(o.name)), path(std::move(o.path)),
      names(std::move(o.names)), dos_names(std::move(o.dos_names)), exists(o.exists), bad_name(o.bad_name),
      found_info(o.found_info), found_name(std::move(o.found_name)), folder_status(o.folder_status),
      folder_status_fresh(std::exchange(o.folder_status_fresh, false)) {}

Place& Place::operator=(Place&& o) noexcept {
  if (this != &o) {
    dir = std::exchange(o.dir, -1);
    folder = std::move(o.folder);
    name = std::move(o.name);
    path = std::move(o.path);
    names = std::move(o.names);
    dos_names = std::move(o.dos_names);
    exists = o.exists;
    bad_name = o.bad_name;
    found_info = o.found_info;
    found_name = std::move(o.found_name);
    folder_status = o.folder_status;
    folder_status_fresh = std::exchange(o.folder_status_fresh, false);
  }
  return *this;
}

Place::~Place() = default;

namespace {

// Looks `typed` up in the folder `dir`: the exact host name, else the name
// whose DOS name it is, else a host name that differs only in case; and a
// name longer than 8.3 that none of these finds as the name DOS cut it to
// when it created it (TOOLONGNAME is TOOLONGN).
// `dir_status` is the folder's own status when the walk just read it.
bool Find_Name(int dir, const struct stat* dir_status, const std::string& typed, std::string& found, struct stat& st) {
  auto find = [&](const std::string& name) {
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found = name;
      return true;
    }
    return Index_Find(dir, name, found, dir_status) && fstatat(dir, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  if (find(typed)) return true;
  std::string cut;
  return !Is_Dos_Name(typed) && Name_For_New(typed, cut) && cut != Upper_Ascii(typed) && find(cut);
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

void Fill_Info(const struct stat& st, Info& info) {
  info.kind = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? Kind::File
              : S_ISDIR(st.st_mode)                      ? Kind::Folder
                                                         : Kind::Other;
  info.owner_write = st.st_mode & S_IWUSR;
  info.size = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
  info.mtime = st.st_mtime;
  info.mode = st.st_mode;
}

}  // namespace

int Locate(const std::string& root, const std::vector<std::string>& comps, Place& out, Locate_Options options) {
  out = Place{};
  const std::string root_path = Root_Path(root);
  // The folder's real path, asked for only when an absolute symlink is met.
  std::string real_root;
  auto resolve_root = [&] {
    char real[PATH_MAX];
    if (!real_root.empty()) return 0;
    if (!realpath(root_path.c_str(), real)) return errno;
    real_root = real;
    return 0;
  };

  // The folders from the drive's down to the one being looked in.
  std::vector<Folder_Ref> stack;
  Folder_Ref root_folder;
  // The status of the folder being looked in, as the walk read it (none
  // after a symlink or ".." took the walk elsewhere).
  struct stat here_status;
  bool here_known = true;
  std::vector<std::string> names, dos_names;
  // A folder in the drive's folder that an earlier call walked is taken
  // again after one look at its entry there; the drive's folder itself is
  // then opened only if the walk climbs back to it.
  std::size_t skip = 0;
  if (!options.dos_names && comps.size() >= 2 && !comps[0].empty() && comps[0] != "." && comps[0] != "..") {
    Folder_Ref first;
    if (Held_Top_Folder(root_path, comps[0], first, here_status)) {
      stack = {nullptr, std::move(first)};
      names.push_back(comps[0]);
      dos_names.emplace_back();   // asked for by no caller of this way
      skip = 1;
    }
  }
  if (!skip) {
    if (int e = Root_Folder(root_path, root_folder, here_status)) return e;
    stack.push_back(std::move(root_folder));
  }
  auto back_at_root = [&]() -> int {
    struct stat ignored;
    return stack.size() == 1 && !stack[0] ? Root_Folder(root_path, stack[0], ignored) : 0;
  };
  auto here = [&] { return stack.back()->fd; };
  auto dos_name = [&](const std::string& host) {
    return options.dos_names ? Index_Dos_Name(here(), host) : std::string();
  };

  // Each name to walk, and whether it came from a symlink's target (such a
  // name keeps its case when it is created).
  std::deque<std::pair<std::string, bool>> todo;
  for (auto c = comps.begin() + std::ptrdiff_t(skip); c != comps.end(); ++c) todo.emplace_back(*c, false);
  int links = 0;
  bool placed = false;
  while (!todo.empty()) {
    auto [c, from_link] = todo.front();
    todo.pop_front();
    const bool last = todo.empty();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (stack.size() == 1) return EXDEV;
      stack.pop_back();
      here_known = false;
      if (int e = back_at_root()) return e;
      names.pop_back();
      dos_names.pop_back();
      continue;
    }
    std::string found;
    struct stat st;
    if (!Find_Name(here(), here_known ? &here_status : nullptr, c, found, st)) {
      if (!last) return ENOENT;
      out.name = c;
      // A name from a symlink's target is the host's and keeps its case;
      // one typed is given as DOS gives names, or refused.
      if (options.upper_new && !from_link && !Name_For_New(c, out.name)) {
        out.name = Upper_Ascii(c);
        out.bad_name = true;
      }
      out.exists = false;
      placed = true;
      break;
    }
    if (S_ISLNK(st.st_mode) && (!last || options.follow_last)) {
      char buf[PATH_MAX];
      ssize_t n = readlinkat(here(), found.c_str(), buf, sizeof buf - 1);
      if (++links > kMaxLinks || n <= 0) {
        return n <= 0 ? ENOENT : ELOOP;
      }
      std::string target(buf, std::size_t(n));
      if (target[0] == '/') {
        if (int e = resolve_root()) return e;
        // An absolute target counts when it lies in the drive's folder.
        if (target != real_root && target.compare(0, real_root.size() + 1, real_root + "/") != 0 &&
            real_root != "/") {
          return EXDEV;
        }
        target = real_root == "/" ? target : target.substr(real_root.size());
        stack.resize(1);
        here_known = false;
        if (int e = back_at_root()) return e;
        names.clear();
        dos_names.clear();
      }
      std::vector<std::string> parts = Split_Link(target);
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.emplace_front(*it, true);
      continue;
    }
    if (last) {
      out.name = found;
      out.exists = true;
      Fill_Info(st, out.found_info);
      out.found_name = found;
      if (options.dos_names) dos_names.push_back(dos_name(found));
      placed = true;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    dos_names.push_back(dos_name(found));
    names.push_back(found);
    Folder_Ref next;
    if (int e = Child_Folder(root_path, names, *stack.back(), found, st, next)) return e;
    // The entry read is the folder held, unless it was swapped meanwhile.
    here_known = next->dev == st.st_dev && next->ino == st.st_ino;
    here_status = st;
    stack.push_back(std::move(next));
  }
  if (!placed) {
    out.name = ".";
    out.exists = true;
  }
  out.dir = here();
  out.folder = std::move(stack.back());
  if (here_known) {
    out.folder_status = here_status;
    out.folder_status_fresh = true;
  }
  std::string path = root_path;
  for (const auto& n : names) path = Join(path, n);
  if (out.name != ".") {
    path = Join(path, out.name);
    names.push_back(out.name);
    if (dos_names.size() < names.size()) dos_names.push_back(out.name);
  }
  out.path = path;
  out.names = std::move(names);
  if (options.dos_names) out.dos_names = std::move(dos_names);
  return 0;
}

namespace {

// The status of the folder of `p` as its look-up just read it, once.
const struct stat* Fresh_Folder_Status(const Place& p) {
  if (!p.folder_status_fresh) return nullptr;
  p.folder_status_fresh = false;
  return &p.folder_status;
}

// A path that names exactly the file behind `fd`, for the calls that take
// only paths (chmod, extended attributes).
std::string Fd_Path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int Stat(const Place& p, Info& info) {
  info = Info{};
  if (!p.exists) return ENOENT;
  if (!p.found_name.empty() && p.found_name == p.name) {
    info = p.found_info;
    return 0;
  }
  struct stat st;
  if (fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  Fill_Info(st, info);
  return 0;
}

int Open(const Place& p, int flags, mode_t mode, int& fd, Kind known) {
  fd = -1;
  if (p.exists && known != Kind::File) {
    Info info;
    if (int e = Stat(p, info)) return e;
    if (info.kind == Kind::Other) return EACCES;
    if (info.kind == Kind::Folder) return EISDIR;
  }
  // Non-blocking, so that a FIFO put in the file's place after the look-up
  // cannot hold the program in open(); such a file is refused below.
  const bool creates = !p.exists && (flags & O_CREAT);
  // A file made new (O_EXCL) is a regular file of ours: nothing else can
  // be opened in its place, and there is nothing to look at afterwards.
  const bool made_new = (flags & O_CREAT) && (flags & O_EXCL);
  const Change_Ticket t = creates ? Before_Change(p.dir, Fresh_Folder_Status(p)) : Change_Ticket{};
  int f = openat(p.dir, p.name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (made_new ? 0 : O_NONBLOCK),
                 mode);
  if (f < 0) return errno == ELOOP ? EXDEV : errno;
  if (creates) After_Added(t, p.dir, p.name);
  if (made_new) {
    fd = f;
    return 0;
  }
  struct stat st;
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(f);
    return EACCES;
  }
  fcntl(f, F_SETFL, 0);   // clears O_NONBLOCK (the only status flag set here)
  fd = f;
  return 0;
}

namespace {

// Naming an unnamed file goes through its /proc/self/fd path.
bool Fd_Paths_Work() {
  static const bool work = access("/proc/self/fd", F_OK) == 0;
  return work;
}

}  // namespace

int Open_Unnamed(const Place& p, mode_t mode, int& fd) {
  fd = -1;
  if (!Fd_Paths_Work()) return ENOTSUP;
  const int f = openat(p.dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
  if (f < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? ENOTSUP : errno;
  fd = f;
  return 0;
}

int Link(int fd, const Place& p) {
  const Change_Ticket t = Before_Change(p.dir, Fresh_Folder_Status(p));
  if (linkat(AT_FDCWD, Fd_Path(fd).c_str(), p.dir, p.name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  After_Added(t, p.dir, p.name);
  return 0;
}

int Truncate(int fd, std::uint64_t size) {
  Stream_Flush_Before(fd);
  return ftruncate(fd, off_t(size)) == 0 ? 0 : errno;
}

int Folder_Names(const Place& p, const std::function<bool(const std::string& dos)>& keep,
                 std::vector<Folder_Name>& out) {
  out.clear();
  const int fd = openat(p.dir, p.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  std::vector<Index_Name> names;
  const bool read = Index_Names(fd, keep, names);
  close(fd);
  if (!read) return EACCES;
  out.reserve(names.size());
  for (Index_Name& n : names) out.push_back({std::move(n.host), std::move(n.dos)});
  return 0;
}

int Entry_Info(const std::string& root, const Place& at, Info& info) {
  info = Info{};
  struct stat st;
  if (fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) {
    Fill_Info(st, info);
    return 0;
  }
  Place target;
  if (int e = Locate(root, at.names, target)) return e;
  if (!target.exists) return ENOENT;
  return Stat(target, info);
}

std::string Dos_Name(const Place& p) {
  if (!p.exists || p.name == ".") return {};
  return Index_Dos_Name(p.dir, p.name);
}

int Make_Folder(const Place& p) {
  const Change_Ticket t = Before_Change(p.dir, Fresh_Folder_Status(p));
  if (mkdirat(p.dir, p.name.c_str(), 0777) != 0) return errno;
  After_Added(t, p.dir, p.name);
  return 0;
}

int Remove_Folder(const Place& p) {
  const Change_Ticket t = Before_Change(p.dir, Fresh_Folder_Status(p));
  if (unlinkat(p.dir, p.name.c_str(), AT_REMOVEDIR) != 0) return errno;
  After_Removed(t, p.dir, p.name);
  Forget_Bits(p.path);
  return 0;
}

int Remove_File(const Place& p) {
  const Change_Ticket t = Before_Change(p.dir, Fresh_Folder_Status(p));
  if (unlinkat(p.dir, p.name.c_str(), 0) != 0) return errno;
  After_Removed(t, p.dir, p.name);
  Forget_Bits(p.path);
  return 0;
}

int Rename(const Place& from, const Place& to) {
  // A name renamed within its folder (a file written beside its place and
  // put there) changes one folder: its index is brought up to date once.
  if (from.folder && from.folder == to.folder) {
    Fresh_Folder_Status(from);   // read before `to` was
    const Change_Ticket t = Before_Change(to.dir, Fresh_Folder_Status(to));
    if (renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) != 0) return errno;
    After_Renamed(t, from.dir, from.name, to.name);
  } else {
    const Change_Ticket tf = Before_Change(from.dir, Fresh_Folder_Status(from));
    const Change_Ticket tt = Before_Change(to.dir, Fresh_Folder_Status(to));
    if (renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) != 0) return errno;
    After_Removed(tf, from.dir, from.name);
    if (to.exists) After_Removed(tt, to.dir, to.name);
    After_Added(tt, to.dir, to.name);
  }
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

bool Folder_Owner_Writable(const std::string& root) {
  struct stat st;
  return stat(Root_Path(root).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

bool Folder_Writable(const std::string& root) {
  struct statvfs v;
  if (!Folder_Owner_Writable(root)) return false;
  return statvfs(Root_Path(root).c_str(), &v) != 0 || !(v.f_flag & ST_RDONLY);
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
