// Folders held open between look-ups. A walk below a drive's folder opens
// each folder on the way; keeping the last few open spares a run of calls in
// one folder the opens. A kept folder is used again only where the walk, from
// the drive's folder down, finds an entry that is that very folder (device,
// inode and place on the way agree), so a folder renamed, moved out of the
// drive or swapped for a symlink since is never reached through it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace host::files {

struct Held_Folder {
  int fd = -1;   // O_PATH
  dev_t dev = 0;
  ino_t ino = 0;
  std::string key;   // the drive's folder and the host names down to this one
  Held_Folder() = default;
  Held_Folder(const Held_Folder&) = delete;
  Held_Folder& operator=(const Held_Folder&) = delete;
  ~Held_Folder();
};
using Folder_Ref = std::shared_ptr<const Held_Folder>;

// The drive's folder at `root_path` (which may itself be reached through
// symlinks: it is the user's choice), and its status; 0 or errno.
int Root_Folder(const std::string& root_path, Folder_Ref& out, struct stat& status);
// The folder `name` of `parent`, whose status (not following a symlink)
// the caller just read as `st`; `names` are the host names from the drive's
// folder down to it, `name` included. 0 or errno.
int Child_Folder(const std::string& root_path, const std::vector<std::string>& names, const Held_Folder& parent,
                 const std::string& name, const struct stat& st, Folder_Ref& out);
// The kept folder that is the entry `name` of the drive's folder, found by
// one look at that entry (not following a symlink) and its status; false
// when none is kept or another stands there.
bool Held_Top_Folder(const std::string& root_path, const std::string& name, Folder_Ref& out, struct stat& status);
// A descriptor of a folder opened elsewhere, closed with the last reference.
Folder_Ref Adopt_Folder(int fd);
void Forget_Held_Folders();

}  // namespace host::files
