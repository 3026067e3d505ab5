// DOS (INT 21h) over host folders, as typed calls named by their function.
// Every call returns 0 or a DOS error number (dos_errors.h: kFileNotFound,
// kPathNotFound, kAccessDenied, kSharingViolation, kFailOnInt24 ...). Names are DOS paths: with or without a drive, "\" or "/",
// "." and "..", case-insensitive; drive numbers are 0 = A unless noted.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos_errors.h"
#include "machine/memory.h"

namespace dos {

// ---- Version, drives, directories ---------------------------------------------
struct Version_Info { std::uint8_t major, minor; };
Version_Info Version();                                   // 30h

std::uint8_t Current_Drive();                             // 19h: 0 = A
std::uint8_t Select_Drive(std::uint8_t drive);            // 0Eh: returns the number of drives
int Get_Current_Directory(std::uint8_t drive1, std::string& dir);  // 47h: drive 0 = default, 1 = A; no leading "\"
int Change_Directory(std::string_view path);              // 3Bh
int Make_Directory(std::string_view path);                // 39h
int Remove_Directory(std::string_view path);              // 3Ah

// ---- Handles --------------------------------------------------------------------
// Access byte of Open: bits 0-2 access (0 read, 1 write, 2 read/write),
// bits 4-6 sharing (0 compatibility, 1 deny all, 2 deny write, 3 deny read,
// 4 deny none; held between the machine's processes, a conflict is error
// 32), bit 7 not inherited by child processes.
int Create(std::string_view name, std::uint16_t attributes, std::uint16_t& handle);   // 3Ch
int Open(std::string_view name, std::uint8_t access, std::uint16_t& handle);          // 3Dh
int Create_New(std::string_view name, std::uint16_t attributes, std::uint16_t& handle); // 5Bh: 80 when it exists
// Not DOS calls: a new plain file that has no name yet, in the directory a
// file `name` would be in (80 when that name is taken, 1 where the host
// cannot hold such a file), to be written and then named whole by
// Name_Unnamed, which closes the handle (80, the handle still open, when
// the name is taken by then). Closed without a name, the file is gone.
int Create_Unnamed(std::string_view name, std::uint16_t& handle);
int Name_Unnamed(std::uint16_t handle, std::string_view name);
int Close(std::uint16_t handle);                                                      // 3Eh
int Commit(std::uint16_t handle);                                                     // 68h: to the disk now
// Not DOS's: the folder of `name` held against the same hold by any other
// program, also in another process, for a read, check and replace of a file
// there that must be one step (two TOLVANEs saving one menu); waits up to
// `wait_ms` for another holder. kSharingViolation (and nothing held) when
// it cannot be had; Release_Folder gives `token` back.
int Hold_Folder(std::string_view name, int wait_ms, int& token);
void Release_Folder(int token);
int Read(std::uint16_t handle, void* buf, std::uint16_t count, std::uint16_t& done);  // 3Fh
int Write(std::uint16_t handle, const void* buf, std::uint16_t count, std::uint16_t& done);  // 40h (count 0 truncates)
int Seek(std::uint16_t handle, std::uint8_t whence, std::int32_t offset, std::uint32_t& position);  // 42h
int Delete(std::string_view name);                                                    // 41h
int Rename(std::string_view from, std::string_view to);                               // 56h
int Get_Attributes(std::string_view name, std::uint16_t& attributes);                 // 43h AL=0
int Set_Attributes(std::string_view name, std::uint16_t attributes);                  // 43h AL=1
// Not a DOS call: puts `from` in the place of `to` in one step (host rename),
// for saving a file without a moment in which neither copy is whole.
int Replace(std::string_view from, std::string_view to);
// 60h: the full name of the file a name stands for, "C:\DIR\FILE.EXT", with
// the symlinks inside the drive followed (the names as the host holds them);
// with `follow_last` false a link as the last name is named itself.
int True_Name(std::string_view name, std::string& full, bool follow_last = true);
// 5Ah: creates a file of a new, unique name in `directory` ("C:\\TEMP\\",
// the "\\" at its end optional) and gives its full name in `path`. The name
// is taken only if no file has it, so two programs never share one.
int Create_Temporary(std::string_view directory, std::uint16_t attributes, std::string& path,
                     std::uint16_t& handle);
// Not a DOS call: which host file a DOS name stands for, so that two names
// of one file (a link, a second letter over one folder, an alias) are known
// to be one. kFileNotFound when there is none, kAccessDenied for a device.
// `is_link`, when given, tells whether the name itself is a symlink (whose
// file is what it leads to).
struct File_Id {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const File_Id&) const = default;
};
int Identify(std::string_view name, File_Id& id, bool* is_link = nullptr);
// The same for the file open at `handle` (kInvalidHandle for a device).
int Identify_Handle(std::uint16_t handle, File_Id& id);
// Not a DOS call: whether the file a name stands for is readable and
// writable by its owner only (a secret), so a copy put in its place can be
// made so too (Set_Owner_Only).
bool Is_Owner_Only(std::string_view name);
// Not a DOS call: makes a handle's file readable and writable by its owner
// only, for files that hold a secret (passwords, a memory image).
int Set_Owner_Only(std::uint16_t handle);

