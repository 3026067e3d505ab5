// Entry maintenance (F2): the form on one entry, the check of its program,
// the error window, the switch into a sub-menu and the saved menu files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs/colours/colours.h"
#include "support/headless.h"
#include "programs/shell/entry_maintenance.h"
#include "programs/shell/main_loop.h"
#include "programs/menu/menu_file.h"
#include "support/machine_fixture.h"
#include "toolkit/toolkit.h"

namespace {

// Field k (1 to 16) of a per-entry string field at `offset`, `slot` bytes wide.
std::string Field(const std::string& record, int offset, int slot, int k) {
  // Each slot starts with a length byte, and the text follows it. Field(saved, 656, 41, 2) finds
  // its length at 656 + 41 = 697 and its text from 698. The record must reach that far, since
  // record[at] is not checked.
  const std::size_t at = static_cast<std::size_t>(offset + (k - 1) * slot);
  return record.substr(at + 1, static_cast<unsigned char>(record[at]));
}
// The slot of 41 is a length byte and up to 40 characters.
std::string Name(const std::string& r, int k) { return Field(r, 0, 41, k); }

// Stands in for a program start in the tests that call Maintain_Entry directly. The help colours
// are set before Apply_Colours; white on red gives 4 * 16 + 15 = 0x4F and yellow on red 0x4E,
// which the error window test expects.
void Set_Up() {
  Reset_Colours();
  Scheme().help_window_fg = 15;
  Scheme().help_window_bg = 4;
  Scheme().help_text_fg = 14;
  Scheme().help_text_bg = 4;
  Apply_Colours();
  Clear_Table();
  Loop().menu_file = "KERLOM.DAT";
  Loop().directory_mask = "*.*";
  Loop().abandoned = false;
}

// k counts from 1 as the menu does, the arrays from 0. Fields not set here, such as the password,
// keep what Clear_Table left, so call Set_Up first.
void Set_Entry(int k, const char* name, const char* drive, const char* path, const char* command1,
               const char* parameters = "") {
  Menu_Table& t = Table();
  t.menu_name[k - 1] = name;
  t.mode[k - 1] = "R";
  t.drive[k - 1] = drive;
  t.path[k - 1] = path;
  t.command1[k - 1] = command1;
  t.parameters[k - 1] = parameters;
}

// The table's memory image. It can be compared with a saved file because the record on disk has
// the same layout.
std::string Table_Bytes() {
  return std::string(reinterpret_cast<const char*>(&Table()), sizeof(Menu_Table));
}

// A whole run: F2 on the empty second slot, the fields filled in, F10; the
// next pass shows the new entry under its letter.
TEST(EntryMaintenance, AddingAnEntryShowsItOnTheRedrawnMenu) {
  Test_Machine m;
  std::filesystem::create_directory(m.Path("ED"));
  m.Write_File("ED/ED.EXE", "program");
  // In an all-zero record every length byte is 0, so all the entries read as empty.
  m.Write_File("KERLOM.DAT", std::string(kRecordSize, '\0'));
  Push_Codes({kRight, kF2});  // two entries to a row: Right goes to entry 2
  m.Keys("My Editor");
  Push_Codes({kDown});
  m.Keys("r");
  Push_Codes({kDown});
  m.Keys("c");
  Push_Codes({kDown});
  m.Keys("ed");
  Push_Codes({kDown});
  m.Keys("ed.exe");
  Push_Codes({kF10});
  // After F10 the program goes on to the next pass and finds no key waiting. The exception ends
  // the run there, with the redrawn menu still on the screen.
  EXPECT_THROW(m.Run(Tolvane_Main), headless::Out_Of_Keys);
  const std::string saved = m.Read_File("KERLOM.DAT");
  ASSERT_EQ(saved.size(), 3032u);
  EXPECT_EQ(Name(saved, 2), "My Editor");
  // Typed as "ed": the path, drive, command and mode are stored in capitals, while the name keeps
  // its case.
  EXPECT_EQ(Field(saved, 656, 41, 2), "ED");
  EXPECT_EQ(Field(saved, 1312, 2, 2), "C");
  EXPECT_EQ(Field(saved, 1344, 14, 2), "ED.EXE");
  EXPECT_EQ(Field(saved, 2704, 2, 2), "R");
  bool shown = false;
  for (int row = 1; row <= 25; ++row) shown = shown || m.Row(row).find("B My Editor") != std::string::npos;
  EXPECT_TRUE(shown) << "the new entry under its letter";
}

TEST(EntryMaintenance, EscOnAnUnchangedEntrySavesItAsItWas) {
  Test_Machine m;
  m.Write_File("WP.EXE", "program");
  m.Run_Body([&] {
    Set_Up();
    Set_Entry(3, "Words", "C", "\\", "WP.EXE");
    // Index 3 belongs to entry 4, so the comparison also covers a field outside the entry being
    // edited.
    Table().reserved[3] = "z";
    const std::string before = Table_Bytes();
    // A shade pattern makes any cell that the form fails to restore show up in the comparison
    // below.
    Fill_Area(1, 1, 80, 24, 7, 1, 176);
    std::string screen;
    for (int row = 1; row <= 24; ++row) screen += m.Row(row);
    // The x does change the first field; Esc must drop it and still write the file, as the table
    // was before.
    Push_Codes({'x', kDown, kEsc});
    Maintain_Entry(3);
    EXPECT_EQ(m.Read_File("KERLOM.DAT"), before);
    EXPECT_EQ(Loop().choice, 0);
    EXPECT_FALSE(Loop().abandoned);
    EXPECT_EQ(Windows_Open(), 0);
    std::string after;
    for (int row = 1; row <= 24; ++row) after += m.Row(row);
    EXPECT_EQ(after, screen) << "the window under the form is closed";
  });
}

TEST(EntryMaintenance, DeletingNeedsNoValidPath) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    Set_Entry(4, "Gone", "Q", "NOWHERE", "GONE.EXE", "-x");
    Table().reserved[3] = "r";
    Table().password_flag[3] = "Y";
    Table().entry_password[3] = "pw";
    // F2 inside the form asks to delete and y confirms. No key is queued for an error window, so
    // the missing program must not bring one up.
    Push_Codes({kF2, 'y'});
    Maintain_Entry(4);
    const std::string saved = m.Read_File("KERLOM.DAT");
    ASSERT_EQ(saved.size(), 3032u);
    const int fields[][2] = {{0, 41}, {656, 41}, {1312, 2}, {1344, 14}, {1568, 14}, {1792, 14},
                             {2016, 41}, {2704, 2}, {2736, 2}, {2768, 9}};
    for (const auto& f : fields) EXPECT_EQ(Field(saved, f[0], f[1], 4), "") << "offset " << f[0];
    EXPECT_EQ(Field(saved, 2672, 2, 4), "r") << "the reserved field stays";
    // Field would see only a zero length byte. Comparing the whole slot, bytes 2795 to 2803, also
    // catches a leftover "pw" behind it.
    EXPECT_EQ(saved.substr(2768 + 3 * 9, 9), std::string(9, '\0')) << "no characters of the password stay";
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
}

