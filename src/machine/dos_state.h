// DOS over host folders. Each drive letter is a host folder; paths are
// resolved below it and never above it (the host file layer walks them).
// Names are looked up without regard to case, new names are created upper
// case, attributes live in the host's permission bits and in the host's
// attribute store. Disk and device faults go through the critical error
// handler in vector 24h.
//
// What the files of DOS share among themselves: the module state, the layout
// of DOS's own memory, and the helpers more than one of them calls.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/settings.h"
#include "host/files.h"
#include "machine/dos.h"
#include "machine/dos_errors.h"
#include "machine/dos_structures.h"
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

// Why a handle opened for writing holds a host file open for reading only.
enum class Write_Block : std::uint8_t {
  None,
  Media,    // a read-only file system: a write meets a write-protected disk
  Running,  // a running program's file: a write is access denied
};

struct Handle {
  Kind kind = Kind::Free;
  Dev dev = Dev::None;
  int fd = -1;
  int drive = 0;
  std::uint8_t access = 0;  // 0 read, 1 write, 2 both
  bool no_inherit = false;
  bool raw = false;         // a device set to binary (4401h): CON writes its TABs as they are
  // Job file table entries (of any process) that point at this entry; the
  // host file closes when the last of them does.
  int refs = 0;
  std::uint16_t fcb_psp = 0;  // an entry an open FCB holds: the program that opened it
  Write_Block write_block = Write_Block::None;
  std::string host;
};