// 45h, 46h: a second handle for the same open file or device (sharing its
// position); Force_Duplicate closes `target` first if it is open.
int Duplicate_Handle(std::uint16_t handle, std::uint16_t& copy);
int Force_Duplicate(std::uint16_t handle, std::uint16_t target);
// 5Ch: locks or unlocks a region of the file open on `handle`. A region
// that overlaps one another handle locked is error 33; an unlock must name a
// region exactly as it was locked.
int Lock_Region(std::uint16_t handle, std::uint32_t start, std::uint32_t length);
int Unlock_Region(std::uint16_t handle, std::uint32_t start, std::uint32_t length);
// 67h: room for `count` handles in the running program's job file table.
int Set_Handle_Count(std::uint16_t count);
// 5700h, 5701h: the date and time of the file open on `handle`, as in a
// directory entry (a device has none: 0).
int Get_File_Time(std::uint16_t handle, std::uint16_t& time, std::uint16_t& date);
int Set_File_Time(std::uint16_t handle, std::uint16_t time, std::uint16_t date);

constexpr std::uint16_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                        kDirectory = 0x10, kArchive = 0x20;

// ---- Find first / next ------------------------------------------------------------
#pragma pack(push, 1)
struct Search {
  std::uint8_t reserved[21];  // where the search goes on from
  std::uint8_t attribute;
  std::uint16_t time, date;
  std::uint32_t size;
  char name[13];              // NUL-terminated, upper case as DOS shows it
};
#pragma pack(pop)
static_assert(sizeof(Search) == 43);
int Find_First(std::string_view mask, std::uint16_t attributes, Search& s);  // 4Eh
int Find_Next(Search& s);                                                    // 4Fh
// The volume label of a drive (0 = A), named after its folder as DIR and a
// find with attribute 08h show it: upper case, at most 11 characters, those
// a label cannot hold as '_'; a drive over / is named after its letter.
std::string Volume_Label(int drive);
// A host name that is no 8.3 name is shown as it is (cut to 12); the full
// host name of the last entry found, for callers that list long names:
std::string Found_Long_Name(const Search& s);

// ---- Disks --------------------------------------------------------------------------
struct Free_Space_Info { std::uint16_t sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters; };
// 36h; drive1 0 = default, 1 = A. Returns false (AX = FFFFh) for an invalid drive.
bool Free_Space(std::uint8_t drive1, Free_Space_Info& info);
std::int64_t Free_Bytes(std::uint8_t drive1);   // free space in bytes, -1 for an invalid drive

// 1Ch: allocation information; the media byte is what DS:BX points at.
bool Allocation_Info(std::uint8_t drive1, std::uint8_t& media, std::uint8_t& sectors_per_cluster,
                     std::uint16_t& bytes_per_sector, std::uint16_t& clusters);
// 32h: drive parameter block, laid out as DOS 4+ does (drive number at 0,
// FAT count at 8, highest cluster at 0Dh, sectors per FAT at 0Fh, media at 17h).
// Returns a far pointer to it, or AL = FFh as false for an invalid drive.
bool Drive_Parameter_Block(std::uint8_t drive1, mem::Far_Ptr& dpb);