// An entry whose program is missing: the error window, then the form again
// on the same entry, whose Esc puts back what the run before left.
TEST(EntryMaintenance, MissingProgramShowsTheErrorWindowAndEditsAgain) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    Set_Entry(6, "Old", "C", "BAD", "X.EXE");
    // Alt-D empties the field first, so that "New" replaces "Old" instead of mixing with it.
    Push_Codes({kAltD});
    m.Keys("New");
    Push_Codes({kF10});
    // Running out of keys at the error window leaves it on the screen for the checks below.
    EXPECT_THROW(Maintain_Entry(6), headless::Out_Of_Keys);
    EXPECT_EQ(headless::Char_At(36, 3), 218);
    EXPECT_EQ(headless::Char_At(78, 11), 217);
    EXPECT_EQ(headless::Attribute_At(36, 3), 0x4F);
    struct Text {
      int row;
      const char* text;
      std::uint8_t attr;
    };
    const Text texts[] = {{5, "You have entered an invalid", 0x4E}, {6, "filename, path or drive", 0x4E},
                          {7, "Please correct it", 0x4E}, {10, "Press any key to continue", 0x70},
                          {3, " ERROR ", 0x0E}};
    for (const Text& t : texts) {
      SCOPED_TRACE(t.text);
      const std::string s = t.text;
      // Both divisions give 57. "Please correct it" has 17 characters and so starts at 57 - 8 =
      // 49, and " ERROR " at 57 - 3 = 54.
      const int middle = t.row == 3 ? (36 + 78) / 2 : (37 + 78) / 2;
      const int column = middle - static_cast<int>(s.size()) / 2;
      EXPECT_EQ(m.Row(t.row).substr(static_cast<std::size_t>(column - 1), s.size()), s);
      EXPECT_EQ(headless::Attribute_At(column, t.row), t.attr);
    }
  });
  m.Run_Body([&] {
    Set_Up();
    Set_Entry(6, "Old", "C", "BAD", "X.EXE");
    Push_Codes({kAltD});
    m.Keys("New");
    // The space closes the error window. Esc then drops "Newer" but returns to "New", not "Old",
    // because the first F10 had already stored it.
    Push_Codes({kF10, ' ', kAltD});
    m.Keys("Newer");
    Push_Codes({kEsc});
    Maintain_Entry(6);
    EXPECT_EQ(Name(m.Read_File("KERLOM.DAT"), 6), "New");
    EXPECT_EQ(Windows_Open(), 0);
    EXPECT_EQ(headless::Keys_Left(), 0u);
  });
}

