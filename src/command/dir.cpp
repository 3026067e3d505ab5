// DIR: the entries of a directory that match a mask, in MS-DOS 5's layout:
// the volume line, "Directory of", one line per entry (name, extension, size
// or <DIR>, date and time), the count with its bytes and the bytes free.
// /W wide, /P a page at a time, /A[:attrs] by attribute, /O[:order] sorted,
// /S with subdirectories, /B the bare names.
#include <algorithm>
#include <cctype>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

namespace {

struct Entry {
  std::string name;   // as DOS shows it
  std::uint8_t attr;
  std::uint16_t time, date;
  std::uint32_t size;
};

struct Options {
  bool wide = false, page = false, sub = false, bare = false;
  std::string attrs = "-H-S";   // the default hides hidden and system entries
  std::string order;            // empty: directory order
  std::string listing;          // the directory being listed, for /P's "(continuing ...)"
  bool headed = false;          // a "Directory of" is shown: with /S the next comes after a blank line
};

// Totals are 64 bits wide because sizes of up to 32 bits each are summed over a whole tree.
struct Totals {
  std::uint64_t files = 0, bytes = 0;
};

// One line of the listing. Names are all it holds beside digits and
// blanks, so it is shown as names are, each byte as its glyph.
void Line(const Options& o, std::string_view text) {
  Say_Name(text);
  Say("\r\n");
  // The count lives in the shared state, so a page runs on from one directory to the next under
  // /S.
  int& shown = State().lines_shown;
  if (o.page && ++shown >= 23) {
    // The count goes back to zero before the "(continuing ...)" line, which comes through this
    // same function and is the first line of the new page. Left at 23, it would pause again
    // without end.
    shown = 0;
    Pause();
    Say("\r\n");
    Line(o, "(continuing " + o.listing + ")");
  }
}

// Every letter must hold, and a "-" turns round only the letter after it. With "-H-S" a hidden
// entry fails at H, as its bit is set where a clear one is wanted. An empty string lets everything
// through.
bool Attr_Match(const Entry& e, const std::string& wanted) {
  bool negate = false;
  for (char c : wanted) {
    if (c == '-') { negate = true; continue; }
    std::uint8_t bit = 0;
    switch (c) {
      case 'D': bit = dos::kDirectory; break;
      case 'H': bit = dos::kHidden; break;
      case 'S': bit = dos::kSystem; break;
      case 'R': bit = dos::kReadOnly; break;
      case 'A': bit = dos::kArchive; break;
      default: break;
    }
    if (bit && bool(e.attr & bit) == negate) return false;
    negate = false;
  }
  return true;
}

// The last dot divides the name, so "A.B.C" has the base "A.B" and the extension "C". A name whose
// only dot comes first is all base.
std::string Base_Of(const std::string& n) {
  const std::size_t dot = n.rfind('.');
  return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}
std::string Ext_Of(const std::string& n) {
  const std::size_t dot = n.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : n.substr(dot + 1);
}
// The date fills the upper half, so one comparison orders by day first and by time within the day.
std::uint32_t Stamp(const Entry& e) { return std::uint32_t(e.date) << 16 | e.time; }

// The letters of the order are tried from left to right, and the first that tells two entries
// apart decides. "G-S" puts directories first and the larger sizes first within each group.
// Entries equal under every letter keep their directory order, because the sort is stable.
void Sort(std::vector<Entry>& entries, const std::string& order) {
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    bool reverse = false;
    for (char c : order) {
      if (c == '-') { reverse = true; continue; }
      int cmp = 0;
      switch (c) {
        case 'N': cmp = Base_Of(a.name).compare(Base_Of(b.name)); break;
        case 'E': cmp = Ext_Of(a.name).compare(Ext_Of(b.name)); break;
        case 'S': cmp = a.size < b.size ? -1 : a.size > b.size; break;
        case 'D': cmp = Stamp(a) < Stamp(b) ? -1 : Stamp(a) > Stamp(b); break;
        // A directory counts as 0 and anything else as 1, so directories come first unless
        // reversed.
        case 'G': cmp = int(!(a.attr & dos::kDirectory)) - int(!(b.attr & dos::kDirectory)); break;
        default: break;
      }
      if (reverse) cmp = -cmp;
      reverse = false;
      if (cmp != 0) return cmp < 0;
    }
    return false;
  });
}

