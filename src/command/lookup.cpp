// Program look-up and start: a command word is searched in the current
// directory and then along the DOS PATH, trying .COM, .EXE and .BAT (and the
// bare name, for host executables that have no extension); a program found
// runs through EXEC. A line whose first word names nothing goes to the host
// shell as typed.
#include <algorithm>
#include <cstring>

#include "command/command.h"
#include "machine/dos.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace cmd {

namespace {

#pragma pack(push, 1)
struct Exec_Area {
  std::uint16_t environment;
  mem::Far_Ptr tail, fcb1, fcb2;
  char path[128];
  std::uint8_t tail_text[128];
  std::uint8_t fcb_1[37], fcb_2[37];
};
#pragma pack(pop)
rt::Module_State<Exec_Area> X;

mem::Far_Ptr Far(const void* p) {
  const auto linear = std::uint32_t(static_cast<const std::uint8_t*>(p) - mem::Base());
  return mem::Far_Ptr{std::uint16_t(linear & 0xF), std::uint16_t(linear >> 4)};
}
std::uint32_t Linear_Of(const void* p) { return Far(p).Linear(); }

bool Names_Place(std::string_view word) { return word.find_first_of("\\/:") != std::string_view::npos; }

std::string Try(const std::string& base) {
  if (!Extension(base).empty()) return Is_File(base) ? base : "";
  for (const char* ext : {".COM", ".EXE", ".BAT", ""})
    if (Is_File(base + ext)) return base + ext;
  return "";
}

}  // namespace

std::string Find_Program(std::string_view word) {
  const std::string w(word);
  if (w.empty() || Has_Wildcards(w)) return "";
  if (std::string found = Try(w); !found.empty()) return found;
  if (Names_Place(w)) return "";
  const std::string path = Get_Var("PATH");
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find(';', at);
    if (end == std::string::npos) end = path.size();
    std::string dir = Trim(std::string_view(path).substr(at, end - at));
    at = end + 1;
    // Entries that are no DOS directory (a host PATH inherited as it is) are passed over.
    if (dir.empty() || dir.find('/') != std::string::npos || !Is_Directory(dir)) continue;
    if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
    if (std::string found = Try(dir + w); !found.empty()) return found;
  }
  return "";
}

int Run_Program(const std::string& path, std::string_view tail) {
  Exec_Area& x = *X;
  // EXEC takes a name of up to 127 characters: a longer one is cut by
  // nothing here, it is not found.
  if (path.size() >= sizeof x.path) {
    Say_Line("File not found");
    return 1;
  }
  std::memset(static_cast<void*>(&x), 0, sizeof x);
  std::memcpy(x.path, path.data(), path.size());
  const std::size_t t = std::min<std::size_t>(tail.size(), 126);
  x.tail_text[0] = std::uint8_t(t);
  std::memcpy(x.tail_text + 1, tail.data(), t);
  x.tail_text[1 + t] = 0x0D;
  std::uint32_t stopped = 0;
  dos::Parse_Fcb(Linear_Of(x.tail_text + 1), 0x01, Linear_Of(x.fcb_1), stopped);
  dos::Parse_Fcb(stopped, 0x01, Linear_Of(x.fcb_2), stopped);
  x.environment = 0;   // the child gets a copy of COMMAND's own environment
  x.tail = Far(x.tail_text);
  x.fcb1 = Far(x.fcb_1);
  x.fcb2 = Far(x.fcb_2);
  const int error = dos::Exec(Linear_Of(x.path), Linear_Of(&x));
  if (error == dos::kOk) return dos::Child_Return_Code();
  if (error == dos::kFileNotFound || error == dos::kPathNotFound) {
    Say_Line("Bad command or file name");
    return State().last_code;   // left as it was, as DOS leaves it
  }
  if (error == dos::kAccessDenied) Say_Line("Access denied");
  else if (error == dos::kNotEnoughMemory) Say_Line("Program too big to fit in memory");
  else Say_Line("Exec failure (DOS error " + std::to_string(error) + ")");
  return 1;
}

bool Host_Has(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  if (slash == std::string_view::npos) return dos::On_Host_Path(word, State().host_path);
  // A host path runs only where the host PATH would find it: the full name
  // of a program in one of its folders (/usr/bin/env). A relative one
  // (../x.sh) or one elsewhere could lead anywhere off the drive.
  const std::string_view folder = slash == 0 ? std::string_view("/") : word.substr(0, slash);
  if (folder.front() != '/') return false;
  const std::string_view search = State().host_path;
  for (std::size_t at = 0; at <= search.size();) {
    std::size_t end = search.find(':', at);
    if (end == std::string_view::npos) end = search.size();
    std::string_view entry = search.substr(at, end - at);
    while (entry.size() > 1 && entry.back() == '/') entry.remove_suffix(1);
    if (entry == folder) return dos::On_Host_Path(word.substr(slash + 1), folder);
    at = end + 1;
  }
  return false;
}

int Run_Host_Shell(std::string_view line) {
  // The shell gets the host's PATH, whatever the DOS PATH now says.
  const std::string dos_path = Get_Var("PATH");
  const std::string host_path = State().host_path;
  if (!host_path.empty()) Set_Var("PATH", host_path);
  int code = 0;
  const int error = dos::Exec_Host({"/bin/sh", "-c", std::string(line)}, code);
  if (!host_path.empty()) Set_Var("PATH", dos_path);
  return error == dos::kOk ? code : 127;
}

}  // namespace cmd
