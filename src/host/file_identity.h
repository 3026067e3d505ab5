// Which host file a found name is: two names (a link, a second drive letter
// over one folder, an alias) are one file when their device and inode agree.
#pragma once
#include <cstdint>

#include "host/files.h"

namespace host::files {

struct Identity {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const Identity&) const = default;
};

// The identity of what `p` names (as Stat sees it); 0 or an errno value.
int Identify(const Place& p, Identity& id);
// The identity of the open file `fd`.
int Identify_Open(int fd, Identity& id);
// Whether `p` (found without following its last name) is a symlink.
bool Is_Symlink(const Place& p);

}  // namespace host::files