// DOS packs the date as seven bits of years since 1980, four of month and five of day; the time
// has the hour in its top five bits and six bits of minutes below. Date 5A21h is year 45, month 1,
// day 1, so 01-01-25. Hour 13 shows as 1 with "p", and hour 0 as 12 with "a".
std::string Date_Time(const Entry& e) {
  const int year = 1980 + (e.date >> 9), month = (e.date >> 5) & 15, day = e.date & 31;
  const int hour = e.time >> 11, minute = (e.time >> 5) & 63;
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return Two(month) + "-" + Two(day) + "-" + Two(year % 100) + "  " + Decimal(std::uint64_t(h12), 2) + ":" +
         Two(minute) + (hour < 12 ? "a" : "p");
}

std::string Long_Line(const Entry& e) {
  std::string name;
  // These two are kept from the split below, which would take the last dot of ".." for the start
  // of an extension and show a single dot.
  if (e.name == "." || e.name == "..") {
    name = e.name;
  } else if (e.name.size() <= 12 && Base_Of(e.name).size() <= 8 && Ext_Of(e.name).size() <= 3) {
    name = Base_Of(e.name);
    name.resize(8, ' ');
    name += " " + Ext_Of(e.name);
  } else {
    name = e.name;
  }
  name.resize(std::max<std::size_t>(name.size(), 12), ' ');
  const std::string size = (e.attr & dos::kDirectory) ? std::string(" <DIR>    ") : Decimal(e.size, 10);
  return name + size + " " + Date_Time(e);
}

std::string Wide_Name(const Entry& e) { return (e.attr & dos::kDirectory) ? "[" + e.name + "]" : e.name; }

std::vector<Entry> Read_Entries(const std::string& dir, const std::string& mask, const Options& o) {
  std::vector<Entry> entries;
  dos::Search s;
  // The search asks for hidden, system and directory entries too, so that Attr_Match alone decides
  // what is shown.
  const std::uint16_t all = dos::kHidden | dos::kSystem | dos::kDirectory;
  for (int e = dos::Find_First(In(dir, mask), all, s); e == dos::kOk; e = dos::Find_Next(s)) {
    Entry en{s.name, s.attribute, s.time, s.date, s.size};
    if (o.bare && (en.name == "." || en.name == "..")) continue;
    if (Attr_Match(en, o.attrs)) entries.push_back(en);
  }
  if (!o.order.empty()) Sort(entries, o.order);
  return entries;
}

void Counts(const Options& o, const Totals& t) {
  Line(o, Decimal(t.files, 9) + " file(s)" + Decimal(t.bytes, 11) + " bytes");
}

// Lists one directory: its heading, its entries and, with /S, its counts.
void List_One(const std::string& dir, const std::string& mask, Options& o, Totals& all) {
  o.listing = dir;
  const std::vector<Entry> entries = Read_Entries(dir, mask, o);
  Totals here;
  if (!entries.empty()) {
    if (!o.bare) {
      if (o.sub && o.headed) Line(o, "");
      o.headed = true;
      Line(o, " Directory of " + dir);
      Line(o, "");
    }
    std::string row;
    int column = 0;
    for (const Entry& e : entries) {
      ++here.files;
      here.bytes += e.size;
      if (o.bare) {
        Line(o, o.sub ? In(dir, e.name) : e.name);
      } else if (o.wide) {
        std::string cell = Wide_Name(e);
        if (++column < 5) cell.resize(std::max<std::size_t>(cell.size(), 16), ' ');
        row += cell;
        if (column == 5) {
          Line(o, row);
          row.clear();
          column = 0;
        }
      } else {
        Line(o, Long_Line(e));
      }
    }
    if (column > 0) Line(o, Trim(row));
    if (!o.bare && o.sub) Counts(o, here);
  }
  all.files += here.files;
  all.bytes += here.bytes;
}

std::vector<std::string> Subdirectories(const std::string& dir) {
  dos::Search s;
  std::vector<std::string> subs;
  // The search is for "*.*" whatever mask the user gave, since a directory that does not match
  // *.TXT may still hold files that do.
  for (int e = dos::Find_First(In(dir, "*.*"), dos::kDirectory | dos::kHidden | dos::kSystem, s); e == dos::kOk;
       e = dos::Find_Next(s)) {
    const std::string n = s.name;
    if ((s.attribute & dos::kDirectory) && n != "." && n != "..") subs.push_back(n);
  }
  return subs;
}

