/*
 * Reserves the place that the program's image is swapped out to, and gives it back.
 * Prepare_Swap_Area works out the size, tries expanded memory first and falls back to a file,
 * whose drive has to pass the floppy and free-space checks. The result sits in one shared
 * Swap_State, where at most one of the two allocated flags is set by a successful call.
 * Release_Swap_Area undoes whichever was made, after Recover_Swap_State has restored the state if
 * the image was still out.
 */
#include "programs/launch/swap_area.h"

#include <cctype>
#include <cstring>
#include <string>

#include "programs/launch/resident.h"
#include "machine/dos.h"
#include "machine/ems.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace {

rt::Module_State<Swap_State> S;

constexpr std::uint8_t kNoShareNoInherit = 0x92;  // read/write, deny all, not inherited
// Marks a failed EMS allocation inside Prepare_Swap_Area, which does not store it in the swap
// state.
constexpr std::uint16_t kNoHandle = 0xFFFF;

}  // namespace

Swap_State& Swap() { return *S; }

// Opening the name proves little, since an ordinary file could carry it. The handle must also be a
// character device (bit 7 of the device information) and report itself ready for output.
bool Expanded_Memory_Present() {
  std::uint16_t handle = 0;
  if (dos::Open("EMMXXXX0", 0x02, handle) != 0) return false;
  bool present = false;
  std::uint16_t info = 0;
  std::uint8_t status = 0;
  if (dos::Ioctl_Device_Info(handle, info) == 0 && (info & 0x80) != 0 &&
      dos::Ioctl_Output_Status(handle, status) == 0 && status != 0) {
    present = true;
    const dos::Version_Info v = dos::Version();
    std::uint16_t remote = 0;
    // DOS can tell whether a handle is remote only from version 3.10 on, so older versions skip
    // the question. A device on another machine does not count as present.
    if ((v.major > 3 || (v.major == 3 && v.minor >= 10)) &&
        dos::Ioctl_Handle_Remote(handle, remote) == 0 && (remote & 0x8000) != 0)
      present = false;
  }
  dos::Close(handle);
  return present;
}

// Returns a Drive_Class. real_letter repeats the input except for kSubstituted, where it names the
// drive that the parameter block belongs to.
int Classify_Drive(char letter, char& real_letter) {
  real_letter = letter;
  const char up = char(std::toupper(static_cast<unsigned char>(letter)));
  if (up < 'A' || up > 'Z') return kInvalidDrive;
  // DOS numbers drives from 1 here: C gives 3, while the parameter block counts from 0 and holds 2
  // for the same drive.
  const auto n = std::uint8_t(up - 'A' + 1);

  std::uint8_t media = 0, sectors_per_cluster = 0;
  std::uint16_t bytes_per_sector = 0, clusters = 0;
  dos::Allocation_Info(n, media, sectors_per_cluster, bytes_per_sector, clusters);

  mem::Far_Ptr dpb;
  if (!dos::Drive_Parameter_Block(n, dpb)) return kInvalidDrive;
  const std::uint32_t p = dpb.Linear();
  if (dos::Version().major == 4 && media == 0xFF) media = mem::Peek_Byte(p + 0x17);

  const std::uint8_t drive = mem::Peek_Byte(p + 0);
  const std::uint8_t fats = mem::Peek_Byte(p + 8);
  const std::uint16_t highest_cluster = mem::Peek_Word(p + 0x0D);
  const std::uint8_t sectors_per_fat = mem::Peek_Byte(p + 0x0F);

  // This test comes before those on the media, because for a substituted letter the block
  // describes the other drive. If D stands for a directory on C, n is 4 and the block says 2, so
  // real_letter becomes C.
  if (drive != n - 1) {
    real_letter = char('A' + drive);
    return kSubstituted;
  }
  if (fats == 1) return kSingleFat;
  if (media == 0xF8) return kFixedDisk;
  if (media == 0xFD && sectors_per_fat != 2) return kMediaFdOdd;
  if (media >= 0xF9) {
    // The media byte alone does not tell these formats apart, so the highest cluster number
    // decides. Clusters are numbered from 2: a 360 KB disk has 354 of them, the last being 355.
    switch (highest_cluster) {
      case 355: return kFloppy360;
      case 714:
      case 1423: return kFloppy720;
      case 2372: return kFloppy1200;
      default: return kFloppyOther;
    }
  }
  if (media == 0xF0 && highest_cluster == 2848) return kFloppy1440;
  return kUnrecognised;
}

// Follows substitutions to the drive underneath before judging, so a letter that stands for a
// directory on a floppy counts as a floppy.
bool Is_Floppy_Drive(char letter) {
  char real = letter;
  int cls = Classify_Drive(letter, real);
  // A substitution chain longer than the alphabet is a loop: stop there.
  for (int hops = 0; cls == kSubstituted && hops < 26; ++hops) cls = Classify_Drive(real, real);
  // Relies on the floppy classes being the unbroken range 0 to 4. An invalid drive (10), or a loop
  // still at kSubstituted (8), gives false.
  return cls >= kFloppy360 && cls <= kFloppyOther;
}

