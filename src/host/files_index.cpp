// The folder index. A folder is read once; after that a look-up costs one
// fstat of the folder (are its times still those the index knows?) and a
// hash look-up. The file layer's own creates, renames and removes update
// the index and the times it knows, so a program filling a folder never
// reads it again.
//
// Short names are given in byte order of the host names when a folder is
// first read, so every process that reads an unchanged folder gives the
// same ones; a folder read again (changed by someone else) keeps the short
// names of the names still there, and a new name takes the next free tail.
//
// A file system stamps changes with a clock that moves in ticks, so a change
// in the same tick as the last one the index knows leaves the folder's times
// as they were. An index read before that tick was over is read again at the
// first miss after it (a name not found, a listing), so such a change is
// seen at the latest one settle time after it was made.
#include "host/files_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <list>
#include <memory>
#include <unordered_map>

#include "host/files.h"
#include "host/files_folders.h"
#include "host/files_names.h"

namespace host::files {

namespace {

struct Folder_Index {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};   // the folder's times as this index knows them
  timespec listed{};           // when the folder was last read
  std::unordered_map<std::string, std::string> dos_of;        // host name -> DOS name
  // DOS name -> host name, for names whose DOS name is not the host name
  // itself (a host name that is its own DOS name holds it always).
  std::unordered_map<std::string, std::string> host_of_dos;
  // Upper-case form -> the first in byte order of the host names that are no
  // 8.3 names and have that form (found without regard to case), and how
  // many have it.
  struct Long_Names {
    std::string first;
    unsigned count = 0;
  };
  std::unordered_map<std::string, Long_Names> long_of_upper;
  std::unordered_map<std::string, unsigned> next_tail;        // per family of tails: the next to try
};

constexpr std::size_t kKeptFolders = 32;
constexpr std::size_t kKeptNames = 400000;   // over all kept folders
std::list<std::unique_ptr<Folder_Index>> kept;

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
std::int64_t Ns(const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

timespec Now() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// How long after a change another one can still carry the same time: a
// file system that keeps whole seconds (or two) only, or one tick of the
// kernel's coarse clock.
std::int64_t Settle_Ns(const Folder_Index& ix) {
  const bool whole_seconds = ix.mtime.tv_nsec == 0 && ix.ctime.tv_nsec == 0;
  return whole_seconds ? 2000000000 : 20000000;
}

std::int64_t Last_Change_Ns(const Folder_Index& ix) { return std::max(Ns(ix.mtime), Ns(ix.ctime)); }

// An index read before the folder's last known change had settled is read
// again once it has.
bool Read_Again(const Folder_Index& ix) {
  const std::int64_t settled = Last_Change_Ns(ix) + Settle_Ns(ix);
  return Ns(ix.listed) < settled && Ns(Now()) >= settled;
}

// ---- Giving DOS names ---------------------------------------------------------------------
bool Own_Name(const std::string& host) {
  return Is_Dos_Name(host) && std::none_of(host.begin(), host.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void Claim(Folder_Index& ix, const std::string& host, const std::string& dos) {
  ix.dos_of[host] = dos;
  if (!dos.empty() && dos != host) ix.host_of_dos[dos] = host;
}

// Whether a DOS name (upper case, 8.3) belongs to a name of the folder.
bool Taken(const Folder_Index& ix, const std::string& dos) { return ix.host_of_dos.count(dos) || ix.dos_of.count(dos); }

// The first free short name of the host name's basis. Tails of one width
// share the part of the basis they keep (LONGFI~1 and LONGFIX~... both keep
// LONGFI for one digit), so the next tail to try is kept per such family:
// a folder of many names of one basis gets each one at once.
std::string Generated(Folder_Index& ix, const std::string& host) {
  const Short_Basis b = Basis_Of(host);
  for (unsigned digits = 1, low = 1; digits <= 6; ++digits, low *= 10) {
    unsigned& n = ix.next_tail[b.name.substr(0, 7 - digits) + "." + b.ext + char('0' + digits)];
    for (n = std::max(n, low); n < low * 10; ++n) {
      std::string name = With_Tail(b, n);
      if (!Taken(ix, name)) {
        ++n;
        return name;
      }
    }
  }
  return {};   // a million names of one basis: this one gets no DOS name
}

void Note_Long(Folder_Index& ix, const std::string& host) {
  if (Is_Dos_Name(host)) return;
  Folder_Index::Long_Names& l = ix.long_of_upper[Upper_Ascii(host)];
  if (l.count++ == 0 || host < l.first) l.first = host;
}

void Forget_Long(Folder_Index& ix, const std::string& host) {
  if (Is_Dos_Name(host)) return;
  const std::string up = Upper_Ascii(host);
  const auto at = ix.long_of_upper.find(up);
  if (at == ix.long_of_upper.end()) return;
  if (--at->second.count == 0) {
    ix.long_of_upper.erase(at);
    return;
  }
  if (at->second.first != host) return;
  // Long names that differ only in case: the next in byte order takes over.
  at->second.first.clear();
  for (const auto& [name, dos] : ix.dos_of)
    if (name != host && !Is_Dos_Name(name) && Upper_Ascii(name) == up &&
        (at->second.first.empty() || name < at->second.first))
      at->second.first = name;
}

// A name the index did not hold: its own name when it is an upper-case 8.3
// name (taken from whichever name held it), its upper-case form when that
// is free, else a short name.
void Add(Folder_Index& ix, const std::string& host) {
  if (ix.dos_of.count(host)) return;
  Note_Long(ix, host);
  if (Own_Name(host)) {
    const auto held = ix.host_of_dos.find(host);
    std::string displaced;
    if (held != ix.host_of_dos.end()) {
      displaced = held->second;
      ix.host_of_dos.erase(held);
    }
    Claim(ix, host, host);
    if (!displaced.empty()) Claim(ix, displaced, Generated(ix, displaced));
    return;
  }
  if (Is_Dos_Name(host)) {
    const std::string up = Upper_Ascii(host);
    if (!Taken(ix, up)) {
      Claim(ix, host, up);
      return;
    }
  }
  Claim(ix, host, Generated(ix, host));
}

void Remove(Folder_Index& ix, const std::string& host) {
  const auto at = ix.dos_of.find(host);
  if (at == ix.dos_of.end()) return;
  const auto held = ix.host_of_dos.find(at->second);
  if (held != ix.host_of_dos.end() && held->second == host) ix.host_of_dos.erase(held);
  ix.dos_of.erase(at);
  Forget_Long(ix, host);
}

// Gives the names of a folder read now their DOS names; `before` is the
// index of the folder as it was, whose short names are kept.
void Build(Folder_Index& ix, std::vector<std::string>& names, const Folder_Index* before) {
  ix.dos_of.reserve(names.size());
  std::vector<const std::string*> rest;
  for (const std::string& n : names) {
    Note_Long(ix, n);
    if (Own_Name(n)) Claim(ix, n, n);
    else rest.push_back(&n);
  }
  // The others take their names in byte order.
  std::sort(rest.begin(), rest.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  if (before) {
    ix.next_tail = before->next_tail;
    std::erase_if(rest, [&](const std::string* n) {
      const auto was = before->dos_of.find(*n);
      if (was == before->dos_of.end() || was->second.empty() || Taken(ix, was->second)) return false;
      Claim(ix, *n, was->second);
      return true;
    });
  }
  std::erase_if(rest, [&](const std::string* n) {
    if (!Is_Dos_Name(*n)) return false;
    const std::string up = Upper_Ascii(*n);
    if (Taken(ix, up)) return false;
    Claim(ix, *n, up);
    return true;
  });
  for (const std::string* n : rest) Claim(ix, *n, Generated(ix, *n));
}

// ---- Keeping indexes ----------------------------------------------------------------------
bool Read_Names(int dir, std::vector<std::string>& names) {
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  while (const dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    names.emplace_back(n);
  }
  closedir(d);
  return true;
}

std::list<std::unique_ptr<Folder_Index>>::iterator Kept(dev_t dev, ino_t ino) {
  return std::find_if(kept.begin(), kept.end(), [&](const auto& ix) { return ix->dev == dev && ix->ino == ino; });
}

void Trim_Kept() {
  std::size_t names = 0;
  for (const auto& ix : kept) names += ix->dos_of.size();
  while (kept.size() > 1 && (kept.size() > kKeptFolders || names > kKeptNames)) {
    names -= kept.back()->dos_of.size();
    kept.pop_back();
  }
}

// The index of the folder `dir` as the folder stands: the kept one while the
// folder's times are those it knows, else the folder read (again). With
// `miss`, an index that has not yet seen its folder settle is read again.
Folder_Index* Current(int dir, bool miss) {
  struct stat st;
  if (fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto at = Kept(st.st_dev, st.st_ino);
  if (at != kept.end()) {
    Folder_Index& ix = **at;
    if (Same(ix.mtime, st.st_mtim) && Same(ix.ctime, st.st_ctim) && !(miss && Read_Again(ix))) {
      kept.splice(kept.begin(), kept, at);
      return &ix;
    }
  }
  auto ix = std::make_unique<Folder_Index>();
  ix->dev = st.st_dev;
  ix->ino = st.st_ino;
  ix->mtime = st.st_mtim;
  ix->ctime = st.st_ctim;
  ix->listed = Now();
  std::vector<std::string> names;
  if (!Read_Names(dir, names)) return nullptr;
  Build(*ix, names, at != kept.end() ? at->get() : nullptr);
  if (at != kept.end()) kept.erase(at);
  kept.push_front(std::move(ix));
  Trim_Kept();
  return kept.front().get();
}

bool Look_Up(const Folder_Index& ix, const std::string& up, std::string& host) {
  if (Own_Name(up) && ix.dos_of.count(up)) {
    host = up;
    return true;
  }
  if (const auto d = ix.host_of_dos.find(up); d != ix.host_of_dos.end()) {
    host = d->second;
    return true;
  }
  if (const auto l = ix.long_of_upper.find(up); l != ix.long_of_upper.end()) {
    host = l->second.first;
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The kept index of the folder with status `st`, while its times are those
// the index knows.
Folder_Index* Kept_Current(const struct stat& st) {
  const auto at = Kept(st.st_dev, st.st_ino);
  if (at == kept.end() || !Same((*at)->mtime, st.st_mtim) || !Same((*at)->ctime, st.st_ctim)) return nullptr;
  return at->get();
}

// ---- Names found without reading the folder -----------------------------------------------
// In a big folder not read yet, an 8.3 name without a tail can be no other
// host name than one that differs from it only in case (every short name
// has a tail): trying each spelling of it costs less than reading the
// folder, until the tries in that folder add up to what a read would cost.
constexpr off_t kBigFolderBytes = 64 * 1024;
constexpr off_t kBytesPerEntry = 32;   // about what a folder grows by per name
constexpr int kMostLetters = 10;

struct Tries {
  dev_t dev;
  ino_t ino;
  std::uint64_t count;
};
std::vector<Tries> tries_made;

// The host names that spell `name` in any case, found by trying each
// spelling; false when that is not worth it (the folder is small, the name
// has many letters or a tail, or the tries would cost more than a read).
bool Spellings(int dir, const struct stat& st, const std::string& name, std::vector<std::string>& found) {
  found.clear();
  if (st.st_size < kBigFolderBytes || !Is_Dos_Name(name) || name.find('~') != std::string::npos) return false;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z')) letters.push_back(i);
  if (letters.size() > kMostLetters) return false;
  auto at = std::find_if(tries_made.begin(), tries_made.end(),
                         [&](const Tries& t) { return t.dev == st.st_dev && t.ino == st.st_ino; });
  if (at == tries_made.end()) {
    if (tries_made.size() >= kKeptFolders) tries_made.erase(tries_made.begin());
    tries_made.push_back({st.st_dev, st.st_ino, 0});
    at = tries_made.end() - 1;
  }
  const std::uint64_t spellings = std::uint64_t(1) << letters.size();
  if (at->count + spellings > std::uint64_t(st.st_size / kBytesPerEntry)) return false;
  at->count += spellings;
  std::string spelling = Upper_Ascii(name);
  for (std::uint64_t mask = 0; mask < spellings; ++mask) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char c = name[letters[k]];
      const char upper = c >= 'a' ? char(c - 32) : c;
      spelling[letters[k]] = (mask >> k) & 1 ? char(upper + 32) : upper;
    }
    struct stat entry;
    if (fstatat(dir, spelling.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) found.push_back(spelling);
  }
  std::sort(found.begin(), found.end());
  return true;
}

// Of names that differ only in case, the one whose DOS name is their upper
// case form: that form itself, else the first in byte order (as Build gives).
const std::string& Owner(const std::vector<std::string>& spellings, const std::string& up) {
  for (const std::string& s : spellings)
    if (s == up) return s;
  return spellings.front();
}

}  // namespace

bool Index_Find(int dir, const std::string& typed, std::string& host, const struct stat* dir_status) {
  const std::string up = Upper_Ascii(typed);
  struct stat st;
  if (dir_status) st = *dir_status;
  else if (fstat(dir, &st) != 0) return false;
  if (const Folder_Index* ix = Kept_Current(st)) {
    if (Look_Up(*ix, up, host)) return true;
    if (!Read_Again(*ix)) return false;
  }
  std::vector<std::string> spellings;
  if (Spellings(dir, st, typed, spellings)) {
    if (spellings.empty()) return false;
    host = Owner(spellings, up);
    return true;
  }
  const Folder_Index* ix = Current(dir, true);
  return ix && Look_Up(*ix, up, host);
}

std::string Index_Dos_Name(int dir, const std::string& host) {
  if (Own_Name(host)) return host;
  struct stat st;
  if (fstat(dir, &st) != 0) return {};
  if (const Folder_Index* ix = Kept_Current(st)) {
    const auto at = ix->dos_of.find(host);
    if (at != ix->dos_of.end()) return at->second;
  }
  // An 8.3 name in lower or mixed case is its upper-case form when no other
  // spelling of it takes that first.
  std::vector<std::string> spellings;
  if (Spellings(dir, st, host, spellings) && !spellings.empty() && Owner(spellings, Upper_Ascii(host)) == host)
    return Upper_Ascii(host);
  Folder_Index* ix = Current(dir, true);
  if (!ix) return {};
  if (const auto again = ix->dos_of.find(host); again != ix->dos_of.end()) return again->second;
  // The name is there (the caller found it) but the index has not seen it:
  // made by another program within the same tick of the folder's times.
  // The folder is read again, keeping the short names it had.
  ix->mtime = timespec{};
  ix = Current(dir, false);
  if (!ix) return {};
  const auto fresh = ix->dos_of.find(host);
  return fresh == ix->dos_of.end() ? std::string() : fresh->second;
}

bool Index_Names(int dir, const std::function<bool(const std::string& dos)>& keep, std::vector<Index_Name>& out) {
  out.clear();
  const Folder_Index* ix = Current(dir, true);
  if (!ix) return false;
  for (const auto& [host, dos] : ix->dos_of)
    if (!dos.empty() && keep(dos)) out.push_back({host, dos});
  return true;
}

Change_Ticket Before_Change(int dir, const struct stat* dir_status) {
  Change_Ticket t;
  struct stat st;
  if (dir_status) st = *dir_status;
  else if (fstat(dir, &st) != 0) return t;
  const auto at = Kept(st.st_dev, st.st_ino);
  if (at == kept.end()) return t;
  if (!Same((*at)->mtime, st.st_mtim) || !Same((*at)->ctime, st.st_ctim)) {
    kept.erase(at);   // changed by someone else: read afresh when next asked
    return t;
  }
  t.tracked = true;
  t.dev = st.st_dev;
  t.ino = st.st_ino;
  return t;
}

namespace {

// The kept index a ticket was taken for, with the folder's times after the
// change the file layer made.
Folder_Index* After_Change(const Change_Ticket& t, int dir) {
  if (!t.tracked) return nullptr;
  const auto at = Kept(t.dev, t.ino);
  struct stat st;
  if (at == kept.end()) return nullptr;
  if (fstat(dir, &st) != 0) {
    kept.erase(at);
    return nullptr;
  }
  (*at)->mtime = st.st_mtim;
  (*at)->ctime = st.st_ctim;
  return at->get();
}

}  // namespace

void After_Added(const Change_Ticket& t, int dir, const std::string& host) {
  if (Folder_Index* ix = After_Change(t, dir)) Add(*ix, host);
}

void After_Removed(const Change_Ticket& t, int dir, const std::string& host) {
  if (Folder_Index* ix = After_Change(t, dir)) Remove(*ix, host);
}

void After_Renamed(const Change_Ticket& t, int dir, const std::string& from, const std::string& to) {
  if (Folder_Index* ix = After_Change(t, dir)) {
    Remove(*ix, from);
    Remove(*ix, to);
    Add(*ix, to);
  }
}

void Forget_Folder_Indexes() {
  kept.clear();
  Forget_Held_Folders();
}

}  // namespace host::files