// Lists a directory and, with /S, the tree below it, depth first in
// directory order. A folder already on the way down (a link back up) is
// not entered again, and the way is kept here, not on the host stack.
void List(const std::string& top, const std::string& mask, Options& o, Totals& all) {
  struct Visit {
    std::string dir;
    std::vector<dos::File_Id> way;   // the folders from the top down to this one
  };
  // A stack of directories still to list. Each carries its own way down, so a folder reached by
  // two separate paths is listed under both, and only a loop is cut.
  std::vector<Visit> pending{{top, {}}};
  while (!pending.empty()) {
    Visit v = std::move(pending.back());
    pending.pop_back();
    dos::File_Id id;
    // A folder that cannot be identified is still listed, but it leaves no mark on the way.
    if (dos::Identify(v.dir, id) == dos::kOk) {
      if (std::find(v.way.begin(), v.way.end(), id) != v.way.end()) continue;
      v.way.push_back(id);
    }
    List_One(v.dir, mask, o, all);
    if (!o.sub) break;
    const std::vector<std::string> subs = Subdirectories(v.dir);
    // Pushed last to first, so that the first is popped next: with A and B below, A and its whole
    // tree are listed before B.
    for (auto n = subs.rbegin(); n != subs.rend(); ++n) pending.push_back({In(v.dir, *n), v.way});
  }
}

bool Parse_Switch(const std::string& sw, Options& o) {
  // The colon is optional: "/O:N" and "/ON" both leave "N".
  const std::string rest = sw.size() > 2 ? sw.substr(2 + (sw[2] == ':')) : "";
  switch (sw.size() > 1 ? sw[1] : 0) {
    case 'W': o.wide = sw.size() == 2; return sw.size() == 2;
    case 'P': o.page = sw.size() == 2; return sw.size() == 2;
    case 'S': o.sub = sw.size() == 2; return sw.size() == 2;
    case 'B': o.bare = sw.size() == 2; return sw.size() == 2;
    case 'L': return sw.size() == 2;
    case 'A':
      if (rest.find_first_not_of("DHSRA-") != std::string::npos) return false;
      // A bare /A leaves this empty, which lifts the default and shows hidden and system entries
      // as well.
      o.attrs = rest;
      return true;
    case 'O':
      if (rest.find_first_not_of("NESDG-") != std::string::npos) return false;
      o.order = rest.empty() ? "GN" : rest;
      return true;
    default: return false;
  }
}

}  // namespace

Outcome Dir(std::string_view args) {
  std::vector<std::string> words = Words(args);
  Options o;
  for (const std::string& sw : Take_Switches(words))
    if (!Parse_Switch(sw, o)) return Invalid_Switch(sw);
  if (words.size() > 1) {
    Say_Line_With("Too many parameters - ", words[1]);
    return {};
  }
  // The count outlives the command, so each DIR starts its first page afresh.
  State().lines_shown = 0;
  const std::string arg = words.empty() ? "" : words[0];
  std::string dir = ".", mask = "*.*";
  if (!arg.empty() && Is_Directory(arg)) {
    dir = arg;
  } else if (!arg.empty()) {
    dir = Directory_Part(arg);
    if (dir.empty()) dir = ".";
    mask = Name_Part(arg);
    if (mask.empty()) mask = "*.*";
    else if (mask.find('.') == std::string::npos) mask += ".*";
  }
  std::string full;
  if (!Full_Path(dir, full)) return Say_Only("Invalid drive specification");
  o.listing = full;
  // A root such as "C:\" is three characters long and is not put to this test.
  if (full.size() > 3 && !Is_Directory(full)) {
    if (!o.bare) Say("\r\n Volume in drive " + full.substr(0, 1) + " has no label\r\n");
    if (!o.bare) Line(o, " Directory of " + full + "\r\n");
    return Say_Only("File not found");
  }
  if (!o.bare) {
    Line(o, "");
    Line(o, " Volume in drive " + full.substr(0, 1) + " has no label");
  }
  Totals all;
  List(full, mask, o, all);
  if (all.files == 0) {
    // List_One prints no heading for an empty result, so a plain listing gets it here before the
    // message.
    if (!o.bare && !o.sub) {
      Line(o, " Directory of " + full);
      Line(o, "");
    }
    Line(o, "File not found");
    return {};
  }
  if (o.bare) return {};
  if (o.sub) {
    Line(o, "");
    Line(o, "     Total files listed:");
  }
  Counts(o, all);
  // Drives are numbered from 1 for A, so C gives 3. A negative answer is shown as 0 bytes, as the
  // cast would make it a huge number.
  const std::int64_t free = dos::Free_Bytes(std::uint8_t(full[0] - 'A' + 1));
  Line(o, Decimal(std::uint64_t(free < 0 ? 0 : free), 28) + " bytes free");
  return {};
}

}  // namespace cmd
