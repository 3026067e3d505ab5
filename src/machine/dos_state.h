// DOS over host folders. Each drive letter is a host folder; paths are
// resolved below it and never above it. Names are looked up without regard to
// case, new names are created upper case, attributes live in the host's
// permission bits and in the extended attribute user.DOSATTRIB. Disk and
// device faults go through the critical error handler in vector 24h.
//
// What the files of DOS share among themselves: the module state, the layout
// of DOS's own memory, and the helpers more than one of them calls.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/config.h"
#include "machine/dos.h"
#include "machine/memory.h"

namespace dos {

// ---- Layout of DOS's own memory -------------------------------------------------------
constexpr std::uint16_t kDosSeg = 0x0060;          // DPBs, device headers
constexpr std::uint16_t kDpbOfs = 0x0000;          // 26 blocks of 21h bytes
constexpr std::uint16_t kDpbSize = 0x21;
constexpr std::uint16_t kDeviceOfs = 0x0400;       // device headers, 18 bytes each
constexpr std::uint16_t kFirstMcb = 0x0100;
constexpr std::uint16_t kTopSeg = 0xA000;
constexpr std::uint16_t kMaxEnvParas = 0x800;      // 32 KiB

enum class Dev : std::uint8_t { None, Con, Nul, Prn, Emm, Block };
constexpr std::uint16_t Device_Header_Ofs(Dev d) { return std::uint16_t(kDeviceOfs + 18 * int(d)); }

enum class Kind : std::uint8_t { Free, File, Device };

struct Handle {
  Kind kind = Kind::Free;
  Dev dev = Dev::None;
  int fd = -1;
  int drive = 0;
  std::uint8_t access = 0;  // 0 read, 1 write, 2 both
  bool no_inherit = false;
  std::string host;
};

struct Drive {
  host::Drive_Config cfg;
  std::vector<std::string> cwd;  // host names of the current directory, from the root
};

struct Search_State {
  struct Entry {
    std::string host_name, shown;
    std::uint8_t attr;
    std::uint16_t time, date;
    std::uint32_t size;
  };
  std::vector<Entry> entries;
  std::size_t next = 0;
};

constexpr int kHandles = 20;

struct State {
  host::Config cfg;
  Drive drives[26];
  int current = 2;
  Handle handles[kHandles];
  std::map<std::string, std::uint8_t> attr_table;  // where the host keeps no extended attributes
  std::map<std::uint32_t, Search_State> searches;
  std::uint32_t next_search = 1;
  std::uint8_t printer_fault = 0;
  std::uint8_t child_code = 0;
  std::uint16_t env_seg = 0, psp = 0;
};

State& St();
std::string Upper(std::string s);

// ---- Memory control blocks ------------------------------------------------------------------
struct Mcb {
  std::uint16_t seg;
  std::uint8_t Type() const { return mem::Peek_Byte(mem::Linear(seg, 0)); }
  std::uint16_t Owner() const { return mem::Peek_Word(mem::Linear(seg, 1)); }
  std::uint16_t Size() const { return mem::Peek_Word(mem::Linear(seg, 3)); }
  void Set(std::uint8_t type, std::uint16_t owner, std::uint16_t size) const {
    mem::Poke_Byte(mem::Linear(seg, 0), type);
    mem::Poke_Word(mem::Linear(seg, 1), owner);
    mem::Poke_Word(mem::Linear(seg, 3), size);
  }
  void Set_Name(const char* name) const {
    std::uint8_t* p = mem::Ptr(seg, 8);
    std::memset(p, 0, 8);
    std::memcpy(p, name, std::min<std::size_t>(8, std::strlen(name)));
  }
  Mcb Next() const { return Mcb{std::uint16_t(seg + 1 + Size())}; }
  bool Last() const { return Type() == 'Z'; }
};

// ---- Critical errors (dos_disks.cpp) ---------------------------------------------------------
int Critical(bool write, int drive, std::uint8_t code, Dev dev);
int Check_Drive(int drive, bool write);
int Host_Fault(int err, int drive, bool write);
int Map_Errno(int e, int not_found = 2);

// ---- Paths (dos_paths.cpp) ----------------------------------------------------------------------
struct Path {
  int drive = 0;
  std::vector<std::string> comps;  // as typed, relative to the drive root, . and .. resolved
};

int Parse_Path(std::string_view p, Path& out, bool wild_ok = false);
std::string Root(int drive);
std::string Join(const std::string& dir, const std::string& name);
bool Is_Dir(const std::string& host);
int Host_Dir(const Path& p, std::size_t count, std::string& dir, std::vector<std::string>* names = nullptr);
int Resolve(const Path& p, std::string& host, bool& exists);
Dev Device_Name(const Path& p);

// ---- Attributes and handles (dos_handles.cpp) ------------------------------------------------
std::uint16_t Attributes_Of(const std::string& host, const struct stat& st);
Handle* Get(std::uint16_t h);
void Close_Handle(Handle& h);

// ---- Drive parameters (dos_disks.cpp) ----------------------------------------------------------
void Write_Dpb(int drive);
bool Valid_Drive(std::uint8_t drive1, int& drive);

// ---- Find (dos_find.cpp) -------------------------------------------------------------------------
bool Is_8_3(const std::string& n);

// ---- Environment (dos_exec.cpp) --------------------------------------------------------------------
std::vector<std::string> Program_Environment();

}  // namespace dos
