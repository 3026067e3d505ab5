// DOS over host folders. Each drive letter is a host folder; paths are
// resolved below it and never above it. Names are looked up without regard to
// case, new names are created upper case, attributes live in the host's
// permission bits and in the extended attribute user.DOSATTRIB. Disk and
// device faults go through the critical error handler in vector 24h.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "host/process.h"
#include "host/terminal.h"
#include "platform/console.h"
#include "platform/bios.h"
#include "platform/dos_internal.h"
#include "platform/ems.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace dos {

namespace {

// ---- Layout of DOS's own memory -------------------------------------------------------
constexpr std::uint16_t kDosSeg = 0x0060;          // DPBs, device headers
constexpr std::uint16_t kDpbOfs = 0x0000;          // 26 blocks of 21h bytes
constexpr std::uint16_t kDpbSize = 0x21;
// The 26 parameter blocks end at 26 * 21h = 35Ah, below this offset, so the two tables do not
// overlap. The last header ends at 400h + 6 * 18 = 46Ch, well short of the first memory control
// block, which lies A00h bytes above kDosSeg.
constexpr std::uint16_t kDeviceOfs = 0x0400;       // device headers, 18 bytes each
constexpr std::uint16_t kFirstMcb = 0x0100;
constexpr std::uint16_t kTopSeg = 0xA000;
constexpr std::uint16_t kMaxEnvParas = 0x800;      // 32 KiB

// The order matters: Device_Header_Ofs uses the numeric value as an index, so inserting or moving
// an entry moves the headers in DOS memory. Con is 1 and gets offset 400h + 18 = 412h.
enum class Dev : std::uint8_t { None, Con, Nul, Prn, Emm, Block };
constexpr std::uint16_t Device_Header_Ofs(Dev d) { return std::uint16_t(kDeviceOfs + 18 * int(d)); }

enum class Kind : std::uint8_t { Free, File, Device };

// One slot of the handle table. A File slot owns its descriptor, and resetting the slot does not
// close it, so go through Close_Handle. A Device slot keeps fd at -1, and dev selects how it
// behaves.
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

// A directory search captured whole by Find_First, so files that come or go between calls do not
// change the sequence Find_Next yields. `next` counts the entries already handed out, which makes
// entries[next - 1] the one last returned.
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

// The mutable state of DOS in one object, so that Boot can reset it by assigning a fresh State.
// That assignment does not close host descriptors, so open files have to be closed before it.
struct State {
  host::Config cfg;
  Drive drives[26];
  // Drive numbers count from 0 for A: here, so 2 is C:. Calls whose parameter is named drive1
  // count from 1 and use 0 for the current drive; Valid_Drive converts them.
  int current = 2;
  Handle handles[kHandles];
  std::map<std::string, std::uint8_t> attr_table;  // where the host keeps no extended attributes
  std::map<std::uint32_t, Search_State> searches;
  std::uint32_t next_search = 1;
  // 0 means the printer works; another value is the error code that Write_Device hands to the
  // critical error handler.
  std::uint8_t printer_fault = 0;
  std::uint8_t child_code = 0;
  // psp stays 0 until Load_Program runs, and code that looks up the program's environment tests
  // for that first.
  std::uint16_t env_seg = 0, psp = 0;
};

State& St() {
  static State s;
  return s;
}

// Changes ASCII letters only. Bytes from 80h up stay as they are, so name comparisons do not
// depend on the host's locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// ---- Memory control blocks ------------------------------------------------------------------
struct Mcb {
  // A view of one block header in the machine's memory: type at byte 0 ('M' with more to follow,
  // 'Z' for the last), owner at word 1 (0 when free), size in paragraphs at word 3, without the
  // header. Just the segment is held, so a copy of an Mcb reads the header as it is now, even
  // after another copy changed it.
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
    // The name field is padded with zeros, and a name of eight or more characters fills it with no
    // closing zero.
    std::uint8_t* p = mem::Ptr(seg, 8);
    std::memset(p, 0, 8);
    std::memcpy(p, name, std::min<std::size_t>(8, std::strlen(name)));
  }
  // The header itself takes one paragraph: a block at 0100h with size 20h is followed by one at
  // 0121h.
  Mcb Next() const { return Mcb{std::uint16_t(seg + 1 + Size())}; }
  bool Last() const { return Type() == 'Z'; }
};

// Joins runs of free blocks, as DOS does when it walks the chain.
void Coalesce() {
  // After a merge the walk stays on the same block, so a run of three or more free blocks folds
  // into one. The swallowed header becomes usable space: sizes 10 and 20 give 31. Taking over the
  // neighbour's type keeps the end of the chain marked when that neighbour was the last block. The
  // guard ends the walk if a damaged chain runs in a circle.
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return;
    if (m.Last()) return;
    Mcb n = m.Next();
    if (m.Owner() == 0 && n.Owner() == 0 && (n.Type() == 'M' || n.Type() == 'Z')) {
      m.Set(n.Type(), 0, std::uint16_t(m.Size() + 1 + n.Size()));
      // Wipes the type of the swallowed header, so a stale segment that still points there does
      // not look like a live block.
      mem::Poke_Byte(mem::Linear(n.seg, 0), 0);
      continue;
    }
    m = n;
  }
}

// The block whose data starts at `segment`, when it is one of the chain.
bool Find_Block(std::uint16_t segment, Mcb& out) {
  // Walks the chain instead of looking at the paragraph before `segment`, so program data that
  // happens to look like a header is not taken for one. A segment inside a block is not found.
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return false;
    if (m.seg + 1 == segment) { out = m; return true; }
    if (m.Last()) return false;
    m = m.Next();
  }
  return false;
}

// Splits block `m` so that it keeps `paras` paragraphs; the rest becomes a free block.
void Split(Mcb m, std::uint16_t paras) {
  // The header of the rest costs one paragraph: splitting 100 at 40 leaves a free block of 59.
  // Splitting 100 at 99 leaves a free block of size 0, which is still a valid link in the chain.
  std::uint16_t old = m.Size();
  if (paras + 1 > old) return;  // no room for the header of the rest
  Mcb rest{std::uint16_t(m.seg + 1 + paras)};
  // The rest takes over m's type, so it becomes the last block if m was. This has to come before m
  // is marked 'M' below, since that overwrites the type being copied.
  rest.Set(m.Type(), 0, std::uint16_t(old - paras - 1));
  rest.Set_Name("");
  m.Set('M', m.Owner(), paras);
}

// ---- Critical errors ----------------------------------------------------------------------------
// Calls the handler in vector 24h. Returns 0 when it asks for a retry, else
// 83 (fail on INT 24h).
int Critical(bool write, int drive, std::uint8_t code, Dev dev) {
  // Sets up the registers an INT 24h handler expects: flags in AH, drive in AL, error code in DI
  // and the device header at BP:SI. A failed write to a disk gives AH = 38h + 1 + 6 = 3Fh, a
  // failed read 3Eh. Of the handler's answers only 1 means retry; ignore, abort and fail come back
  // as 83.
  Regs r{};
  std::uint8_t ah = 0x38 | (write ? 1 : 0);  // fail, retry and ignore allowed
  if (dev == Dev::Block || dev == Dev::None) {
    ah |= 3 << 1;  // data area
    r.set_al(std::uint8_t(drive));
    dev = Dev::Block;
  } else {
    ah |= 0x80;  // not a disk
    r.set_al(0);
  }
  r.set_ah(ah);
  r.di = code;
  r.bp = kDosSeg;
  r.si = Device_Header_Ofs(dev);
  ivt::Interrupt(0x24, r);
  return r.al() == 1 ? 0 : 83;
}

// Waits out a drive's faults with the critical error handler: 0 when the
// operation may go on, 83 when the handler failed it.
int Check_Drive(int drive, bool write) {
  // The drive is looked at again on each pass, since the handler may have cleared the fault
  // through Set_Not_Ready or Set_Write_Protect before asking for a retry. The limit turns a
  // handler that retries for ever into a failure. A drive with both faults reports not ready.
  for (int tries = 0; tries < 10000; ++tries) {
    const Drive& d = St().drives[drive];
    std::uint8_t code;
    if (d.cfg.not_ready) code = 2;
    else if (write && d.cfg.read_only) code = 0;
    else return 0;
    if (Critical(write, drive, code, Dev::Block)) return 83;
  }
  return 83;
}

// After a host call failed with `err`: 0 to retry (the handler asked for it),
// 83 when it failed a fault, -1 when the error is no fault of the disk.
int Host_Fault(int err, int drive, bool write) {
  // Callers test for a negative result first, then for a nonzero one, and go round their loop on
  // 0. On -1 no handler has run, so errno still holds the host's error and the caller can pass it
  // to Map_Errno.
  std::uint8_t code;
  if (err == EROFS) code = 0;
  else if (err == EIO) code = write ? 10 : 11;
  else return -1;
  return Critical(write, drive, code, Dev::Block);
}

// `not_found` picks the code for ENOENT. File calls keep 2, file not found; Create and the
// directory calls pass 3, path not found.
int Map_Errno(int e, int not_found = 2) {
  switch (e) {
    case ENOENT: return not_found;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EACCES: case EPERM: case EEXIST: case EISDIR: case ENOTEMPTY: case EROFS: case EBUSY: return 5;
    case EMFILE: case ENFILE: return 4;
    case EXDEV: return 17;
    case ENOSPC: case EDQUOT: return 39;
    case ENOMEM: return 8;
    default: return 31;  // general failure
  }
}

