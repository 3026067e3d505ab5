// Host files for the machine's drives. A drive is a host folder; every name
// is found below it, component by component, without regard to case (an
// exact match wins), and no symlink carries a name above the folder. Opens
// never block and take only regular files. Calls return 0 or an errno value;
// besides the usual ones:
//   EXDEV   a symlink on the way leads out of the drive's folder
//   EAGAIN  the sharing mode of an open elsewhere forbids the open
//   EACCES  also: the name is no regular file or folder (a FIFO, a device)
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host::files {

enum class Kind : std::uint8_t { Missing, File, Folder, Other };

struct Info {
  Kind kind = Kind::Missing;
  bool owner_write = false;  // the owner's write permission (DOS read-only is its absence)
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  mode_t mode = 0;
};

struct Held_Folder;   // a folder held open (files_folders.h)

// Where a name lives: the folder that holds it, held open, and its host name
// there. A place of a folder itself has the name ".".
struct Place {
  int dir = -1;                                // the folder's descriptor, kept open by `folder`
  std::shared_ptr<const Held_Folder> folder;
  std::string name;
  std::string path;                 // host path (for EXEC, messages and the attribute table)
  std::vector<std::string> names;   // host names from the drive's folder down, the last one included
  std::vector<std::string> dos_names;   // their DOS names, when Locate was asked for them
  bool exists = false;
  bool bad_name = false;   // missing, and DOS would refuse to create it under the name typed
  // What Locate read of the entry `found_name` on its way (its status, not
  // following a symlink), so that a Stat just after it is not a second look.
  Info found_info;
  std::string found_name;
  // The status of the folder `dir` as Locate read it, for the first change
  // made there right after (a retry looks again).
  struct stat folder_status {};
  mutable bool folder_status_fresh = false;

  Place() = default;
  Place(Place&& o) noexcept;
  Place& operator=(Place&& o) noexcept;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place();
};

// How Locate treats the last name.
struct Locate_Options {
  bool follow_last = true;   // a symlink as the last name is followed (false: the link itself)
  bool upper_new = true;     // a missing last name is given as DOS creates names (upper case, 8.3)
  bool dos_names = false;    // also give the DOS name of every name on the way
};

// Finds `comps` (as typed, "." and ".." already taken out) below `root`.
// Each name is the exact host name, else the one whose DOS name it is, else
// a host name that differs only in case, else (a name longer than 8.3) the
// name DOS would have cut it to. Every name but the last must be a folder. A
// missing last name is no error (`exists` false; its `name` is the one DOS
// would create: upper case, cut to 8.3); a missing folder on the way is
// ENOENT or ENOTDIR.
int Locate(const std::string& root, const std::vector<std::string>& comps, Place& out,
           Locate_Options options = {});

// What the entry at `p` is (a symlink as itself); a place Locate just gave
// is answered from what Locate read.
int Stat(const Place& p, Info& info);

// Opens the file at `p`; `flags` as for open(2) (O_ACCMODE, O_CREAT, O_TRUNC,
// O_EXCL). A FIFO, socket or device is refused with EACCES before it is
// opened. The descriptor is close-on-exec; O_TRUNC is left to the caller
// (Truncate) so that sharing can be checked before a file is cut.
// `known` is what the caller's own Stat of `p` just found (a File spares
// the look before the open).
int Open(const Place& p, int flags, mode_t mode, int& fd, Kind known = Kind::Missing);
int Truncate(int fd, std::uint64_t size);
// A regular file with no name yet in the folder of `p` (the place of a name
// there), open for reading and writing, so that a file can be written and
// then appear under its name whole (Link); closed unnamed, it is gone.
// ENOTSUP where the file system or the host cannot do this.
int Open_Unnamed(const Place& p, mode_t mode, int& fd);
// Gives the unnamed open file `fd` the name at `p`; EEXIST when the name is taken.
int Link(int fd, const Place& p);

// ---- Open files (files_io.cpp).
int Read(int fd, void* buf, std::size_t count, std::size_t& done);
int Write(int fd, const void* buf, std::size_t count, std::size_t& done);
enum class Whence : std::uint8_t { Start, Here, End };
int Seek(int fd, std::int64_t offset, Whence whence, std::uint64_t& position);
std::int64_t Size(int fd);  // 0 when it cannot be told
int Sync(int fd);           // to the disk now
void Close(int fd);
// Another close-on-exec descriptor of the same open file, sharing its file
// position (what a DOS duplicate handle is); `copy` is -1 on failure.
int Duplicate(int fd, int& copy);
// The file's modification time in seconds since 1970, and setting it (the
// access time with it).
int Modified_Time(int fd, std::int64_t& seconds);
int Set_Modified_Time(int fd, std::int64_t seconds);

// The place of the entry `name` of the folder at `folder` (`exists` is
// false when the folder cannot be opened). One such place serves for every
// entry of the folder: set its `name`, `path` and last of `names`.
Place Entry_Place(const Place& folder, const std::string& name);

// ---- DOS names. A host name that is an 8.3 name is its own DOS name in
// upper case; every other one, and each but one of names that differ only in
// case, gets a short name (LONGFI~1.TEX) that stays while the folder is
// unchanged. A folder's names are read once and kept (files_index.cpp).
struct Folder_Name {
  std::string host, dos;   // dos is empty for a name that got none
};
// The names of the folder at `p` ("." and ".." left out) whose DOS names
// `keep` takes, in no order.
int Folder_Names(const Place& p, const std::function<bool(const std::string& dos)>& keep,
                 std::vector<Folder_Name>& out);
// The DOS name of the entry at `p`.
std::string Dos_Name(const Place& p);
// What the entry at `at` is (a place as Entry_Place gives it); a symlink as
// what it leads to when that stays below `root` (else an error).
int Entry_Info(const std::string& root, const Place& at, Info& info);
// Drops every kept folder index (a new machine starts afresh).
void Forget_Folder_Indexes();
// Closes the folders that look-ups keep open from one call to the next, so
// that nothing of ours holds a drive's file system while the program waits
// for the user or for a child (it may be unmounted meanwhile).
void Let_Go_Of_Folders();

int Make_Folder(const Place& p);
int Remove_Folder(const Place& p);   // an empty one
int Remove_File(const Place& p);
int Rename(const Place& from, const Place& to);
int Set_Owner_Write(const Place& p, bool on);   // DOS read-only off/on for every class of user
int Set_Owner_Only(int fd);                     // readable and writable by the owner alone

// The folder of a drive: is it there, and may its owner write in it (a
// folder without the owner's write permission, or on a read-only file
// system, holds a write-protected disk; a folder that belongs to someone
// else is no write-protected disk, its files are access denied).
bool Folder_Present(const std::string& root);
bool File_Present(const std::string& path);   // a regular file, by its host path
bool Path_Present(const std::string& path);   // anything at all at a host path (a file, a folder, a device)
bool Folder_Writable(const std::string& root);
bool Folder_Owner_Writable(const std::string& root);   // its owner's write permission alone

// Free and total bytes of the file system that holds `root`.
bool Space(const std::string& root, std::uint64_t& free_bytes, std::uint64_t& total_bytes);

// ---- The DOS attribute store: hidden, system and archive bits, kept in the
// extended attribute user.DOSATTRIB, or for this run in a table where the
// file system takes no extended attributes.
std::uint8_t Stored_Bits(const Place& p);        // 0x20 (archive) for a file that carries none
void Store_Bits(const Place& p, std::uint8_t bits);
void Forget_Bits(const std::string& path);
void Move_Bits(const std::string& from, const std::string& to);
void Clear_Bit_Table();

// ---- Sharing between processes: each open handle holds locks (on the open
// file description, so a child that inherits the handle holds them too)
// that say how it uses the file and what it denies others.
enum class Deny : std::uint8_t { None, Read, Write, All };
// Takes the locks for an open with read and/or write access that denies
// `deny`; EAGAIN when an open elsewhere forbids it (it denies what this one
// wants, or uses what this one would deny).
int Share(int fd, bool read, bool write, Deny deny);
// True when any process other than this descriptor's holds the file at `p` open.
bool Held_Elsewhere(const Place& p);
// An exclusive hold on the folder `p` lies in, against the same hold taken
// anywhere else (flock on the folder): tried until `wait_ms` have passed or
// a signal came. The descriptor for Release_Folder, or -1 when not had.
int Hold_Folder(const Place& p, int wait_ms);
void Release_Folder(int fd);

}  // namespace host::files
