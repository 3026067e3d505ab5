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
  tm.tm_isdst = -1;
  const std::time_t t = mktime(&tm);
  if (t == std::time_t(-1)) return 0;
  return host::files::Set_Modified_Time(h->fd, std::int64_t(t)) == 0 ? 0 : kAccessDenied;
}

}  // namespace dos