// ---- Paths ----------------------------------------------------------------------------------------
struct Path {
  int drive = 0;
  std::vector<std::string> comps;  // as typed, relative to the drive root, . and .. resolved
};

// A colon is refused because Parse_Path has already taken off the drive prefix. Bytes from 80h up
// are accepted.
bool Bad_Char(unsigned char c, bool wild_ok) {
  if (c < 0x20 || c == '"' || c == '<' || c == '>' || c == '|' || c == ':') return true;
  if (!wild_ok && (c == '*' || c == '?')) return true;
  return false;
}

// Splits a DOS path into drive and components. The last component may hold
// wildcards when `wild_ok`.
int Parse_Path(std::string_view p, Path& out, bool wild_ok = false) {
  // Works on the text alone and does not look at the host. It returns 15 for a bad or unmapped
  // drive, 3 for a bad path and 2 for a bad last name. With \ED current, "SUB\..\A.TXT" becomes
  // the components ED and A.TXT.
  State& s = St();
  if (p.size() > 255) return 3;
  out = Path{};
  out.drive = s.current;
  if (p.size() >= 2 && p[1] == ':') {
    char l = p[0];
    if (l >= 'a' && l <= 'z') l = char(l - 32);
    if (l < 'A' || l > 'Z') return 15;
    out.drive = l - 'A';
    p.remove_prefix(2);
  }
  if (!s.drives[out.drive].cfg.mapped) return 15;
  bool absolute = !p.empty() && (p[0] == '\\' || p[0] == '/');
  // A relative path starts from the directory of the drive it names, not of the current drive:
  // "D:X" is X below the current directory of D:.
  if (!absolute) out.comps = s.drives[out.drive].cwd;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '\\' || c == '/') { parts.push_back(cur); cur.clear(); } else cur += c;
  }
  // Pushed even when empty, so a path that ends in a separator has an empty last part. The loop
  // skips it, which makes "C:\ED\" the same as "C:\ED"; Find_First has to look for the separator
  // itself.
  parts.push_back(cur);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string& c = parts[i];
    bool last = i + 1 == parts.size();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.comps.empty()) out.comps.pop_back();  // never above the root
      continue;
    }
    for (unsigned char ch : c)
      if (Bad_Char(ch, wild_ok && last)) return last ? 2 : 3;
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();  // "NAME." is NAME
    // A part made of nothing but dots and blanks, such as "...", has nothing left here and counts
    // as a path error. The real "." and ".." were dealt with above.
    if (c.empty()) return 3;
    out.comps.push_back(c);
  }
  return 0;
}

// An unset root stands for the whole host file system. Boot reads an empty root the same way when
// it looks for the starting drive.
std::string Root(int drive) {
  const std::string& r = St().drives[drive].cfg.root;
  return r.empty() ? std::string("/") : r;
}

// Avoids a double slash below "/". Host paths are compared as strings and serve as keys of
// attr_table, so the same file must come out spelled the same way.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Looks `name` up in host folder `dir`: the exact name wins, else the first
// (in byte order) that matches without regard to case.
bool Lookup(const std::string& dir, const std::string& name, std::string& found) {
  // lstat makes a symbolic link count as present even when its target is gone. The folder is
  // scanned only if the exact name is missing, and as readdir has no fixed order the smallest
  // match is kept: "readme" finds "README" rather than "Readme".
  struct stat st;
  if (lstat(Join(dir, name).c_str(), &st) == 0) { found = name; return true; }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  std::string up = Upper(name);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (Upper(n) == up && (!any || n < found)) { found = n; any = true; }
  }
  closedir(d);
  return any;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool Is_Dir(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves the folders of `p` (all but the last component) to a host folder.
int Host_Dir(const Path& p, std::size_t count, std::string& dir, std::vector<std::string>* names = nullptr) {
  // Goes one component at a time, because each folder may be spelled in a different case on the
  // host. `names` collects the host spellings, which Change_Directory stores. After an error `dir`
  // holds just the part reached so far.
  dir = Root(p.drive);
  for (std::size_t i = 0; i < count; ++i) {
    std::string found;
    if (!Lookup(dir, p.comps[i], found)) return 3;
    dir = Join(dir, found);
    if (!Is_Dir(dir)) return 3;
    if (names) names->push_back(found);
  }
  return 0;
}

// The host path of a whole DOS path; `exists` tells whether its last part is
// there. A missing last part gets its name upper case, as DOS creates it.
int Resolve(const Path& p, std::string& host, bool& exists) {
  // The drive root has no last part and counts as existing. A missing last part is not an error
  // here: the result is 0 with `exists` false, so callers must test both. Only a missing folder on
  // the way gives 3.
  if (p.comps.empty()) { host = Root(p.drive); exists = true; return 0; }
  std::string dir;
  if (int e = Host_Dir(p, p.comps.size() - 1, dir)) return e;
  std::string found;
  exists = Lookup(dir, p.comps.back(), found);
  host = Join(dir, exists ? found : Upper(p.comps.back()));
  return 0;
}

// Looks at the last component up to its first dot, so C:\ED\nul.txt is the NUL device too, as in
// DOS. EMMXXXX0 counts as a device while ems::Installed() is true and as an ordinary file name
// otherwise.
Dev Device_Name(const Path& p) {
  if (p.comps.empty()) return Dev::None;
  std::string n = Upper(p.comps.back());
  n = n.substr(0, n.find('.'));
  if (n == "CON") return Dev::Con;
  if (n == "NUL") return Dev::Nul;
  if (n == "PRN" || n == "LPT1") return Dev::Prn;
  if (n == "EMMXXXX0" && ems::Installed()) return Dev::Emm;
  return Dev::None;
}

// ---- Attributes ---------------------------------------------------------------------------------
constexpr const char* kXattr = "user.DOSATTRIB";

// Hidden, system and archive bits of a host file; a file that carries none counts as archive.
std::uint8_t Stored_Bits(const std::string& host) {
  // Tries the text form of the extended attribute, then the binary form, then attr_table, then
  // falls back to archive. The mask 26h keeps hidden (2), system (4) and archive (20h); read-only
  // is left out because Attributes_Of takes it from the host's write permission.
  unsigned char buf[256];
  // Reads one byte less than the buffer holds, so the zero stored at buf[n] below stays inside it.
  ssize_t n = getxattr(host.c_str(), kXattr, buf, sizeof buf - 1);
  if (n > 0) {
    if (n >= 2 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
      buf[n] = 0;
      return std::uint8_t(std::strtoul(reinterpret_cast<char*>(buf) + 2, nullptr, 16) & 0x26);
    }
    // Samba's binary form: a version word, the version again, then the info
    // record; version 1 keeps the attribute first, later ones after a flags word.
    if (n >= 8) {
      unsigned version = buf[0] | (buf[1] << 8);
      std::size_t at = version == 1 ? 4 : 8;
      if (version >= 1 && version <= 5 && std::size_t(n) >= at + 4) return std::uint8_t(buf[at] & 0x26);
    }
  }
  auto it = St().attr_table.find(host);
  if (it != St().attr_table.end()) return it->second;
  return kArchive;
}

// Writes the text form Stored_Bits reads first, such as "0x22" for hidden and archive, with its
// closing zero. When the host takes it, the table entry goes, so that no stale copy remains. When
// the host refuses, the table holds the bits, and they last until the next Boot.
void Store_Bits(const std::string& host, std::uint8_t bits) {
  bits &= 0x26;
  char text[16];
  int len = std::snprintf(text, sizeof text, "0x%x", unsigned(bits));
  if (setxattr(host.c_str(), kXattr, text, std::size_t(len) + 1, 0) == 0) {
    St().attr_table.erase(host);
    return;
  }
  St().attr_table[host] = bits;
}

// A folder takes over just hidden and system, since Stored_Bits answers archive for something with
// no stored bits. Read-only follows the owner's write permission alone.
std::uint16_t Attributes_Of(const std::string& host, const struct stat& st) {
  std::uint16_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a = kDirectory;
    std::uint8_t b = Stored_Bits(host);
    a |= b & (kHidden | kSystem);
  } else {
    a = Stored_Bits(host);
  }
  if (!(st.st_mode & S_IWUSR)) a |= kReadOnly;
  return a;
}

