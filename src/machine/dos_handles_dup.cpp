// Handle duplication (45h, 46h) and a file's date and time (57h): what a
// command interpreter needs to redirect the standard handles around a
// command and to copy a file with its time stamp.
#include "machine/dos.h"

#include <ctime>

#include "host/files.h"
#include "machine/dos_state.h"

namespace dos {

// A duplicate is one more handle on the same system file table entry, so
// it shares the file position and keeps the file open until both close.
int Duplicate_Handle(std::uint16_t handle, std::uint16_t& copy) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (int e = Free_Slot(copy)) return e;
  ++h->refs;
  Point_Handle(copy, *h);
  return 0;
}

int Force_Duplicate(std::uint16_t handle, std::uint16_t target) {
  Handle* h = Get(handle);
  if (!h || target >= Jft_Size(St().psp)) return kInvalidHandle;
  if (handle == target) return 0;
  ++h->refs;
  if (Handle* old = Get(target)) Release(*old);
  Point_Handle(target, *h);
  return 0;
}

int Get_File_Time(std::uint16_t handle, std::uint16_t& time, std::uint16_t& date) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  time = date = 0;
  if (h->kind != Kind::File) return 0;
  std::int64_t seconds = 0;
  if (host::files::Modified_Time(h->fd, seconds) != 0) return kInvalidHandle;
  const std::time_t mtime = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&mtime, &tm);
  const int year = tm.tm_year + 1900 < 1980 ? 1980 : tm.tm_year + 1900 > 2107 ? 2107 : tm.tm_year + 1900;
  date = std::uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return 0;
}

namespace {

// The local time's offset from UTC at `t`, in seconds.
long Offset_At(std::time_t t) {
  std::tm local{};
  return localtime_r(&t, &local) ? local.tm_gmtoff : 0;
}

// Local time to seconds since 1970 as mktime gives it, without mktime's
// look at the time zone file on every call (a copy of many files sets many
// times): the fields taken as UTC, less the zone's offset. Near a change of
// summer time the offset before the change wins, as in mktime: an hour that
// comes twice is its first, one that never comes is counted from before.
std::time_t Local_Seconds(std::tm tm) {
  const std::time_t as_utc = timegm(&tm);
  if (as_utc == std::time_t(-1)) return as_utc;
  constexpr std::time_t kDay = 86400;
  const long before = Offset_At(as_utc - kDay), after = Offset_At(as_utc + kDay);
  const std::time_t early = as_utc - before;
  if (before == after || Offset_At(early) == before) return early;
  const std::time_t late = as_utc - after;
  return Offset_At(late) == after ? late : early;
}

}  // namespace

int Set_File_Time(std::uint16_t handle, std::uint16_t time, std::uint16_t date) {
  Handle* h = Get(handle);
  if (!h) return kInvalidHandle;
  if (h->kind != Kind::File) return 0;
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  const std::time_t t = Local_Seconds(tm);
  if (t == std::time_t(-1)) return 0;
  return host::files::Set_Modified_Time(h->fd, std::int64_t(t)) == 0 ? 0 : kAccessDenied;
}

}  // namespace dos
