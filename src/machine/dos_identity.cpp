// Which host file a DOS name stands for: device and inode, as the host file
// layer finds the name (through links that stay inside the drive); and
// whether it is its owner's alone.
#include "host/file_identity.h"
#include "machine/dos.h"
#include "machine/dos_state.h"

namespace dos {

int Identify(std::string_view name, File_Id& id, bool* is_link) {
  id = File_Id{};
  if (is_link) *is_link = false;
  Named n;
  if (int e = Find_Named(name, n, kForRead)) return e;
  if (n.dev != Dev::None) return kAccessDenied;
  host::files::Identity host_id;
  if (host::files::Identify(n.place, host_id)) return kFileNotFound;
  id.device = host_id.device;
  id.inode = host_id.inode;
  if (is_link) {
    Named self;
    *is_link = Find_Named(name, self, kForRead | kNoFollow) == kOk && host::files::Is_Symlink(self.place);
  }
  return kOk;
}

int Identify_Handle(std::uint16_t handle, File_Id& id) {
  id = File_Id{};
  const Handle* h = Get(handle);
  if (!h || h->kind != Kind::File) return kInvalidHandle;
  host::files::Identity host_id;
  if (host::files::Identify_Open(h->fd, host_id)) return kInvalidHandle;
  id.device = host_id.device;
  id.inode = host_id.inode;
  return kOk;
}

bool Is_Owner_Only(std::string_view name) {
  Named n;
  host::files::Info info;
  constexpr mode_t kGroupAndOthers = 077;
  return Find_Named(name, n, kForRead) == kOk && n.dev == Dev::None && host::files::Stat(n.place, info) == 0 &&
         info.kind == host::files::Kind::File && (info.mode & kGroupAndOthers) == 0;
}

}  // namespace dos