// Packs the time as hour, minute and second / 2, so odd seconds are lost: 13:45:30 gives 13 << 11
// | 45 << 5 | 15 = 6DAFh. The year has seven bits counted from 1980, hence the clamp to
// 1980..2107.
void Dos_Time(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  date = std::uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// ---- Handles ----------------------------------------------------------------------------------------
int New_Handle(std::uint16_t& h) {
  // Slots 0 to 4 belong to the standard handles, which leaves 15 for programs. The slot found is
  // not marked as taken, so the caller has to fill it before anyone searches again.
  for (int i = 5; i < kHandles; ++i)
    if (St().handles[i].kind == Kind::Free) { h = std::uint16_t(i); return 0; }
  return 4;
}

// Turns a handle number from a program into its slot, or null when it is out of range or not open.
// Callers answer null with 6, invalid handle.
Handle* Get(std::uint16_t h) {
  if (h >= kHandles || St().handles[h].kind == Kind::Free) return nullptr;
  return &St().handles[h];
}

int Open_Device(Dev d, std::uint8_t access, std::uint16_t& handle) {
  if (int e = New_Handle(handle)) return e;
  Handle& hd = St().handles[handle];
  hd = Handle{};
  hd.kind = Kind::Device;
  hd.dev = d;
  hd.access = access & 7;
  hd.no_inherit = access & 0x80;
  return 0;
}

// Works on free and device slots as well, so End_Program can run it over a whole range without
// looking at the kind.
void Close_Handle(Handle& h) {
  if (h.kind == Kind::File && h.fd >= 0) close(h.fd);
  h = Handle{};
}

void Set_Standard_Handles() {
  State& s = St();
  for (auto& h : s.handles)
    if (h.kind == Kind::File) close(h.fd);
  for (auto& h : s.handles) h = Handle{};
  // Handles 0 to 2 are the console, 3 (AUX in DOS) goes to NUL and 4 is the printer.
  for (int i = 0; i < 5; ++i) {
    s.handles[i].kind = Kind::Device;
    s.handles[i].dev = i == 3 ? Dev::Nul : i == 4 ? Dev::Prn : Dev::Con;
    s.handles[i].access = 2;
  }
}

// The outcome is in `err` and `done`; the returned string is empty on each path. A device other
// than the console or printer accepts the bytes and reports the full count.
std::string Write_Device(Dev d, const void* buf, std::uint16_t count, std::uint16_t& done, int& err) {
  err = 0;
  done = 0;
  if (d == Dev::Con) {
    con::Write(std::string_view(static_cast<const char*>(buf), count));
  } else if (d == Dev::Prn) {
    // The fault is read again on each pass, so a handler that clears it with Set_Printer_Fault and
    // asks for a retry lets the write go on. If it is still set after the last retry, the check
    // below returns 83.
    for (int tries = 0; St().printer_fault && tries < 10000; ++tries)
      if (Critical(true, 0, St().printer_fault, Dev::Prn)) { err = 83; return {}; }
    if (St().printer_fault) { err = 83; return {}; }
  }
  done = count;
  return {};
}

// ---- Drive parameters ---------------------------------------------------------------------------------
struct Geometry {
  std::uint8_t media, fats, spf, spc;
  std::uint16_t highest, bps;
};

// Starts from a fixed disk, replaces the whole record for a floppy kind, and lets single values
// from the configuration override it last, so they win over the defaults of either.
Geometry Geometry_Of(int drive) {
  const host::Drive_Config& c = St().drives[drive].cfg;
  Geometry g{0xF8, 2, 200, 8, 0xFFF0, 512};
  switch (c.kind) {
    case host::Drive_Kind::Floppy360: g = {0xFD, 2, 2, 2, 355, 512}; break;
    case host::Drive_Kind::Floppy720: g = {0xF9, 2, 3, 2, 714, 512}; break;
    case host::Drive_Kind::Floppy1200: g = {0xF9, 2, 7, 1, 2372, 512}; break;
    case host::Drive_Kind::Floppy1440: g = {0xF0, 2, 9, 1, 2848, 512}; break;
    case host::Drive_Kind::Floppy_Other: g = {0xF9, 2, 3, 2, 1000, 512}; break;
    case host::Drive_Kind::Fixed: break;
  }
  if (c.media) g.media = *c.media;
  if (c.fats) g.fats = *c.fats;
  if (c.sectors_per_fat) g.spf = *c.sectors_per_fat;
  if (c.highest_cluster) g.highest = *c.highest_cluster;
  return g;
}

void Write_Dpb(int drive) {
  // A substituted drive reports the number and geometry of the drive behind it, but its block
  // stays in the slot of its own letter.
  int real = St().drives[drive].cfg.subst ? St().drives[drive].cfg.subst - 'A' : drive;
  Geometry g = Geometry_Of(real);
  std::uint32_t a = mem::Linear(kDosSeg, std::uint16_t(kDpbOfs + kDpbSize * drive));
  std::memset(mem::Ptr(a), 0, kDpbSize);
  mem::Poke_Byte(a + 0x00, std::uint8_t(real));
  mem::Poke_Byte(a + 0x01, 0);
  mem::Poke_Word(a + 0x02, g.bps);
  // DOS keeps the highest sector index within a cluster here, so 8 sectors per cluster are stored
  // as 7.
  mem::Poke_Byte(a + 0x04, std::uint8_t(g.spc - 1));
  mem::Poke_Word(a + 0x06, 1);
  mem::Poke_Byte(a + 0x08, g.fats);
  mem::Poke_Word(a + 0x09, 224);
  mem::Poke_Word(a + 0x0D, g.highest);
  mem::Poke_Word(a + 0x0F, g.spf);
  mem::Poke_Word(a + 0x13, Device_Header_Ofs(Dev::Block));
  mem::Poke_Word(a + 0x15, kDosSeg);
  mem::Poke_Byte(a + 0x17, g.media);
  mem::Poke_Byte(a + 0x18, 0xFF);
}

void Write_Device_Header(Dev d, std::uint16_t attr, const char* name) {
  std::uint32_t a = mem::Linear(kDosSeg, Device_Header_Ofs(d));
  // A link of FFFFh:FFFFh marks the end of a driver chain in DOS, so each header stands alone.
  mem::Poke_Word(a, 0xFFFF);
  mem::Poke_Word(a + 2, 0xFFFF);
  mem::Poke_Word(a + 4, attr);
  std::memset(mem::Ptr(a + 10), ' ', 8);
  std::memcpy(mem::Ptr(a + 10), name, std::min<std::size_t>(8, std::strlen(name)));
}

// 0 is the current drive and 1 is A:, so 3 gives 2 for C:. `drive` is written even when the result
// is false, and may then be out of range; use it only after a true result.
bool Valid_Drive(std::uint8_t drive1, int& drive) {
  drive = drive1 == 0 ? St().current : drive1 - 1;
  return drive >= 0 && drive < 26 && St().drives[drive].cfg.mapped;
}

// Free and total clusters of a drive in DOS's 16-bit terms, chosen so that
// their product is the free byte count exactly wherever that can be said.
void Space(int drive, Free_Space_Info& info) {
  const host::Drive_Config& c = St().drives[drive].cfg;
  std::uint64_t free_bytes = 0, total_bytes = 0;
  if (c.free_bytes) {
    free_bytes = *c.free_bytes;
    // A configured free figure comes without a total, so one that is larger is derived from it.
    // The clamp below brings it back under the limit.
    total_bytes = free_bytes * 2 + 1024 * 1024;
  } else {
    struct statvfs v;
    if (statvfs(Root(drive).c_str(), &v) == 0) {
      free_bytes = std::uint64_t(v.f_bavail) * v.f_frsize;
      total_bytes = std::uint64_t(v.f_blocks) * v.f_frsize;
    }
  }
  // 65535 clusters of 32 KiB are 2147450880 bytes, just under 2 GiB. Capping both figures here
  // keeps the cluster counts of the fallback at the end within 16 bits.
  constexpr std::uint64_t kMax = 65535ull * 64 * 512;  // what 16-bit DOS counts can say
  free_bytes = std::min(free_bytes, kMax);
  total_bytes = std::clamp(total_bytes, free_bytes, kMax);
  static const std::uint16_t bps_choices[] = {512, 1024, 2048, 4096, 256, 128, 64, 32, 16, 8, 4, 2, 1};
  // Takes the first pair that divides the free bytes without remainder and fits both counts in 16
  // bits, trying ordinary 512-byte sectors first. With 1000000 bytes configured as free the total
  // is 3048576; the first fit is 64-byte sectors, one per cluster, with 15625 free clusters out of
  // 47634.
  for (std::uint16_t bps : bps_choices)
    for (std::uint16_t spc = 1; spc <= 64; spc *= 2) {
      std::uint64_t cl = std::uint64_t(bps) * spc;
      if (free_bytes % cl == 0 && free_bytes / cl <= 65535 && total_bytes / cl <= 65535) {
        info = {spc, std::uint16_t(free_bytes / cl), bps, std::uint16_t(std::max<std::uint64_t>(total_bytes / cl, free_bytes / cl))};
        return;
      }
    }
  // No exact split exists, as with an odd byte count on a large disk, so the figures are rounded
  // down to whole 32 KiB clusters.
  std::uint16_t spc = 64;
  info = {spc, std::uint16_t(free_bytes / (512 * 64)), 512, std::uint16_t(total_bytes / (512 * 64))};
}

// ---- Find ---------------------------------------------------------------------------------------------
// DOS's match of a name against a mask, field by field as in an FCB: "*"
// fills the rest of the field with "?".
void Fcb_Form(const std::string& n, char out[11]) {
  std::memset(out, ' ', 11);
  std::string name = n, ext;
  auto dot = n.rfind('.');
  if (dot != std::string::npos && dot != 0) { name = n.substr(0, dot); ext = n.substr(dot + 1); }
  auto fill = [](const std::string& src, char* dst, int len) {
    for (int i = 0, j = 0; i < len && j < int(src.size()); ++j) {
      char c = src[j];
      if (c == '*') { while (i < len) dst[i++] = '?'; break; }
      dst[i++] = c;
    }
  };
  fill(Upper(name), out, 8);
  fill(Upper(ext), out + 8, 3);
}

// Decides how a host name is treated: one that fits is matched field by field and shown upper
// case, another is matched by Glob and shown as the host spells it. A name such as ".profile" does
// not fit, as nothing stands before its dot.
bool Is_8_3(const std::string& n) {
  if (n == "." || n == "..") return true;
  auto dot = n.find('.');
  std::string name = n.substr(0, dot), ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  for (unsigned char c : n)
    if (c <= ' ' || c == '*' || c == '?' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' ||
        c == ']' || c >= 0x7F)
      return false;
  return true;
}

// At a star the rest of the mask is tried against each tail of the name, and after the loop
// against the empty tail. "*.c" therefore matches "long name.C", as case is ignored.
bool Glob(const char* m, const char* n) {
  for (; *m; ++m, ++n) {
    if (*m == '*') {
      while (*m == '*') ++m;
      if (!*m) return true;
      for (; *n; ++n)
        if (Glob(m, n)) return true;
      return Glob(m, n);
    }
    if (!*n) return false;
    if (*m != '?' && std::toupper((unsigned char)*m) != std::toupper((unsigned char)*n)) return false;
  }
  return !*n;
}

// "*.*" takes any name. A lone "*" takes names without a dot and those that are not 8.3; "*."
// arrives here as "*" because Parse_Path strips trailing dots. For 8.3 names the FCB form decides,
// so "A*B.C" matches whatever "A*.C" does.
bool Matches(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*") return mask == "*.*" || name.find('.') == std::string::npos || !Is_8_3(name);
  if (!Is_8_3(name)) return Glob(mask.c_str(), name.c_str());
  if (name == "." || name == "..") return mask == name;
  char m[11], f[11];
  Fcb_Form(mask, m);
  Fcb_Form(name, f);
  for (int i = 0; i < 11; ++i)
    if (m[i] != '?' && m[i] != f[i]) return false;
  return true;
}

// Reports entries[next - 1], so `next` must already be advanced to at least 1. The reserved area
// holds a marker byte, the search id at byte 1 and the position at byte 5, which is what Find_Next
// needs to go on. Names are cut to 12 characters; Found_Long_Name has the full one.
void Fill_Search(Search& s, std::uint32_t id, const Search_State& st) {
  std::memset(s.reserved, 0, sizeof s.reserved);
  s.reserved[0] = 0xD5;  // ours
  std::memcpy(s.reserved + 1, &id, 4);
  std::uint32_t idx = std::uint32_t(st.next);
  std::memcpy(s.reserved + 5, &idx, 4);
  const Search_State::Entry& e = st.entries[st.next - 1];
  s.attribute = e.attr;
  s.time = e.time;
  s.date = e.date;
  s.size = e.size;
  std::memset(s.name, 0, sizeof s.name);
  std::memcpy(s.name, e.shown.data(), std::min<std::size_t>(12, e.shown.size()));
}

// ---- Environment ----------------------------------------------------------------------------------------
std::vector<std::string> Program_Environment() {
  // Fills the environment block in Load_Program and serves as the environment while no block
  // exists. COMSPEC is added only if the configuration does not set it.
  std::vector<std::string> env;
  bool comspec = false;
  for (const auto& e : St().cfg.environment) {
    if (e.compare(0, 8, "COMSPEC=") == 0) comspec = true;
    env.push_back(e);
  }
  if (!comspec) env.push_back("COMSPEC=Z:\\COMMAND.COM");
  return env;
}

// Reads the environment block at `seg` as NAME=value strings.
std::vector<std::string> Read_Env_Block(std::uint16_t seg) {
  std::vector<std::string> env;
  // Stops at the empty string that closes the variables, so the count and program name behind it
  // are not read as variables. The 32 KiB bound ends the scan of a block that lacks the closing
  // string.
  std::uint32_t a = mem::Linear(seg, 0), end = a + 0x8000;
  while (a < end && mem::Peek_Byte(a)) {
    std::string s;
    while (a < end && mem::Peek_Byte(a)) s += char(mem::Peek_Byte(a++));
    ++a;
    env.push_back(s);
  }
  return env;
}

std::string Read_Asciiz(std::uint32_t a, std::size_t max) {
  std::string s;
  while (s.size() < max && a < mem::kAddressSpace && mem::Peek_Byte(a)) s += char(mem::Peek_Byte(a++));
  return s;
}

}  // namespace

