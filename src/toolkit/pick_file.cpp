// The directory picker: a saved window listing the directories and the files
// that match a mask, moved over with the arrows, PgUp, PgDn, Home, End and
// the mouse. Browsing into another directory only builds a new path for the
// searches: the current drive and directory are never changed.
#include <algorithm>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "toolkit/toolkit.h"

namespace {

// Builds a sorted list for one path, draws it a page at a time and turns each key into a new
// index, a new path or a result. Pick_File keeps its working state in locals: the path, which
// comes from Current_Path and ends in a backslash throughout, the entries Read_Entries made from
// it, and the index into them. Entering a directory renews the three together, or the index could
// point past a shorter list. Each pass of the loop redraws through Entry_Text before it waits for
// a key, so the effect of a key shows on the next pass.
struct Entry {
  std::string name;
  bool directory;
  std::uint32_t size;
  std::uint16_t date;
};

constexpr Byte kFrameFg = 15, kBg = 1, kNameFg = 7, kTitleFg = 14, kHighFg = 0, kHighBg = 7;

// The result ends in a backslash in both cases, "C:\" for the root and "C:\SUB\" below it, so
// callers can append a name or a mask directly.
std::string Current_Path() {
  std::string dir;
  dos::Get_Current_Directory(0, dir);
  std::string path(1, static_cast<char>('A' + dos::Current_Drive()));
  path += ":\\";
  if (!dir.empty()) path += dir + "\\";
  return path;
}

// "C:\SUB\" gives "C:\"; the root stays the root.
std::string Parent_Of(const std::string& path) {
  // Three characters are the drive, the colon and the root's backslash, so there is nothing above
  // to go to.
  if (path.size() <= 3) return path;
  // The search starts one character before the end to step over the closing backslash: in
  // "C:\A\B\" (7 characters) it starts at 5, finds the one at 4 and keeps "C:\A\".
  const std::size_t sep = path.rfind('\\', path.size() - 2);
  return sep == std::string::npos ? path : path.substr(0, sep + 1);
}

std::vector<Entry> Read_Entries(const std::string& path, std::string_view mask) {
  std::vector<Entry> dirs, files;
  dos::Search s{};
  // Directories are searched with "*.*" rather than the mask, so that a mask such as "*.TXT" does
  // not hide the way into them.
  for (int e = dos::Find_First(path + "*.*", dos::kDirectory, s); e == 0; e = dos::Find_Next(s)) {
    const std::string name(s.name);
    // The attribute is tested again because a DOS search for directories also returns ordinary
    // files. ".." is kept, as it is the entry that leads back up.
    if ((s.attribute & dos::kDirectory) && name != ".") dirs.push_back({name, true, 0, s.date});
  }
  const std::string pattern = mask.empty() ? std::string("*.*") : std::string(mask);
  for (int e = dos::Find_First(path + pattern, dos::kReadOnly | dos::kArchive, s); e == 0;
       e = dos::Find_Next(s)) {
    if (s.attribute & (dos::kDirectory | dos::kVolume)) continue;
    files.push_back({std::string(s.name), false, s.size, s.date});
  }
  // The two lists are sorted apart and then joined, which keeps every directory ahead of the
  // files.
  auto by_name = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::sort(dirs.begin(), dirs.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  dirs.insert(dirs.end(), files.begin(), files.end());
  return dirs;
}

std::string Two(int v) {
  std::string t = std::to_string(v);
  return t.size() < 2 ? "0" + t : t;
}

std::string Entry_Text(const Entry& e, bool details, std::size_t width) {
  std::string text = e.name + (e.directory ? "\\" : "");
  // Thirteen places hold an 8.3 name of twelve characters plus the directory's backslash, so the
  // columns after it line up.
  text.resize(13, ' ');
  if (details) {
    std::string size = e.directory ? "<DIR>" : std::to_string(e.size);
    if (size.size() < 10) size.insert(0, 10 - size.size(), ' ');
    // The packed date has the years since 1980 in the top seven bits, then four bits of month and
    // five of day: 6242 is 12, 3 and 2, shown as 03-02-92.
    const int year = 1980 + (e.date >> 9), month = (e.date >> 5) & 15, day = e.date & 31;
    text += size + "  " + Two(month) + "-" + Two(day) + "-" + Two(year % 100);
  }
  text.insert(0, " ");
  // Padding to the full cell width lets the highlight colour the whole cell, not just the letters.
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string Pick_File(std::string_view name, std::string_view mask, std::string_view status) {
  const Pick_File_Settings& set = Pick_Settings();
  const bool details = set.details;
  const int cell = details ? 38 : 15;
  int columns = std::max<int>(1, set.name_columns);
  columns = std::min(columns, std::max(1, 76 / cell));
  const int top = std::clamp<int>(set.top_row, 1, 20);
  const int rows = std::clamp<int>(set.list_rows, 1, 24 - top - 3 + 1);
  const int width = columns * cell + 2;
  int left = std::max(2, (80 - width) / 2);
  int right = left + width - 1;
  // A window that with its shadow (one column to its left) leaves no more
  // than two columns free takes the whole width: the ends of the lines under
  // it (the DOS version on row 2) would show beside it as stray characters.
  if (width + 1 >= 78) {
    left = 2;
    right = 80;
  }
  const int bottom = top + rows + 2;

  const std::string start = Current_Path();
  std::string path = start;
  std::vector<Entry> entries = Read_Entries(path, mask);
  int index = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!name.empty() && entries[i].name == name) index = static_cast<int>(i);

  const int saved_column = Cursor_Column(), saved_row = Cursor_Row();
  Open_Window(left, top, right, bottom, kFrameFg, kBg, 6);
  Hide_Cursor();
  std::string picked;
  const int page = columns * rows;

  for (bool done = false; !done;) {
    Frame_Clear(left, top, right, bottom, kFrameFg, kBg, 1);
    std::string title = " " + path + std::string(mask.empty() ? "*.*" : mask) + " ";
    if (static_cast<int>(title.size()) > width - 2) title = title.substr(title.size() - (width - 2));
    Put_Between(left, right, top, kTitleFg, kBg, title);
    const int first = entries.empty() ? 0 : (index / page) * page;
    for (int k = 0; k < page && first + k < static_cast<int>(entries.size()); ++k) {
      const bool high = first + k == index;
      Put_Text(left + 1 + (k % columns) * cell, top + 1 + k / columns, high ? kHighFg : kNameFg,
               high ? kHighBg : kBg, Entry_Text(entries[first + k], details, cell));
    }
    if (entries.empty()) Put_Text(left + 2, top + 1, kNameFg, kBg, "No files");
    std::string line = status.empty() ? std::to_string(entries.size()) + " entries" : std::string(status);
    line = line.substr(0, static_cast<std::size_t>(width - 4));
    Put_Text(left + 2, bottom - 1, kTitleFg, kBg, line);

    const int n = static_cast<int>(entries.size());
    const Byte key = Next_Key();
    int action = Key_Action(key);
    // The pointer is absolute: a move goes to the name under it, a left click
    // takes that name, and what is on no name does nothing; the right button
    // is Esc only on the screen.
    if (int column = 0, row = 0; action >= kMouseUp && action <= kMouseLeftButton && Mouse_Cell(column, row)) {
      const int k = (row - top - 1) * columns + (column - left - 1) / cell;
      const bool on_name = row > top && row <= top + rows && column > left && column <= left + columns * cell &&
                           first + k < n;
      if (action == kMouseRightButton) {
        if (!In_Screen(column, row)) continue;
      } else if (!on_name) {
        continue;
      } else {
        index = first + k;
        if (action != kMouseLeftButton) continue;
        action = kEnter;
      }
    }
    switch (action) {
      case kEsc: case kMouseRightButton: done = true; break;
      case kEnter: case kMouseLeftButton:
        if (n == 0) break;
        if (entries[index].directory) {
          path = entries[index].name == ".." ? Parent_Of(path) : path + entries[index].name + "\\";
          entries = Read_Entries(path, mask);
          index = 0;
        } else {
          picked = path == start ? entries[index].name : path + entries[index].name;
          done = true;
        }
        break;
      case kLeft: case kMouseLeft: index = std::max(0, index - 1); break;
      case kRight: case kMouseRight: index = std::min(std::max(n - 1, 0), index + 1); break;
      case kUp: case kMouseUp: if (index - columns >= 0) index -= columns; break;
      case kDown: case kMouseDown: if (index + columns < n) index += columns; break;
      case kPgUp: index = std::max(0, index - page); break;
      case kPgDn: index = std::min(std::max(n - 1, 0), index + page); break;
      case kHome: index = 0; break;
      case kEnd: index = std::max(n - 1, 0); break;
      default: break;
    }
  }
  Close_Window();
  Place_Cursor(saved_column, saved_row);
  return picked;
}