// ---- IOCTL ----------------------------------------------------------------------------
int Ioctl_Device_Info(std::uint16_t handle, std::uint16_t& dx);    // 4400h: bit 7 character device
constexpr std::uint16_t kRawBit = 0x20;                             // of a device: binary, no TAB expansion or ^C check
int Ioctl_Set_Raw(std::uint16_t handle, bool raw);                  // 4401h: error 1 for a file
int Ioctl_Output_Status(std::uint16_t handle, std::uint8_t& al);   // 4407h: FFh ready
int Ioctl_Handle_Remote(std::uint16_t handle, std::uint16_t& dx);  // 440Ah: bit 15 remote

// ---- Vectors, FCBs, memory, processes ---------------------------------------------------
mem::Far_Ptr Get_Vector(std::uint8_t n);                 // 35h
void Set_Vector(std::uint8_t n, mem::Far_Ptr p);         // 25h
// 29h: parses a file name at `text` into the 37-byte FCB at `fcb`; returns AL
// and how far the parse got (the offset DS:SI is left at).
std::uint8_t Parse_Fcb(std::uint32_t text, std::uint8_t options, std::uint32_t fcb, std::uint32_t& stopped);

int Allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest);  // 48h
int Free(std::uint16_t segment);                                                         // 49h
// What a shrinking block gives up: the machine's own programs give its pages
// back to the host (they come back zero); a DOS program's bytes stay as DOS
// leaves them, for a program that still reads past its new end.
enum class Given_Up { Released, Kept };
int Resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest,
           Given_Up given_up = Given_Up::Released);                                     // 4Ah

// 4Bh AL=00h: load and run. `path` is the linear address of the NUL-terminated
// program name, `block` of the parameter block (environment segment, far
// pointers to the command tail and the two FCBs). Waits for the program.
int Exec(std::uint32_t path, std::uint32_t block);
// 4Bh AL=01h (load, the start registers into the block at 0Eh) and AL=03h
// (overlay at the segment the block names): DOS programs only.
int Exec_Load(std::uint32_t path, std::uint32_t block, std::uint8_t mode);
[[noreturn]] void Terminate(std::uint8_t code);          // 4Ch
// Not a DOS call: runs a host program, found on the host PATH when its name
// has no '/', in the current DOS directory, with the program's environment,
// the way EXEC runs one (the terminal handed over, Ctrl-C for the child
// alone). `exit_code` is its exit status. Returns 0, or 2 when the host
// cannot start it. COMMAND sends lines that name no DOS program here.
int Exec_Host(const std::vector<std::string>& argv, int& exit_code);
// Not a DOS call: whether a program named `name` is on the host's
// colon-separated `search` list (what the host shell would find and run).
bool On_Host_Path(std::string_view name, std::string_view search);
// Not a DOS call: the host's standard input when it is no terminal (a file,
// a pipe): typed input comes from it, read as it is needed and no further
// ahead, and at its end nothing waits (`done` 0).
bool Host_Input_Redirected();
int Read_Host_Input(void* buf, std::uint16_t count, std::uint16_t& done);
bool Host_Input_Waiting();   // a byte of it could be read now
// Not a DOS call: whether the host executable is a program of this machine
// (linked with it), which reads the exact command tail that EXEC gives it.
bool Is_Machine_Program(const std::string& host_path);

// ---- Environment ---------------------------------------------------------------------------
// The running program's environment block (the segment at PSP:2Ch).
std::string Get_Env(std::string_view name, bool* present = nullptr);

// ---- Date and time --------------------------------------------------------------------------
struct Date { std::uint16_t year; std::uint8_t month, day, weekday; };  // weekday 0 = Sunday
struct Time { std::uint8_t hour, minute, second, hundredths; };
Date Get_Date();  // 2Ah
Time Get_Time();  // 2Ch
// 2Bh, 2Dh: set the machine's clock (the host's stays as it is); false for
// a date or time that does not exist (DOS's AL = FFh).
bool Set_Date(std::uint16_t year, std::uint8_t month, std::uint8_t day);
bool Set_Time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t hundredths);

// 4Dh: the exit code of the last program that EXEC ran.
std::uint8_t Child_Return_Code();

}  // namespace dos