// =====================================================================================================
// Version, drives, directories

Version_Info Version() { return {St().cfg.dos_major, St().cfg.dos_minor}; }

std::uint8_t Current_Drive() { return std::uint8_t(St().current); }

// A drive that is unmapped or out of range leaves the current one as it was, with no error, so a
// caller has to compare Current_Drive afterwards. The result is the number of drive letters, not a
// status.
std::uint8_t Select_Drive(std::uint8_t drive) {
  if (drive < 26 && St().drives[drive].cfg.mapped) St().current = drive;
  return 26;
}

// Gives the path without drive letter or leading backslash, so the root is an empty string.
int Get_Current_Directory(std::uint8_t drive1, std::string& dir) {
  dir.clear();
  int d;
  if (!Valid_Drive(drive1, d)) return 15;
  for (const auto& c : St().drives[d].cwd) {
    if (!dir.empty()) dir += '\\';
    dir += Is_8_3(c) ? Upper(c) : c;
  }
  return 0;
}

// The directory is replaced after the whole path has been resolved, so a failure keeps the old
// one. The host spellings are stored, which lets later lookups find each folder by its exact name.
// The current drive does not change.
int Change_Directory(std::string_view path) {
  Path p;
  if (int e = Parse_Path(path, p)) return e == 15 ? 15 : 3;
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string dir;
  std::vector<std::string> names;
  if (Host_Dir(p, p.comps.size(), dir, &names)) return 3;
  St().drives[p.drive].cwd = names;
  return 0;
}

int Make_Directory(std::string_view path) {
  Path p;
  if (int e = Parse_Path(path, p)) return e == 15 ? 15 : 3;
  if (p.comps.empty() || Device_Name(p) != Dev::None) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (exists) return 5;
  // Goes round again when the critical error handler asks for a retry of a disk fault. Other host
  // errors leave at once as DOS codes, and a fault the handler fails leaves as 83. The other calls
  // that change files use the same loop.
  for (;;) {
    if (mkdir(host.c_str(), 0777) == 0) return 0;
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno, 3);
    if (f) return f;
  }
}

int Remove_Directory(std::string_view path) {
  Path p;
  if (int e = Parse_Path(path, p)) return e == 15 ? 15 : 3;
  if (p.comps.empty()) return 16;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists || !Is_Dir(host)) return 3;
  std::string cwd;
  // Rebuilds the current directory as a host path through the same lookups that produced `host`,
  // so comparing the two strings is enough.
  Host_Dir(Path{p.drive, St().drives[p.drive].cwd}, St().drives[p.drive].cwd.size(), cwd);
  if (cwd == host) return 16;  // the current directory
  for (;;) {
    if (rmdir(host.c_str()) == 0) {
      // Without this, a later file or folder with the same path would pick up the old bits.
      St().attr_table.erase(host);
      return 0;
    }
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno, 3);
    if (f) return f;
  }
}

// =====================================================================================================
// Handles

int Create(std::string_view name, std::uint16_t attributes, std::uint16_t& handle) {
  // Device names are answered before the drive is checked, so creating NUL works on a drive that
  // is not ready. An existing file is emptied unless it is read-only, and a folder in its place
  // gives 5.
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (Dev d = Device_Name(p); d != Dev::None) return Open_Device(d, 2, handle);
  if (p.comps.empty() || (attributes & (kDirectory | kVolume))) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  struct stat st;
  if (exists && stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return 5;
  }
  std::uint16_t h;
  // Finding the slot before opening matters: with a full table the call fails with 4 while an
  // existing file still has its contents, which O_TRUNC would remove.
  if (int e = New_Handle(h)) return e;
  // A hidden or system file (the swap file is one) is for its owner's eyes only.
  mode_t mode = (attributes & (kHidden | kSystem)) ? 0600 : 0666;
  // DOS runs a .COM or .EXE by its name alone; the host needs the execute
  // bit for that, so a program copied through DOS (INSTALL) can be run.
  const std::string ext = Upper(p.comps.back().substr(std::min(p.comps.back().size(), p.comps.back().rfind('.'))));
  // Copies the read bits to the execute bits: 0666 becomes 0777 and 0600 becomes 0700. The host's
  // umask still applies when the file is made.
  if (ext == ".EXE" || ext == ".COM") mode |= (mode & 0444) >> 2;
  // The mode applies to later opens. The descriptor returned by the creating call stays writable,
  // so a program can fill the read-only file it has just made.
  if (attributes & kReadOnly) mode &= ~mode_t(0222);
  int fd;
  for (;;) {
    fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd >= 0) break;
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno, 3);
    if (f) return f;
  }
  // open uses `mode` just for a file it creates; one that was there keeps its old permissions, so
  // they are narrowed here.
  if (exists && (attributes & (kHidden | kSystem))) fchmod(fd, 0600);
  // A newly written file gets the archive bit as in DOS. Store_Bits masks off read-only, which is
  // already in the host mode.
  Store_Bits(host, std::uint8_t(attributes | kArchive));
  Handle& hd = St().handles[h];
  hd = Handle{};
  hd.kind = Kind::File;
  hd.fd = fd;
  hd.drive = p.drive;
  hd.access = 2;
  hd.host = host;
  handle = h;
  return 0;
}

