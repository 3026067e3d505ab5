// Folders held open between look-ups (see files_folders.h). A handful are
// kept, the most recently used first; each costs one descriptor.
#include "host/files_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/files.h"

namespace host::files {

Held_Folder::~Held_Folder() {
  if (fd >= 0) close(fd);
}

namespace {

constexpr std::size_t kKept = 16;
std::vector<Folder_Ref> kept;   // the most recently used first

std::string Key(const std::string& root_path, const std::vector<std::string>& names) {
  std::string key = root_path;
  for (const std::string& n : names) {
    key += '/';
    key += n;
  }
  return key;
}

// The kept folder under `key` when it is the folder `st` describes.
Folder_Ref Find_Kept(const std::string& key, const struct stat& st) {
  const auto at = std::find_if(kept.begin(), kept.end(), [&](const Folder_Ref& f) { return f->key == key; });
  if (at == kept.end()) return nullptr;
  if ((*at)->dev != st.st_dev || (*at)->ino != st.st_ino) {
    kept.erase(at);   // another folder stands there now
    return nullptr;
  }
  Folder_Ref found = *at;
  std::rotate(kept.begin(), at, at + 1);
  return found;
}

// Keeps a folder just opened, identified by its own descriptor.
int Keep(int fd, std::string key, Folder_Ref& out) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return e;
  }
  auto held = std::make_shared<Held_Folder>();
  held->fd = fd;
  held->dev = st.st_dev;
  held->ino = st.st_ino;
  held->key = std::move(key);
  std::erase_if(kept, [&](const Folder_Ref& f) { return f->key == held->key; });
  kept.insert(kept.begin(), held);
  if (kept.size() > kKept) kept.pop_back();
  out = std::move(held);
  return 0;
}

}  // namespace

int Root_Folder(const std::string& root_path, Folder_Ref& out, struct stat& st) {
  out = nullptr;
  if (stat(root_path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  std::string key = Key(root_path, {});
  if ((out = Find_Kept(key, st))) return 0;
  const int fd = open(root_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (int e = Keep(fd, std::move(key), out)) return e;
  if (out->dev != st.st_dev || out->ino != st.st_ino) return fstat(fd, &st) == 0 ? 0 : errno;
  return 0;
}

int Child_Folder(const std::string& root_path, const std::vector<std::string>& names, const Held_Folder& parent,
                 const std::string& name, const struct stat& st, Folder_Ref& out) {
  out = nullptr;
  std::string key = Key(root_path, names);
  if ((out = Find_Kept(key, st))) return 0;
  const int fd = openat(parent.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  return Keep(fd, std::move(key), out);
}

bool Held_Top_Folder(const std::string& root_path, const std::string& name, Folder_Ref& out, struct stat& st) {
  out = nullptr;
  const std::string key = Key(root_path, {name});
  if (std::none_of(kept.begin(), kept.end(), [&](const Folder_Ref& f) { return f->key == key; })) return false;
  // The drive's own path may pass symlinks (the user's choice); the entry
  // itself is looked at as it is.
  const std::string path = root_path == "/" ? "/" + name : root_path + "/" + name;
  if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  out = Find_Kept(key, st);
  return out != nullptr;
}

Folder_Ref Adopt_Folder(int fd) {
  if (fd < 0) return nullptr;
  auto held = std::make_shared<Held_Folder>();
  held->fd = fd;
  return held;
}

void Forget_Held_Folders() { kept.clear(); }

void Let_Go_Of_Folders() { Forget_Held_Folders(); }

}  // namespace host::files