// Entry 5 made a sub-menu entry with parameters typed as "tools": KERLOM.DAT
// is saved with them as typed and TOOLS.DAT becomes the current, empty menu; with a wrong path
// the error window comes first and the form then edits entry 5 of TOOLS.
TEST(EntryMaintenance, SubMenuEntrySwitchesIntoItsMenu) {
  struct Case {
    const char* what;
    const char* path;
    bool valid;
  };
  const Case cases[] = {{"right path", "\\", true}, {"wrong path", "MENU", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Write_File("TOLVANE.EXE", "program");
    m.Run_Body([&] {
      Set_Up();
      Set_Entry(5, "Tools", "C", "", "");
      // Three steps down lead from the name past mode and drive to the path; the three after the
      // program name pass the other two command fields to reach the parameters.
      Push_Codes({kDown, kDown, kDown});
      m.Keys(c.path);
      Push_Codes({kDown});
      m.Keys("tolvane.exe");
      Push_Codes({kDown, kDown, kDown});
      m.Keys("tools");
      Push_Codes({kF10});
      // Only a wrong path brings the error window: the space closes it, x is typed into entry 5 of
      // the sub-menu, and Esc takes it back.
      if (!c.valid) Push_Codes({' ', 'x', kEsc});
      Maintain_Entry(5);
      const std::string kerlom = m.Read_File("KERLOM.DAT");
      EXPECT_EQ(Name(kerlom, 5), "Tools");
      EXPECT_EQ(Field(kerlom, 1344, 14, 5), "TOLVANE.EXE");
      EXPECT_EQ(Field(kerlom, 2016, 41, 5), "tools");
      EXPECT_EQ(m.Read_File("TOOLS.DAT"), std::string(kRecordSize, '\0'))
          << "the sub-menu saved empty; Esc on its entry 5 put back the empty entry";
      EXPECT_EQ(Loop().menu_file.Text(), "TOOLS.DAT");
      EXPECT_EQ(Loop().choice, 0);
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

TEST(EntryMaintenance, AfterTheErrorTheFormShowsTheSubMenusEntry) {
  Test_Machine m;
  m.Run_Body([&] {
    Set_Up();
    Set_Entry(5, "Tools", "C", "MENU", "TOLVANE.EXE", "TOOLS");
    Push_Codes({kF10, ' '});
    EXPECT_THROW(Maintain_Entry(5), headless::Out_Of_Keys);
    // Character 250 (0xFA) fills the unused places of a field. If the form still showed KERLOM's
    // entry 5, "Tools" would stand here.
    EXPECT_EQ(m.Row(8).substr(20, 24), std::string(24, '\xFA')) << "entry 5 of TOOLS is empty";
    EXPECT_EQ(m.Row(20).substr(20, 40), std::string(40, '\xFA'));
    EXPECT_TRUE(m.Exists("TOOLS.DAT"));
  });
}

}  // namespace
