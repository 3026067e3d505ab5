// The full name of a file (60h): the drive, and the folders and the name the
// host file layer found on its way down, so that a name which is a symlink
// inside the drive comes out as the name of the file the link leads to.
#include "machine/dos_state.h"

namespace dos {

int True_Name(std::string_view name, std::string& full, bool follow_last) {
  Named n;
  if (int e = Find_Named(name, n, follow_last ? kForRead : kForRead | kNoFollow)) return e;
  full = std::string(1, char('A' + n.path.drive)) + ":";
  if (n.dev != Dev::None) {
    // A device is named by itself, wherever the path put it.
    std::string device = n.path.comps.back();
    device = device.substr(0, device.find('.'));
    for (char& c : device)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    full += "/" + device;
    return kOk;
  }
  full += "\\";
  for (std::size_t i = 0; i < n.place.names.size(); ++i) {
    if (i) full += "\\";
    full += n.place.names[i];
  }
  return kOk;
}

}  // namespace dos