int Open(std::string_view name, std::uint8_t access, std::uint16_t& handle) {
  std::uint8_t mode = access & 7;
  if (mode > 2) return 12;  // invalid access code
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (Dev d = Device_Name(p); d != Dev::None) return Open_Device(d, access, handle);
  if (p.comps.empty()) return 5;
  // Write protection is not tested here even for a writing mode. Write tests it on each call, so a
  // protected disk can be opened and then fails at the first write.
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists) return 2;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Map_Errno(errno);
  if (S_ISDIR(st.st_mode)) return 5;
  // Asks the permission bits rather than leaving it to open, since a privileged host user could
  // open a read-only file for writing.
  if (mode != 0 && !(st.st_mode & S_IWUSR)) return 5;  // read-only file
  std::uint16_t h;
  if (int e = New_Handle(h)) return e;
  int flags = (mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
  int fd;
  for (;;) {
    fd = open(host.c_str(), flags);
    if (fd >= 0) break;
    int f = Host_Fault(errno, p.drive, mode != 0);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
  Handle& hd = St().handles[h];
  hd = Handle{};
  hd.kind = Kind::File;
  hd.fd = fd;
  hd.drive = p.drive;
  hd.access = mode;
  // Bit 7 of the access byte marks a handle that Run_Child must not pass to a child.
  hd.no_inherit = access & 0x80;
  hd.host = host;
  handle = h;
  return 0;
}

int Close(std::uint16_t handle) {
  Handle* h = Get(handle);
  if (!h) return 6;
  Close_Handle(*h);
  return 0;
}

int Read(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::Device) return 0;  // devices here give no input
  if (h->access == 1) return 5;
  // Checked on each read, because the disk may have become not ready since the file was opened. At
  // the end of the file the result is 0 with `done` at 0.
  if (int e = Check_Drive(h->drive, false)) return e;
  for (;;) {
    ssize_t n = read(h->fd, buf, count);
    if (n >= 0) { done = std::uint16_t(n); return 0; }
    if (errno == EINTR) continue;
    int f = Host_Fault(errno, h->drive, false);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}

int Write(std::uint16_t handle, const void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::Device) {
    int err;
    Write_Device(h->dev, buf, count, done, err);
    return err;
  }
  if (h->access == 0) return 5;
  if (int e = Check_Drive(h->drive, true)) return e;
  for (;;) {
    ssize_t n;
    // In DOS a write of no bytes sets the file's length to the current position: after a seek to
    // 100 it leaves 100 bytes, cutting or extending the file as needed.
    if (count == 0) {
      off_t pos = lseek(h->fd, 0, SEEK_CUR);
      n = (pos >= 0 && ftruncate(h->fd, pos) == 0) ? 0 : -1;
    } else {
      n = write(h->fd, buf, count);
    }
    if (n >= 0) { done = std::uint16_t(n); return 0; }
    if (errno == EINTR) continue;
    // The code is 0 and `done` stays 0, so a caller learns of a full disk by comparing `done` with
    // `count`.
    if (errno == ENOSPC || errno == EDQUOT) return 0;  // a full disk: DOS writes short
    int f = Host_Fault(errno, h->drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}

// The offset is signed for each origin. Moving past the end is allowed and the file grows at the
// next write; a target before the start makes the host report EINVAL, which becomes 25, seek
// error. Devices accept a seek and stay at 0.
int Seek(std::uint16_t handle, std::uint8_t whence, std::int32_t offset, std::uint32_t& position) {
  position = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (whence > 2) return 1;
  if (h->kind == Kind::Device) return 0;
  off_t r = lseek(h->fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
  if (r < 0) return errno == EINVAL ? 25 : Map_Errno(errno);
  position = std::uint32_t(r);
  return 0;
}

int Delete(std::string_view name) {
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (p.comps.empty() || Device_Name(p) != Dev::None) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists) return 2;
  struct stat st;
  // lstat looks at a symbolic link itself, so a link to a folder is removed as a file and its
  // target stays.
  if (lstat(host.c_str(), &st) != 0) return 2;
  // The host asks for write permission on the folder, not on the file, when unlinking. Without
  // this test a read-only file would be deleted.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return 5;
  for (;;) {
    if (unlink(host.c_str()) == 0) {
      St().attr_table.erase(host);
      return 0;
    }
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}

namespace {
int Move(std::string_view from, std::string_view to, bool replace) {
  Path a, b;
  if (int e = Parse_Path(from, a)) return e == 15 ? 3 : e;
  if (int e = Parse_Path(to, b)) return e == 15 ? 3 : e;
  if (a.comps.empty() || b.comps.empty() || Device_Name(a) != Dev::None || Device_Name(b) != Dev::None) return 5;
  // Two letters that share a host folder count as one disk. Otherwise a move across drives is
  // refused with 17 even if the host could do it.
  if (a.drive != b.drive && Root(a.drive) != Root(b.drive)) return 17;
  if (int e = Check_Drive(a.drive, true)) return e;
  std::string ha, hb;
  bool ea, eb;
  if (int e = Resolve(a, ha, ea)) return e;
  if (!ea) return 2;
  if (int e = Resolve(b, hb, eb)) return e;
  // A target that resolves to the source itself is let through. Another existing target gives 5
  // unless the caller asked to replace it.
  if (eb && hb != ha && !replace) return 5;
  // The host's rename would overwrite a read-only file without complaint, so folders and read-only
  // targets are refused here.
  if (eb && replace) {
    struct stat st;
    if (stat(hb.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) return 5;
  }
  if (!eb) hb = hb.substr(0, hb.rfind('/') + 1) + Upper(b.comps.back());
  for (;;) {
    if (rename(ha.c_str(), hb.c_str()) == 0) {
      auto it = St().attr_table.find(ha);
      St().attr_table.erase(hb);
      if (it != St().attr_table.end()) {
        St().attr_table[hb] = it->second;
        St().attr_table.erase(ha);
      }
      return 0;
    }
    int f = Host_Fault(errno, a.drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
}
}  // namespace

int Rename(std::string_view from, std::string_view to) { return Move(from, to, false); }
int Replace(std::string_view from, std::string_view to) { return Move(from, to, true); }

// A device name succeeds with no attributes, while the root, which has no name to look up, gives
// 2.
int Get_Attributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (p.comps.empty()) return 2;
  if (Device_Name(p) != Dev::None) return 0;
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  struct stat st;
  if (!exists || stat(host.c_str(), &st) != 0) return 2;
  attributes = Attributes_Of(host, st);
  return 0;
}

int Set_Attributes(std::string_view name, std::uint16_t attributes) {
  Path p;
  if (int e = Parse_Path(name, p)) return e == 15 ? 3 : e;
  if (p.comps.empty()) return 2;
  if (Device_Name(p) != Dev::None) return 5;
  // Leaves read-only, hidden, system and archive as the bits that can be set; a request with
  // another bit changes nothing and gives 5.
  if (attributes & (kVolume | kDirectory | 0xFFC0)) return 5;
  if (int e = Check_Drive(p.drive, true)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  struct stat st;
  if (!exists || stat(host.c_str(), &st) != 0) return 2;
  mode_t mode = st.st_mode & 07777;
  // Setting read-only takes write permission from everyone, clearing it gives it back to the owner
  // alone: 0666 goes to 0444 and then to 0644.
  mode = (attributes & kReadOnly) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  for (;;) {
    if (chmod(host.c_str(), mode) == 0) break;
    int f = Host_Fault(errno, p.drive, true);
    if (f < 0) return Map_Errno(errno);
    if (f) return f;
  }
  Store_Bits(host, std::uint8_t(attributes));
  return 0;
}

// =====================================================================================================
// Find first / next

int Find_First(std::string_view mask, std::uint16_t attributes, Search& s) {
  // Reads and filters the folder in one go and stores the list under a new id. The caller's record
  // receives the first match with the id and position, and Find_Next works from those. 18 means no
  // match, 3 a folder that cannot be reached.
  std::memset(&s, 0, sizeof s);
  Path p;
  if (int e = Parse_Path(mask, p, true)) return e == 15 ? 3 : e;
  if (int e = Check_Drive(p.drive, false)) return e;
  // A mask with no name in it ("C:\\", "C:\\ED\\", "C:", "") matches nothing,
  // as in DOS: searching for a directory needs its name.
  const bool ends_in_sep = !mask.empty() && (mask.back() == '\\' || mask.back() == '/');
  if (p.comps.empty() || ends_in_sep) return 18;
  std::string pattern = p.comps.back();
  std::size_t dir_count = p.comps.size() - 1;
  if (Device_Name(p) != Dev::None && pattern.find_first_of("*?") == std::string::npos) return 2;
  std::string dir;
  if (Host_Dir(p, dir_count, dir)) return 3;
  Search_State st;
  DIR* d = opendir(dir.c_str());
  if (!d) return 3;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  // readdir has no fixed order; sorting makes the sequence repeatable.
  std::sort(names.begin(), names.end());
  bool root = dir_count == 0;
  for (const std::string& n : names) {
    if (root && (n == "." || n == "..")) continue;
    // The parent is the folder's path without its last part, but at least one character long, so
    // the parent of "/ed" is "/". The root of a drive lists neither "." nor "..", as in DOS.
    std::string host = n == "." ? dir : n == ".." ? dir.substr(0, std::max<std::size_t>(1, dir.rfind('/'))) : Join(dir, n);
    struct stat sb;
    // Skips entries the host cannot describe, such as a link whose target is gone.
    if (stat(host.c_str(), &sb) != 0) continue;
    std::uint8_t a = std::uint8_t(Attributes_Of(host, sb));
    if (n == "." || n == "..") a = kDirectory;
    // Normal files always match; hidden, system and directory entries only when asked for.
    if ((a & (kHidden | kSystem | kDirectory)) & ~attributes) continue;
    if (!Matches(pattern, n)) continue;
    Search_State::Entry en;
    en.host_name = n;
    en.shown = Is_8_3(n) ? Upper(n) : n;
    en.attr = a;
    Dos_Time(sb.st_mtime, en.time, en.date);
    // DOS sizes have 32 bits, so a larger file shows the highest value instead of a wrapped one.
    en.size = S_ISDIR(sb.st_mode) ? 0 : std::uint32_t(std::min<std::uint64_t>(sb.st_size, 0xFFFFFFFFu));
    st.entries.push_back(en);
  }
  if (st.entries.empty()) return 18;
  State& S = St();
  // DOS has no call that ends a search, so abandoned ones would pile up. Ids rise and the map is
  // ordered by id, which makes the first entry the oldest.
  if (S.searches.size() > 64) S.searches.erase(S.searches.begin());
  std::uint32_t id = S.next_search++;
  // Set before Fill_Search, which reads entries[next - 1].
  st.next = 1;
  Fill_Search(s, id, st);
  S.searches[id] = std::move(st);
  return 0;
}

// The position comes from the caller's record, not from the stored list, so a saved copy of the
// record resumes where that copy stood. Running off the end drops the list, and another call with
// the same record then gives 18 again.
int Find_Next(Search& s) {
  if (s.reserved[0] != 0xD5) return 18;
  std::uint32_t id;
  std::memcpy(&id, s.reserved + 1, 4);
  auto it = St().searches.find(id);
  if (it == St().searches.end()) return 18;
  Search_State& st = it->second;
  std::uint32_t idx;
  std::memcpy(&idx, s.reserved + 5, 4);
  st.next = idx;
  if (st.next >= st.entries.size()) {
    St().searches.erase(it);
    return 18;
  }
  ++st.next;
  Fill_Search(s, id, st);
  return 0;
}

// Gives the whole name where the record has at most 12 characters of it. If the list is gone or
// the position is out of range, the name in the record is returned instead.
std::string Found_Long_Name(const Search& s) {
  std::uint32_t id, idx;
  std::memcpy(&id, s.reserved + 1, 4);
  std::memcpy(&idx, s.reserved + 5, 4);
  auto it = St().searches.find(id);
  if (s.reserved[0] == 0xD5 && it != St().searches.end() && idx >= 1 && idx <= it->second.entries.size())
    return it->second.entries[idx - 1].shown;
  return std::string(s.name, strnlen(s.name, sizeof s.name));
}

// =====================================================================================================
// Disks

bool Free_Space(std::uint8_t drive1, Free_Space_Info& info) {
  // FFFFh sectors per cluster is how DOS reports a bad drive, so it is set before the checks that
  // can return early.
  info = {0xFFFF, 0, 0, 0};
  int d;
  if (!Valid_Drive(drive1, d)) return false;
  if (Check_Drive(d, false)) return false;
  Space(d, info);
  return true;
}

// The first factor is widened to 64 bits, so the whole product is computed without overflow. -1
// stands for a failed drive, as 0 is a valid answer.
std::int64_t Free_Bytes(std::uint8_t drive1) {
  Free_Space_Info i;
  if (!Free_Space(drive1, i)) return -1;
  return std::int64_t(i.sectors_per_cluster) * i.free_clusters * i.bytes_per_sector;
}

bool Allocation_Info(std::uint8_t drive1, std::uint8_t& media, std::uint8_t& sectors_per_cluster,
                     std::uint16_t& bytes_per_sector, std::uint16_t& clusters) {
  int d;
  media = 0;
  sectors_per_cluster = 0xFF;
  bytes_per_sector = 0;
  clusters = 0;
  if (!Valid_Drive(drive1, d)) return false;
  if (Check_Drive(d, false)) return false;
  int real = St().drives[d].cfg.subst ? St().drives[d].cfg.subst - 'A' : d;
  Geometry g = Geometry_Of(real);
  media = g.media;
  sectors_per_cluster = g.spc;
  bytes_per_sector = g.bps;
  // Clusters are numbered from 2, so the highest number is one more than the count: 355 means 354
  // clusters.
  clusters = std::uint16_t(g.highest - 1);
  return true;
}

bool Drive_Parameter_Block(std::uint8_t drive1, mem::Far_Ptr& dpb) {
  dpb = {};
  int d;
  if (!Valid_Drive(drive1, d)) return false;
  if (Check_Drive(d, false)) return false;
  // Written anew for each request, so the block matches the present configuration and changes a
  // program made in it are lost.
  Write_Dpb(d);
  dpb = {std::uint16_t(kDpbOfs + kDpbSize * d), kDosSeg};
  return true;
}

// =====================================================================================================
// IOCTL

int Ioctl_Device_Info(std::uint16_t handle, std::uint16_t& dx) {
  dx = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  // Bit 7 tells devices from files. It is clear here, where the low bits hold the drive, and set
  // in each device value below.
  if (h->kind == Kind::File) { dx = std::uint16_t(h->drive & 0x3F); return 0; }
  switch (h->dev) {
    case Dev::Con: dx = 0x80D3; break;  // console input and output, binary
    case Dev::Nul: dx = 0x8084; break;
    case Dev::Prn: dx = 0x80A0; break;
    default: dx = 0xC0C0; break;        // EMMXXXX0: a character device that takes IOCTL
  }
  return 0;
}

int Ioctl_Output_Status(std::uint16_t handle, std::uint8_t& al) {
  al = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  // 00h means not ready and FFh ready. Only a printer with a fault set is ever not ready.
  al = (h->kind == Kind::Device && h->dev == Dev::Prn && St().printer_fault) ? 0x00 : 0xFF;
  return 0;
}

int Ioctl_Handle_Remote(std::uint16_t handle, std::uint16_t& dx) {
  dx = 0;
  Handle* h = Get(handle);
  if (!h) return 6;
  if (h->kind == Kind::Device && h->dev == Dev::Emm && St().cfg.ems_remote) dx = 0x8000;
  return 0;
}

// =====================================================================================================
// Vectors, FCBs, memory, processes

mem::Far_Ptr Get_Vector(std::uint8_t n) { return ivt::Get_Vector(n); }
void Set_Vector(std::uint8_t n, mem::Far_Ptr p) { ivt::Set_Vector(n, p); }

std::uint8_t Parse_Fcb(std::uint32_t text, std::uint8_t options, std::uint32_t fcb, std::uint32_t& stopped) {
  auto ch = [&](std::uint32_t a) { return char(mem::Peek_Byte(a)); };
  // strchr also finds the closing zero of its own string, so the end of the text has to be ruled
  // out separately.
  auto separator = [](char c) { return std::strchr(":.;,=+", c) != nullptr && c != 0; };
  auto terminator = [&](char c) {
    return (unsigned char)c <= ' ' || std::strchr(":.;,=+/\"[]<>|", c) != nullptr;
  };
  std::uint32_t a = text;
  // Option bit 0 skips blanks and one separator in front. Bits 1, 2 and 3 keep the FCB's drive,
  // name and extension when the text does not give them.
  if (options & 1) {
    while (ch(a) == ' ' || ch(a) == '\t') ++a;
    if (separator(ch(a))) ++a;
    while (ch(a) == ' ' || ch(a) == '\t') ++a;
  }
  std::uint8_t result = 0;
  char l = ch(a);
  if (l >= 'a' && l <= 'z') l = char(l - 32);
  if (l >= 'A' && l <= 'Z' && ch(a + 1) == ':') {
    mem::Poke_Byte(fcb, std::uint8_t(l - 'A' + 1));
    if (!St().drives[l - 'A'].cfg.mapped) result = 0xFF;
    a += 2;
  } else if (!(options & 2)) {
    mem::Poke_Byte(fcb, 0);
  }
  auto field = [&](std::uint32_t at, int len, bool keep) {
    bool any = false;
    char buf[8];
    std::memset(buf, ' ', sizeof buf);
    int i = 0;
    while (!terminator(ch(a))) {
      char c = ch(a);
      if (c == '*') {
        while (i < len) buf[i++] = '?';
        ++a;
        any = true;
        continue;
      }
      if (c >= 'a' && c <= 'z') c = char(c - 32);
      // Characters beyond the field are read but not stored, so parsing goes on at the real
      // delimiter: "LONGFILENAME.TXT" gives LONGFILE and TXT.
      if (i < len) buf[i++] = c;
      ++a;
      any = true;
    }
    if (any || !keep) std::memcpy(mem::Ptr(at), buf, std::size_t(len));
    // Looks at the FCB rather than the text, so wildcards in a field that was kept count too. A
    // bad drive's FFh is not lowered to 1.
    for (int k = 0; k < len; ++k)
      if (mem::Peek_Byte(at + std::uint32_t(k)) == '?' && result != 0xFF) result = 1;
  };
  field(fcb + 1, 8, options & 4);
  if (ch(a) == '.') {
    ++a;
    field(fcb + 9, 3, false);
  } else if (!(options & 8)) {
    std::memset(mem::Ptr(fcb + 9), ' ', 3);
  }
  stopped = a;
  return result;
}

// Takes the first free block that is large enough. On failure `largest` has the biggest one, which
// is why DOS programs ask for FFFFh paragraphs to learn what is free.
int Allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest) {
  Coalesce();
  segment = 0;
  largest = 0;
  Mcb m{kFirstMcb};
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (m.Type() != 'M' && m.Type() != 'Z') return 7;  // memory control blocks destroyed
    if (m.Owner() == 0) {
      if (m.Size() >= paragraphs) {
        Split(m, paragraphs);
        // The owner must not be 0, or the block would still be free, so 8, DOS's own mark, is used
        // while no program is loaded. Split has already rewritten the header, so m.Size() gives
        // the new size.
        m.Set(m.Type(), St().psp ? St().psp : 8, m.Size());
        segment = std::uint16_t(m.seg + 1);
        return 0;
      }
      largest = std::max(largest, m.Size());
    }
    if (m.Last()) break;
    m = m.Next();
  }
  return 8;
}

int Free(std::uint16_t segment) {
  Mcb m;
  if (!Find_Block(segment, m)) return 9;
  m.Set(m.Type(), 0, m.Size());
  Coalesce();
  return 0;
}

// Shrinks or grows a block in place and does not move it. Growing uses the free block right
// behind: size 100 with 50 free after it can reach 151, and a request for 120 leaves 30 free. If
// the room is too small, `largest` tells how far it could grow and the block stays as it was.
int Resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest) {
  largest = 0;
  Mcb m;
  if (!Find_Block(segment, m)) return 9;
  // Joins free blocks first, so the single neighbour looked at below holds all the free space
  // behind this block.
  Coalesce();
  std::uint16_t size = m.Size();
  if (paragraphs <= size) {
    if (paragraphs + 1 <= size) {
      // The memory given up leaves the host too: its pages come back zero.
      std::uint32_t from = mem::Linear(std::uint16_t(m.seg + 1 + paragraphs), 0);
      std::uint32_t to = mem::Linear(std::uint16_t(m.seg + 1 + size), 0);
      // Has to come before Split, which writes the header of the new free block into this very
      // range.
      mem::Release_Range(from, to);
      Split(m, paragraphs);
      Coalesce();
    }
    return 0;
  }
  std::uint32_t room = size;
  if (!m.Last()) {
    Mcb n = m.Next();
    if (n.Owner() == 0) room += 1u + n.Size();
  }
  if (room < paragraphs) {
    largest = std::uint16_t(room);
    return 8;
  }
  if (room > size) {
    Mcb n = m.Next();
    // Read before the header is cleared. If the neighbour was the last block, the grown one has to
    // become the last.
    std::uint8_t type = n.Type();
    std::memset(mem::Ptr(n.seg, 0), 0, 16);
    m.Set(type, m.Owner(), std::uint16_t(room));
    Split(m, paragraphs);
  }
  return 0;
}

// Runs a host process as EXEC does: in the current DOS directory, with the
// handles not marked no-inherit, the terminal handed over while it runs. A
// signal that ends the wait ends this program too.
static host::Spawn_Result Run_Child(const std::string& path, const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env) {
  State& s = St();
  std::string cwd;
  Path here{s.current, s.drives[s.current].cwd};
  // If the DOS directory has vanished from the host, the child starts in the root of the drive
  // instead.
  if (Host_Dir(here, here.comps.size(), cwd)) cwd = Root(s.current);
  std::vector<int> inherit;
  for (auto& h : s.handles)
    if (h.kind == Kind::File && !h.no_inherit) inherit.push_back(h.fd);
  host::Hand_Over();
  host::Spawn_Result r = host::Spawn_And_Wait(path, argv, env, cwd, inherit, host::Pending_Signal);
  host::Take_Back();
  // Comes after Take_Back, so the terminal is back in this program's hands before it ends. 128
  // plus the signal number is the exit status shells use.
  if (r.signal) rt::Halt(128 + r.signal);
  return r;
}

// Takes linear addresses: a zero-ended DOS path and a parameter block with the environment
// segment, then the far pointer to the command tail. A tail of " /C DIR" gives the arguments "/C"
// and "DIR" after the program's path, and DOSTAIL holds " /C DIR" unchanged.
int Exec(std::uint32_t path, std::uint32_t block) {
  State& s = St();
  std::string dos_path = Read_Asciiz(path, 128);
  Path p;
  if (int e = Parse_Path(dos_path, p)) return e == 15 ? 3 : e;
  if (p.comps.empty()) return 2;
  if (int e = Check_Drive(p.drive, false)) return e;
  std::string host;
  bool exists;
  if (int e = Resolve(p, host, exists)) return e;
  if (!exists) return 2;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return 2;
  if (S_ISDIR(st.st_mode)) return 5;

  std::uint16_t env_seg = mem::Peek_Word(block);
  // Segment 0 asks for the caller's own environment, which its PSP names at offset 2Ch.
  if (env_seg == 0) env_seg = mem::Peek_Word(mem::Linear(s.psp, 0x2C));
  std::vector<std::string> env = env_seg ? Read_Env_Block(env_seg) : Program_Environment();
  mem::Far_Ptr tail{mem::Peek_Word(block + 2), mem::Peek_Word(block + 4)};
  std::vector<std::string> argv{host};
  std::uint8_t len = std::min<std::uint8_t>(mem::Peek_Byte(tail.Linear()), 127);
  // A host program gets the tail split at blanks as its arguments; a program
  // of this machine (COMMAND) reads the tail itself, exactly, from DOSTAIL.
  std::string raw(reinterpret_cast<const char*>(mem::Ptr(tail.Linear() + 1)), len);
  if (const std::size_t cr = raw.find('\r'); cr != std::string::npos) raw.resize(cr);
  env.push_back("DOSTAIL=" + raw);
  std::string word;
  // Runs one step past the tail and sees a blank there, so the last word is added without separate
  // code after the loop.
  for (std::uint32_t i = 0; i <= len; ++i) {
    char c = i < len ? char(mem::Peek_Byte(tail.Linear() + 1 + i)) : ' ';
    if (c == '\r') c = ' ';
    if (c == ' ' || c == '\t') {
      if (!word.empty()) argv.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  host::Spawn_Result r = Run_Child(host, argv, env);
  if (r.error) {
    switch (r.error) {
      case ENOENT: return 2;
      case ENOTDIR: case ELOOP: case ENAMETOOLONG: return 3;
      case EACCES: case EPERM: case ETXTBSY: case EISDIR: return 5;
      case ENOMEM: case E2BIG: case EAGAIN: return 8;
      case ENOEXEC: case ELIBBAD: return 11;
      default: return 11;
    }
  }
  // Set only when the child was started, so a failed EXEC leaves the earlier code in place. DOS
  // return codes have eight bits, so higher bits are dropped.
  s.child_code = std::uint8_t(r.exit_code);
  return 0;
}

// Runs a program of the host by its host name, without the DOS path rules or drive checks. The
// exit code goes to the caller and child_code is left alone; a program that cannot be found or
// started gives 2.
int Exec_Host(const std::vector<std::string>& argv, int& exit_code) {
  State& s = St();
  exit_code = 0;
  if (argv.empty() || argv[0].empty()) return 2;
  std::uint16_t env_seg = s.psp ? mem::Peek_Word(mem::Linear(s.psp, 0x2C)) : 0;
  std::vector<std::string> env = env_seg ? Read_Env_Block(env_seg) : Program_Environment();
  std::string path = argv[0];
  if (path.find('/') == std::string::npos) {
    std::string search = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& e : env)
      if (e.compare(0, 5, "PATH=") == 0) search = e.substr(5);
    path.clear();
    // An empty entry means the current directory, as in a shell. The loop allows `at` to equal the
    // size so that a trailing colon counts: "/bin:" tries /bin and then ".".
    for (std::size_t at = 0; at <= search.size();) {
      std::size_t end = search.find(':', at);
      if (end == std::string::npos) end = search.size();
      const std::string dir = end > at ? search.substr(at, end - at) : ".";
      const std::string candidate = dir + "/" + argv[0];
      if (access(candidate.c_str(), X_OK) == 0) {
        path = candidate;
        break;
      }
      at = end + 1;
    }
    if (path.empty()) return 2;
  }
  host::Spawn_Result r = Run_Child(path, argv, env);
  if (r.error) return 2;
  exit_code = r.exit_code;
  return 0;
}

void Terminate(std::uint8_t code) { rt::Halt(code); }

// =====================================================================================================
// Environment, date and time

std::string Get_Env(std::string_view name, bool* present) {
  // Reads the block in the machine's memory, so changes a program made to its environment are
  // seen. Names are compared with case, and `present` tells an empty value from a missing one.
  if (present) *present = false;
  std::vector<std::string> env;
  std::uint16_t seg = St().psp ? mem::Peek_Word(mem::Linear(St().psp, 0x2C)) : 0;
  env = seg ? Read_Env_Block(seg) : Program_Environment();
  std::string prefix = std::string(name) + "=";
  for (const auto& e : env)
    if (e.compare(0, prefix.size(), prefix) == 0) {
      if (present) *present = true;
      return e.substr(prefix.size());
    }
  return {};
}

// =====================================================================================================
// The machine's side

void Set_Write_Protect(std::uint8_t drive, bool on) {
  if (drive < 26) St().drives[drive].cfg.read_only = on;
}
void Set_Not_Ready(std::uint8_t drive, bool on) {
  if (drive < 26) St().drives[drive].cfg.not_ready = on;
}
void Set_Printer_Fault(std::uint8_t code) { St().printer_fault = code; }
std::uint8_t Child_Return_Code() { return St().child_code; }

// Translates a name without checking the drive, so the critical error handler is not called. A
// file that does not exist still gets a path; a bad name or a missing folder gives an empty
// string.
std::string Host_Path(std::string_view name) {
  Path p;
  if (Parse_Path(name, p)) return {};
  std::string host;
  bool exists;
  if (Resolve(p, host, exists)) return {};
  return host;
}

// =====================================================================================================
// Boot and program load

namespace internal {

// Closes old files, resets the state, picks the starting drive and directory, then writes the
// tables in DOS memory and loads the program. The drives must be in place before the tables, which
// are built from them.
void Boot(const host::Config& c) {
  State& s = St();
  for (auto& h : s.handles)
    if (h.kind == Kind::File) close(h.fd);
  s = State{};
  s.cfg = c;
  for (int i = 0; i < 26; ++i) s.drives[i].cfg = c.drives[i];
#ifdef TOLVANE_ZDRIVE
  // Z: is the machine's own drive with COMMAND.COM, unless the map gives it.
  if (!s.drives[25].cfg.mapped && Is_Dir(TOLVANE_ZDRIVE)) {
    s.drives[25].cfg.mapped = true;
    s.drives[25].cfg.root = TOLVANE_ZDRIVE;
    s.drives[25].cfg.read_only = true;
  }
#endif
  // Marks that no drive has matched yet; one of the branches below replaces it before it is used
  // as an index.
  s.current = -1;
  // Start in the drive whose folder holds the host working directory (the
  // deepest one when folders nest), else in the root of C: or the first drive.
  std::size_t best = 0;
  for (int i = 0; i < 26; ++i) {
    const auto& d = s.drives[i].cfg;
    if (!d.mapped) continue;
    const std::string& root = d.root;
    const std::string& cwd = c.host_cwd;
    // Besides the common beginning, the next character must be a slash, so a root of /home/ed does
    // not claim /home/eddy.
    bool inside = root.empty() ? !cwd.empty() && cwd[0] == '/'
                               : cwd.compare(0, root.size(), root) == 0 && (cwd.size() == root.size() || cwd[root.size()] == '/');
    if (inside && (s.current < 0 || root.size() + 1 > best)) {
      s.current = i;
      // Kept one above the length, so an empty root counts as 1 and still beats the initial 0. For
      // /home/ed/src an empty root gives 1 and /home/ed gives 9; the rest from position 8 is
      // "/src", and SRC's folder becomes the current directory.
      best = root.size() + 1;
    }
  }
  if (s.current >= 0) {
    std::string rest = c.host_cwd.substr(best - 1);
    std::string part;
    // The added slash closes the last part, which would otherwise be left in `part`.
    for (char ch : rest + "/") {
      if (ch == '/') {
        if (!part.empty() && part != ".") s.drives[s.current].cwd.push_back(part);
        part.clear();
      } else {
        part += ch;
      }
    }
  } else {
    for (int i : {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
      if (s.drives[i].cfg.mapped) { s.current = i; break; }
    // With no drive mapped, the number still has to be a valid index; calls that parse a path then
    // fail with 15 inside.
    if (s.current < 0) s.current = 2;
  }
  Set_Standard_Handles();
  Write_Device_Header(Dev::Con, 0x8013, "CON");
  Write_Device_Header(Dev::Nul, 0x8004, "NUL");
  Write_Device_Header(Dev::Prn, 0xA0C0, "PRN");
  Write_Device_Header(Dev::Emm, 0xC000, "EMMXXXX0");
  Write_Device_Header(Dev::Block, 0x0842, "\x01");
  mem::Poke_Byte(mem::Linear(kDosSeg, Device_Header_Ofs(Dev::Block) + 10), 1);
  for (int i = 0; i < 26; ++i)
    if (s.drives[i].cfg.mapped) Write_Dpb(i);
  // Comes last: it clears memory from the first control block up, and the tables written above lie
  // below that.
  Load_Program("TOLVANE.EXE", {});
}

void Shut() {
  State& s = St();
  for (auto& h : s.handles)
    if (h.kind == Kind::File) close(h.fd);
  for (auto& h : s.handles) h = Handle{};
  s.searches.clear();
}

// Lays out memory as two blocks, the environment and the program. The program owns everything up
// to A000h, so Allocate finds nothing until the program shrinks its block with Resize, as under
// DOS.
std::uint16_t Load_Program(const std::string& program_name, const std::vector<std::string>& args) {
  State& s = St();
  // The environment block: NAME=value strings, an empty one, then the count 1
  // and the program's own name, as DOS 3 and later leave it.
  std::vector<std::uint8_t> env;
  for (const std::string& e : Program_Environment()) {
    if (env.size() + e.size() + 1 + 4 + program_name.size() + 1 > kMaxEnvParas * 16u) break;
    env.insert(env.end(), e.begin(), e.end());
    env.push_back(0);
  }
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  std::string full = "C:\\" + program_name;
  env.insert(env.end(), full.begin(), full.end());
  env.push_back(0);
  // Rounds up to whole paragraphs: 100 bytes take 7.
  std::uint16_t env_paras = std::uint16_t((env.size() + 15) / 16);

  // The whole chain afresh: environment block, program block, nothing free.
  mem::Release_Range(mem::Linear(kFirstMcb, 0), mem::kConventionalTop);
  Mcb e{kFirstMcb};
  s.env_seg = std::uint16_t(kFirstMcb + 1);
  // Leaves one paragraph for the program block's own header. With 7 paragraphs of environment at
  // 0101h, that header is at 0108h, the PSP at 0109h, and the block's size is A000h - 0109h =
  // 9EF7h.
  s.psp = std::uint16_t(s.env_seg + env_paras + 1);
  e.Set('M', s.psp, env_paras);
  Mcb p{std::uint16_t(s.psp - 1)};
  p.Set('Z', s.psp, std::uint16_t(kTopSeg - s.psp));
  std::string base = program_name.substr(0, program_name.find('.'));
  p.Set_Name(base.c_str());
  std::memcpy(mem::Ptr(s.env_seg, 0), env.data(), env.size());

  // The PSP: INT 20h, top of memory, environment segment, command tail.
  std::uint32_t psp = mem::Linear(s.psp, 0);
  mem::Poke_Byte(psp, 0xCD);
  mem::Poke_Byte(psp + 1, 0x20);
  mem::Poke_Word(psp + 2, kTopSeg);
  mem::Poke_Word(psp + 0x2C, s.env_seg);
  std::string tail;
  // A configured tail is used as it stands. Otherwise each argument gets a blank in front, as DOS
  // leaves the blank after the program's name in the tail.
  if (s.cfg.command_tail) {
    tail = *s.cfg.command_tail;
  } else {
    for (const auto& a : args) tail += " " + a;
  }
  // The length byte is at 80h and the text starts at 81h, so 126 characters end at FEh and the
  // carriage return takes FFh, the last byte of the PSP.
  if (tail.size() > 126) tail.resize(126);
  mem::Poke_Byte(psp + 0x80, std::uint8_t(tail.size()));
  std::memcpy(mem::Ptr(psp + 0x81), tail.data(), tail.size());
  mem::Poke_Byte(psp + 0x81 + std::uint32_t(tail.size()), 0x0D);
  return s.psp;
}

// Closes what the program opened and leaves handles 0 to 4 as they are. Its searches go too, so
// old search records give 18 from then on.
void End_Program() {
  State& s = St();
  for (int i = 5; i < kHandles; ++i) Close_Handle(s.handles[i]);
  s.searches.clear();
}

std::uint16_t Program_Psp() { return St().psp; }

// Changes the open file through its descriptor, so no name is looked up and no drive is checked. A
// device handle gives 6.
int Set_Owner_Only(std::uint16_t handle) {
  Handle* h = Get(handle);
  if (!h || h->kind != Kind::File) return 6;
  return fchmod(h->fd, 0600) == 0 ? 0 : Map_Errno(errno);
}

}  // namespace internal
}  // namespace dos
