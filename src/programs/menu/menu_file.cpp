#include "programs/menu/menu_file.h"

#include <cstring>
#include <string>

#include "machine/dos.h"
#include "machine/runtime.h"
#include "programs/menu/loop_state.h"
#include "programs/menu/menu_fields.h"
#include "toolkit/toolkit.h"

namespace {
rt::Module_State<Menu_Table> S;

// The record as the menu file held it when this program last read or wrote
// it, and that file's name (empty before the first load): what a save tells
// its own changes by, when another instance has changed the file meanwhile.
struct As_Read {
  Menu_Table table;
  Str<13> file;
};
rt::Module_State<As_Read> Read;

// Reset opens with the access byte of File_Mode: loading only reads, so a
// read-only menu file can still be shown.
constexpr std::uint8_t kReadAccess = 0, kWriteAccess = 1, kReadWriteAccess = 2;
// The folder held for the length of a save, and given back however it ends.
struct Folder_Hold {
  int token = -1;
  explicit Folder_Hold(std::string_view name) { dos::Hold_Folder(name, 5000, token); }
  ~Folder_Hold() { dos::Release_Folder(token); }
  Folder_Hold(const Folder_Hold&) = delete;
  Folder_Hold& operator=(const Folder_Hold&) = delete;
};
}  // namespace

Menu_Table& Table() { return *S; }

void Clear_Table() { std::memset(static_cast<void*>(&*S), 0, sizeof(Menu_Table)); }

void Load_Menu(std::string_view name) {
  Str<13> file_name = name.empty() ? std::string_view("KERLOM.DAT") : name;
  rt::File f;
  rt::Assign(f, file_name.View());
  rt::Set_File_Mode(kReadAccess);
  // Byte-sized records, so that a file whose length is no multiple of the
  // record size shows as a short read (I/O error 100) at its last record.
  rt::Reset(f, 1);
  rt::Set_File_Mode(kReadWriteAccess);
  // DOS keeps sizes up to 4 GiB; a larger file is refused with one line.
  rt::Set_IO_Checking(false);
  const std::uint32_t size = rt::File_Size(f);
  const int size_error = rt::IO_Result();
  rt::Set_IO_Checking(true);
  if (size_error == dos::kSeekError) {
    rt::Close(f);
    rt::Halt_With_Report(size_error, std::string(file_name.View()) + " is larger than the 4 GiB that DOS can read.");
  }
  if (size_error) rt::Runtime_Error(size_error);
  // Only the last record counts, so reading starts there; each record goes
  // through a buffer first, so a failed read leaves the table as it was.
  Menu_Table record;
  if (size >= kRecordSize) rt::Seek(f, (size / kRecordSize - 1) * std::int64_t(kRecordSize));
  while (!rt::Eof(f)) {
    rt::Block_Read(f, &record, kRecordSize);
    *S = record;
  }
  rt::Close(f);
  Read->table = *S;
  Read->file = file_name;
}

namespace {

bool Same_Name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The last whole record of the file as it is now; false when there is none
// to be read (no file, a short one, a read that fails).
bool Read_Current(std::string_view name, Menu_Table& out) {
  std::uint16_t h;
  if (dos::Open(name, kReadAccess, h) != 0) return false;
  std::uint32_t size = 0, at = 0;
  std::uint16_t done = 0;
  bool ok = dos::Seek(h, 2, 0, size) == 0 && size >= std::uint32_t(kRecordSize) &&
            dos::Seek(h, 0, std::int32_t((size / kRecordSize - 1) * kRecordSize), at) == 0 &&
            dos::Read(h, &out, kRecordSize, done) == 0 && done == kRecordSize;
  dos::Close(h);
  return ok;
}

bool Entry_Changed(Menu_Table& now, Menu_Table& before, int i) {
  for (const Entry_Field& f : Entry_Fields())
    if (!f.get(now, i).Same_Bytes(f.get(before, i))) return true;
  return false;
}

bool Part_Changed(Menu_Table& now, Menu_Table& before, int part) {
  for (const Menu_Field& f : Menu_Fields())
    if (f.part == part && !f.get(now).Same_Bytes(f.get(before))) return true;
  return false;
}

// Puts into `current` (the file as another instance left it) every part of
// the menu this program changed since it read the file (an entry whole, the
// titles, a password with its flag), and takes the result as the table: the
// other instance's changes stay, and so do ours.
void Merge_Own_Changes(Menu_Table& current) {
  Menu_Table& now = *S;
  Menu_Table& before = Read->table;
  for (int i = 0; i < kEntries; ++i)
    if (Entry_Changed(now, before, i))
      for (const Entry_Field& f : Entry_Fields()) f.get(current, i).Copy_From(f.get(now, i));
  for (int part = 0; part < kMenuParts; ++part)
    if (Part_Changed(now, before, part))
      for (const Menu_Field& f : Menu_Fields())
        if (f.part == part) f.get(current).Copy_From(f.get(now));
  now = current;
}

}  // namespace