struct Drive {
  machine::Drive_Settings cfg;
  std::vector<std::string> cwd;  // host names of the current directory, from the root
  std::vector<std::string> cwd_shown;  // their DOS names, as the directory was entered
  // Bytes this run has added to the drive (less what it gave back), which
  // a free=BYTES limit counts against.
  std::int64_t grown = 0;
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

// The system file table holds every open file and device of the machine;
// a process's handles are indexes into it through the job file table in its
// PSP (20 entries unless the program grew it, FFh for a closed handle).
constexpr int kSftEntries = 100;
constexpr int kJftDefault = 20;
constexpr std::uint8_t kJftClosed = 0xFF;

// A region one system file table entry locked (5Ch).
struct Region_Lock {
  std::string host;  // the file
  int entry;         // the system file table entry that holds it
  std::uint64_t start, length;
};

struct State {
  machine::Settings cfg;
  Drive drives[26];
  int current = 2;
  Handle sft[kSftEntries];
  std::vector<Region_Lock> locks;
  std::map<std::uint32_t, Search_State> searches;
  std::uint32_t next_search = 1;
  std::uint8_t printer_fault = kNotReady;  // the host has no printer unless a test sets one
  std::uint8_t child_code = 0;
  std::uint8_t child_type = 0;  // 4Dh AH: 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
  std::uint16_t env_seg = 0, psp = 0;
};

State& St();
std::string Upper(std::string s);

// ---- Memory control blocks ------------------------------------------------------------------
struct Mcb {
  std::uint16_t seg;
  std::uint8_t Type() const { return mem::Peek_Byte(mem::Linear(seg, layout::mcb::kType)); }
  std::uint16_t Owner() const { return mem::Peek_Word(mem::Linear(seg, layout::mcb::kOwner)); }
  std::uint16_t Size() const { return mem::Peek_Word(mem::Linear(seg, layout::mcb::kSize)); }
  void Set(std::uint8_t type, std::uint16_t owner, std::uint16_t size) const {
    mem::Poke_Byte(mem::Linear(seg, layout::mcb::kType), type);
    mem::Poke_Word(mem::Linear(seg, layout::mcb::kOwner), owner);
    mem::Poke_Word(mem::Linear(seg, layout::mcb::kSize), size);
  }
  void Set_Name(const char* name) const {
    std::uint8_t* p = mem::Ptr(seg, layout::mcb::kName);
    std::memset(p, 0, 8);
    std::memcpy(p, name, std::min<std::size_t>(8, std::strlen(name)));
  }
  Mcb Next() const { return Mcb{std::uint16_t(seg + 1 + Size())}; }
  bool Last() const { return Type() == 'Z'; }
};

// ---- Critical errors and host errors (dos_disks.cpp) ------------------------------------------
int Critical(bool write, int drive, std::uint8_t code, Dev dev);
// The drive's faults as they stand now: a floppy drive whose folder is
// missing has no disk in it; a folder its owner cannot write holds a
// write-protected disk.
bool Not_Ready(int drive);
// How much a check before a write looks at: everything before a name is
// created, changed or removed; for a write through a handle open for
// writing only the drive's folder, since the file system took that open
// for writing (one remounted read-only since fails the write itself, which
// is a write-protected disk then).
enum class Write_Check : std::uint8_t { Full, Open_Handle };
bool Write_Protected(int drive, Write_Check how = Write_Check::Full);
int Check_Drive(int drive, bool write, Write_Check how = Write_Check::Full);
int Host_Fault(int err, int drive, bool write);
int Map_Errno(int e, int not_found = kFileNotFound);
int Map_Spawn_Errno(int e);  // a start of a host program that the host refused

// ---- Paths (dos_paths.cpp) ----------------------------------------------------------------------
struct Path {
  int drive = 0;
  std::vector<std::string> comps;  // as typed, relative to the drive root, . and .. resolved
};

int Parse_Path(std::string_view p, Path& out, bool wild_ok = false);
std::string Root(int drive);
Dev Device_Name(const Path& p);

// What every call on a named file or folder starts with: the name parsed,
// the drive there and ready, and the name found below the drive's folder.
// A device name is found as the device (`dev`), with no place.
enum Name_Use : unsigned {
  kForRead = 0,
  kForWrite = 1,     // a symlink out of the drive is access denied, not "not found"
  kWildcards = 2,    // the last part may hold * and ?
  kFolderCall = 4,   // an invalid drive is 15 and any other bad name 3, as CD and MD answer
  kNoFollow = 8,     // a symlink as the last part is the link itself (delete, rename)
  kCheckWrite = 16,  // the drive must take writes before the name is looked at (create, delete)
  kDosNames = 32,    // the place carries the DOS name of every part (CD)
  kNewName = 64,     // a missing last part is to be created: a name DOS refuses is "path not found"
};
struct Named {
  Path path;
  Dev dev = Dev::None;
  host::files::Place place;
};
int Find_Named(std::string_view name, Named& out, unsigned use);
// The place of the first `count` parts of `p`, which must all be folders.
int Find_Folder(const Path& p, std::size_t count, host::files::Place& out);
int Host_Dir(const Path& p, std::size_t count, std::string& dir);

// ---- Attributes and handles (dos_handles.cpp) ------------------------------------------------
std::uint16_t Attributes_Of(const host::files::Place& place, const host::files::Info& info);
// The system file table entry behind handle `h` of the running program.
Handle* Get(std::uint16_t h);
// A free handle of the running program and a free system file table entry
// for it: the entry is blank and counts the handle; Fill in what it holds.
int New_Handle(std::uint16_t& h, Handle*& entry);
int Handle_Available();  // kTooManyOpenFiles when New_Handle would fail
int Free_Slot(std::uint16_t& h);               // the lowest closed handle of the running program
void Point_Handle(std::uint16_t h, Handle& entry);  // handle h of the running program names `entry`
// Drops one reference to the entry; the last one closes the host file.
void Release(Handle& h);
// The job file table of `psp`: its size and where it lies.
std::uint16_t Jft_Size(std::uint16_t psp);
std::uint32_t Jft_Address(std::uint16_t psp);
// The table index behind handle `h` of `psp`, or -1.
int Sft_Index(std::uint16_t psp, std::uint16_t h);
int Sft_Index_Of(const Handle& h);

// ---- Drive parameters (dos_disks.cpp) ----------------------------------------------------------
void Write_Dpb(int drive);
bool Valid_Drive(std::uint8_t drive1, int& drive);

// ---- Find (dos_find.cpp) -------------------------------------------------------------------------
bool Is_8_3(const std::string& n);

// ---- Environment (dos_exec.cpp) --------------------------------------------------------------------
std::vector<std::string> Program_Environment();

}  // namespace dos
