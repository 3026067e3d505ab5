/*
 * Turns a menu record into text and text back into a record, both by walking Menu_Fields and
 * Entry_Fields, so that export and import know the same keys. Import hands each line to Take_Line,
 * which fills a zeroed table and keeps its place in Parse_State. Only when the whole text has been
 * taken is the target file looked at, its passwords brought over where needed, and the file
 * replaced.
 */
#include "programs/menutext/menu_text.h"

#include <cstring>
#include <set>
#include <string>

#include "programs/menutext/text_format.h"
#include "programs/menu/menu_fields.h"
#include "programs/menu/menu_file.h"

namespace {

// The slot `i` counts from 0. A password alone makes a slot non-empty, even in an export without
// passwords: its section then comes out as a bare header, which is enough for an import to keep
// that password.
bool Empty_Slot(Menu_Table& t, int i) {
  for (const Entry_Field& f : Entry_Fields())
    if (!f.get(t, i).View().empty()) return false;
  return true;
}

void Put_Pair(std::string& out, const char* key, Field_Ref f, bool password, bool with_passwords) {
  if (password && !with_passwords) return;
  if (f.View().empty() && !password) return;
  out.append(key).append(" = ").append(Quoted(f.View())).append("\n");
}

// The table is zeroed first because a file without records is a success that leaves it untouched:
// true with `found` false means an empty menu.
bool Read_Menu(std::string_view name, std::string_view shown, Menu_Table& t, bool& found) {
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  std::string why;
  if (Read_Last_Record(name, &t, kRecordSize, found, why)) return true;
  Say(std::string(shown) + ": " + why + "\n");
  return false;
}

// Where the parse of the text stands: the section that the next pairs go to
// (-1 none yet, 0 the menu, 1 to 16 an entry) and what has been given.
struct Parse_State {
  int section = -1;
  std::set<int> sections;
  std::set<std::string> keys;        // of the current section
  bool passwords_given = false;
};

// At most two digits, so stoi cannot overflow, and no leading zero, so that each entry has one
// spelling: "entry 7" passes, "entry 07" and "entry 17" do not.
bool Section_Number(const std::string& name, int& section) {
  if (name == "menu") { section = 0; return true; }
  if (name.rfind("entry ", 0) != 0) return false;
  const std::string n = name.substr(6);
  if (n.empty() || n.size() > 2 || n[0] == '0') return false;
  for (char c : n)
    if (c < '0' || c > '9') return false;
  section = std::stoi(n);
  return section >= 1 && section <= kEntries;
}

// One line of the text into the table; false with the reason.
bool Take_Line(const std::string& raw, Parse_State& p, Menu_Table& t, std::string& why) {
  const Text_Line line = Parse_Line(raw);
  switch (line.kind) {
    case Text_Line::Blank: return true;
    case Text_Line::Bad:
      why = "expected a [section] or a key = \"value\" line";
      return false;
    case Text_Line::Section: {
      int s = 0;
      if (!Section_Number(line.name, s)) {
        why = "unknown section [" + line.name + "] (known: [menu], [entry 1] to [entry 16])";
        return false;
      }
      if (!p.sections.insert(s).second) {
        why = "section [" + line.name + "] appears twice";
        return false;
      }
      p.section = s;
      // As no section can be opened twice, the keys of the one before can be forgotten here.
      p.keys.clear();
      return true;
    }
    case Text_Line::Pair: break;
  }
  if (p.section < 0) {
    why = "key " + line.name + " before the first section";
    return false;
  }
  Field_Ref field{};
  bool password = false;
  bool known = false;
  if (p.section == 0) {
    for (const Menu_Field& f : Menu_Fields())
      if (line.name == f.key) { field = f.get(t); password = f.password; known = true; }
  } else {
    for (const Entry_Field& f : Entry_Fields())
      if (line.name == f.key) { field = f.get(t, p.section - 1); password = f.password; known = true; }
  }
  if (!known) {
    why = "unknown key " + line.name + (p.section == 0 ? " in [menu]" : " in an entry");
    return false;
  }
  if (!p.keys.insert(line.name).second) {
    why = "key " + line.name + " appears twice in this section";
    return false;
  }
  std::string bytes;
  if (!Unquote(line.value, bytes, why)) return false;
  // Measured after the escapes are undone, so \x41 counts as one byte. A value that is too long is
  // refused before Set touches the table.
  if (bytes.size() > field.max) {
    why = line.name + " is " + std::to_string(bytes.size()) + " characters long, at most " +
          std::to_string(field.max) + " fit";
    return false;
  }
  field.Set(bytes);
  // The key alone counts, even with the value "", so a text can clear the passwords.
  if (password) p.passwords_given = true;
  return true;
}

}  // namespace

int Export_Menu(std::string_view name, std::string_view shown, bool with_passwords) {
  Menu_Table t;
  bool found = false;
  if (!Read_Menu(name, shown, t, found)) return 1;
  std::string out = "# TOLVANE menu " + std::string(shown) + "\n";
  if (!with_passwords)
    out += "# Passwords are left out; importing this text keeps those of the menu file.\n";
  out += "\n[menu]\n";
  // With the passwords, the menu's two are written even when empty: a text
  // that holds any password gives all of them.
  for (const Menu_Field& f : Menu_Fields()) Put_Pair(out, f.key, f.get(t), f.password, with_passwords);
  for (int i = 0; i < kEntries; ++i) {
    if (Empty_Slot(t, i)) continue;
    out += "\n[entry " + std::to_string(i + 1) + "]\n";
    for (const Entry_Field& f : Entry_Fields())
      if (!f.get(t, i).View().empty()) Put_Pair(out, f.key, f.get(t, i), f.password, with_passwords);
  }
  Say(out);
  return 0;
}

int Import_Menu(std::string_view text_name, std::string_view text_shown, std::string_view name,
                std::string_view shown) {
  Menu_Table t;
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  Parse_State p;
  if (!Take_Text_Lines(text_name, text_shown,
                       [&](const std::string& line, std::string& why) { return Take_Line(line, p, t, why); }))
    return 1;
  // A text without any password keeps every password of the menu file; one
  // with passwords gives them all (those it leaves out are empty).
  Menu_Table old;
  bool found = false;
  bool exists = false;
  // A target that does not exist is no error: `found` stays false and there are no passwords to
  // keep.
  if (!Writable_Target(name, shown, exists)) return 1;
  if (exists && !Read_Menu(name, shown, old, found)) return 1;
  // Passwords go by slot number: entry 3 of the text gets those of the old slot 3, whatever the
  // entry now holds.
  if (found && !p.passwords_given) {
    // An entry's only for an entry the text still has.
    for (int i = 0; i < kEntries; ++i)
      if (p.sections.count(i + 1)) std::memcpy(&t.entry_password[i], &old.entry_password[i], sizeof t.entry_password[i]);
    // These two are kept whether or not the text has a [menu] section.
    std::memcpy(&t.exit_password, &old.exit_password, sizeof t.exit_password);
    std::memcpy(&t.dos_password, &old.dos_password, sizeof t.dos_password);
  }
  return Replace_Whole_File(name, shown, &t, kRecordSize, true) ? 0 : 1;
}
