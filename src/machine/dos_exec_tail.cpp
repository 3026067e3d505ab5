// Which host executables are programs of this machine. Only they are given
// the exact command tail (DOSTAIL) on top of their split arguments: every
// other program would see a variable that means nothing to it, and pass it
// on to its own children.
#include "machine/dos.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace dos {

namespace {
// Every program linked with the machine holds this text (it is the needle
// below), and no other program has a reason to.
constexpr char kMark[] = "TOLVANE machine program: takes DOSTAIL";
}  // namespace

bool Is_Machine_Program(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  constexpr std::size_t kChunk = 1 << 20, kLen = sizeof kMark - 1;
  std::vector<char> buf(kChunk + kLen);
  std::size_t kept = 0;
  while (in) {
    in.read(buf.data() + kept, std::streamsize(kChunk));
    const std::size_t have = kept + std::size_t(in.gcount());
    if (have < kLen) return false;
    if (std::search(buf.begin(), buf.begin() + std::ptrdiff_t(have), kMark, kMark + kLen) !=
        buf.begin() + std::ptrdiff_t(have))
      return true;
    std::memmove(buf.data(), buf.data() + have - (kLen - 1), kLen - 1);
    kept = kLen - 1;
  }
  return false;
}

}  // namespace dos