// Needs the name already in the state. The handle is stored only when every step has succeeded.
bool Make_Swap_File() {
  const std::string_view name(S->file_name);
  dos::Set_Attributes(name, 0);  // a stale hidden file from an earlier run must not block the create
  std::uint16_t handle = 0;
  if (dos::Create(name, kHiddenSwapFile ? (dos::kHidden | dos::kSystem) : 0, handle) != 0) return false;
  // Creating a file cannot ask for a sharing mode, so from DOS 3 on it is closed and opened again
  // with sharing denied. That lock is what Remove_Stale_Swap_File depends on to spare a running
  // instance.
  if (dos::Version().major >= 3) {
    if (dos::Close(handle) != 0) return false;
    if (dos::Open(name, kNoShareNoInherit, handle) != 0) return false;
  }
  S->file_handle = handle;
  return true;
}

void Remove_Stale_Swap_File(std::string_view name) {
  // Only a file that is there is deleted, so that a write-protected drive
  // asks nothing at start-up. A running instance holds its swap file open
  // with no sharing: the delete fails for it and succeeds only for one that
  // a killed run left.
  std::uint16_t attributes = 0;
  if (dos::Get_Attributes(name, attributes) == 0) dos::Delete(name);
}

void Drop_Swap_File() {
  const std::string_view name(S->file_name);
  // Closed before the delete, which our own deny-all handle would otherwise block.
  dos::Close(S->file_handle);
  dos::Set_Attributes(name, 0);
  dos::Delete(name);
}

bool Prepare_Swap_Area(std::uint32_t last, std::string_view name) {
  // A second area would overwrite the handle of the first, which could then no longer be freed.
  if (S->ems_allocated || S->file_allocated) return false;
  // Signed 64-bit arithmetic lets an address below the boundary show as a negative size instead of
  // wrapping to a huge one.
  const std::int64_t bytes = std::int64_t(last) - std::int64_t(rt::Swap_Boundary());
  if (bytes <= 0) return false;
  S->bytes_to_swap = std::int32_t(bytes);

  if (kUseEms && Expanded_Memory_Present()) {
    std::uint16_t frame = 0;
    if (ems::Page_Frame(frame) != 0) frame = 0;
    S->page_frame = frame;
    if (frame != 0) {
      // Rounded up to whole pages: with 16 KB pages, 40000 bytes take 3.
      const auto pages = std::uint16_t((bytes + ems::kPageSize - 1) / ems::kPageSize);
      std::uint16_t handle = kNoHandle;
      if (ems::Allocate(pages, handle) != 0) handle = kNoHandle;
      if (handle != kNoHandle) {
        S->ems_handle = handle;
        S->ems_allocated = true;
        if (kQuietInEms) Set_Swap_Messages(false);
        return true;
      }
    }
  }

  // From here on EMS was absent or refused, and an empty name rules out the file as well.
  if (name.empty()) return false;
  const std::size_t n = std::min<std::size_t>(name.size(), sizeof S->file_name - 1);
  std::memcpy(S->file_name, name.data(), n);
  S->file_name[n] = '\0';

  char drive;
  if (name.find(':') == 1)
    drive = char(std::toupper(static_cast<unsigned char>(name[0])));
  else
    drive = char('A' + dos::Current_Drive());
  if (drive < 'A' || drive > 'Z') return false;
  if (!kFloppySwap && Is_Floppy_Drive(drive)) return false;

  const std::int64_t free = dos::Free_Bytes(std::uint8_t(drive - 'A' + 1));
  // The file is created only after the space check passes, and the free space must exceed the
  // image size, not just equal it.
  if (free > S->bytes_to_swap && Make_Swap_File()) {
    S->file_allocated = true;
    return true;
  }
  return false;
}

void Release_Swap_Area() {
  // Must come first: while the image is out, the flags tested below are not valid until they are
  // restored. Clearing the flag afterwards makes a repeated call do nothing.
  Recover_Swap_State();
  if (S->ems_allocated) {
    ems::Release(S->ems_handle);
    S->ems_allocated = false;
  } else if (S->file_allocated) {
    Drop_Swap_File();
    S->file_allocated = false;
  }
}

void Recover_Swap_State() {
  Resident& r = Resident_Part();
  if (!r.image_out) return;
  Swap_State& s = Swap();
  // The resident part codes the area as 1 for EMS and 2 for a file.
  s.ems_allocated = r.area == 1;
  s.file_allocated = r.area == 2;
  s.ems_handle = r.ems_handle;
  s.file_handle = r.file_handle;
  std::memcpy(s.file_name, r.swap_name, sizeof s.file_name);
  // Marks the copies as used, so a later call does not set the flags again for an area already
  // released.
  r.image_out = 0;
}