void Save_Menu() {
  const std::string_view name = Loop().menu_file.View();
  // A read-only file or a directory of that name is not replaced: opening
  // it for writing fails (access denied) through the run time's I/O check,
  // just as truncating it would.
  std::uint16_t attributes = 0;
  if (dos::Get_Attributes(name, attributes) == 0 && (attributes & (dos::kReadOnly | dos::kDirectory))) {
    rt::File f;
    rt::Assign(f, name);
    rt::Set_File_Mode(kWriteAccess);
    rt::Reset(f, 1);
    rt::Set_File_Mode(kReadWriteAccess);
    if (f.open) rt::Close(f);
  }
  // Another instance may have saved the file since this one read it: its
  // changes are kept, and only this one's own go over them. The folder is
  // held from the look until the new file is in place, so that no other
  // save comes between them; one that cannot be had in a few seconds (a
  // folder that cannot be held, another program stuck) does not stop this one.
  const Folder_Hold hold(name);
  Menu_Table current;
  if (Same_Name(Read->file.View(), name) && Read_Current(name, current) &&
      std::memcmp(&current, &Read->table, kRecordSize) != 0)
    Merge_Own_Changes(current);
  // The new record is written beside the old file and put in its place in
  // one step: a full disk or a failed write leaves the old menu whole. The
  // file holds passwords, so only its owner may read it.
  rt::Replace_File(name, &*S, kRecordSize, true);
  // Only a save that took its place is what the file now holds; after a
  // failed one, the changes stay this program's own for the next save.
  if (Read_Current(name, current) && std::memcmp(&current, &*S, kRecordSize) == 0) {
    Read->table = *S;
    Read->file = name;
  }
}

void Create_Empty(std::string_view name) {
  rt::File f;
  rt::Assign(f, name);
  rt::Rewrite(f, kRecordSize);
  // A menu file comes to hold passwords: only its owner may read it.
  if (f.open) dos::Set_Owner_Only(f.handle);
  rt::Close(f);
}

namespace {

// The temporary file of a save: the file's name part, ".$" and two hex
// digits; or, as older saves named it, the file's name (a menu file or
// CHOICES.BAT), a dot and four hex digits or nothing, ".$$$".
bool Is_Save_Temporary(std::string_view found, std::string_view) {
  std::string name(found);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const std::size_t last = name.rfind('.');
  if (name.size() == last + 4 && name[last + 1] == '$' && name.compare(last, 4, ".$$$") != 0)
    return name.find_first_not_of(kHex, last + 2) == std::string::npos;
  constexpr std::string_view kTail = ".$$$";
  if (name.size() <= kTail.size() || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  name.resize(name.size() - kTail.size());
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.size() - dot == 5 &&
      name.find_first_not_of(kHex, dot + 1) == std::string::npos)
    name.resize(dot);
  const auto ends = [&](std::string_view s) {
    return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  return ends(".DAT") || name == "CHOICES.BAT";
}

}  // namespace

void Remove_Stale_Saves() { rt::Remove_Stale_Files("*.$??", Is_Save_Temporary); }

void Ensure_Menu_File(std::string_view name) {
  if (!File_Exists(name)) Create_Empty(name);
}

void Program_Path(int k, Launch_Strings& out) {
  const Menu_Table& t = *S;
  const int i = k - 1;
  std::string p = t.drive[i] + std::string_view(":\\");
  if (!(t.path[i] == "\\")) p.append(t.path[i].View()).append("\\");
  p.append(t.command1[i].View());
  out.program_path = p;
  out.command2 = t.command2[i];
  out.command3 = t.command3[i];
  out.parameters = t.parameters[i];
}

bool Is_Sub_Menu(std::string_view program_path) {
  // Split as DOS splits a file name: the directory ends at the last "\" or
  // ":", the extension starts at the last dot after it, and the name part
  // holds at most eight characters.
  std::string_view rest = program_path;
  std::size_t cut = rest.find_last_of("\\:");
  if (cut != std::string_view::npos) rest.remove_prefix(cut + 1);
  std::size_t dot = rest.rfind('.');
  std::string_view name = rest.substr(0, dot);
  if (name.size() > 8) name = name.substr(0, 8);
  return name == "TOLVANE";
}

std::string Sub_Menu_File_Name(int k) {
  // Parameters keep the case typed; a file name is DOS's, in upper case, so
  // "tools" and "TOOLS" name one sub-menu.
  std::string name = S->parameters[k - 1] + std::string_view(".DAT");
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name.substr(0, 13);
}
