/*
 * Drives the form code with pushed keys and checks the stored text, the beeps, the screen and the
 * heap. Apart from the misuse cases, a test fills a Form, queues its keys and then calls Run,
 * which reads the queue until a key, a link or the hook ends the form. The bodies run as programs
 * inside a Test_Machine, so an unexpected error exit fails the test instead of passing unnoticed.
 * Hook hands the form's keys to hook_body, which lets a test look or step in halfway through a
 * run.
 */
#include "toolkit/forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/runtime.h"
#include "screen.h"
#include "support/machine_fixture.h"
#include "support/machine_probes.h"

namespace {

// Push_Codes takes 128 off and shifts the rest up: 243 becomes scan code 115, key word 0x7300, and
// 244 becomes 0x7400.
constexpr int kCtrlLeft = 243, kCtrlRight = 244;

// This outlives a single test, and some hooks capture locals of their body by reference. Every
// test here therefore sets or clears it before the form runs.
std::function<void(Byte&, Byte&, Byte&)> hook_body;
void Hook(Byte& key, Byte& field, Byte& action) {
  if (hook_body) hook_body(key, field, action);
}

// Three fields on rows 5, 7 and 9 from column 10, Up and Down in a ring,
// Left and Right to the field itself, each with its message centred on row 21.
struct Form {
  Str<40> var[3];
  // The length of a format is the number of positions on the screen, 10, 10 and 5. A '*' keeps a
  // character as typed and a '!' stores it in upper case.
  std::string format[3] = {std::string(10, '*'), std::string(10, '!'), std::string(5, '*')};
  int up[3] = {3, 1, 2};
  int down[3] = {2, 3, 1};
  bool esc_ends = true;

  void Run(int first = 1) {
    // The order of these calls matters: a table must be created before it is activated, the fields
    // before one is added, and a field before its message. MisuseErrors shows the error that ends
    // the program for each step taken too early.
    Create_Tables(1);
    Activate_Table(1);
    Esc_Ends_Input(esc_ends);
    Create_Fields(3);
    for (int n = 1; n <= 3; ++n) {
      // The third and fourth links are Left and Right; with n in both they lead back to the field
      // itself. The row is 3 + 2 * n, which gives 5, 7 and 9.
      Add_Field(n, up[n - 1], down[n - 1], n, n, 10, 3 + 2 * n);
      Text_Field(n, var[n - 1], format[n - 1]);
      Add_Message(n, 0, 21, "Message " + std::to_string(n));
    }
    Set_Field_Hook(Hook);
    Edit_Fields(first);
    // While fields exist, another Create_Fields ends the program with Error 11, so the form is
    // taken down here to let Run be called again.
    Dispose_fields();
    Free_Tables();
  }
};

// The list of beeps grows as the machine runs, so tests take the count before a form and compare
// the difference.
std::size_t Beeps() { return headless::Beeps().size(); }

TEST(Forms, EditingKeys) {
  struct Case {
    const char* what;
    const char* start;
    int field;                 // 1: "*" x 10, 2: "!" x 10, 3: "*" x 5
    std::vector<int> keys;     // F10 is added
    const char* stored;
    int beeps;
  };
  const Case cases[] = {
      {"typing appends after the text", "ab", 1, {'c', 'D'}, "abcD", 0},
      {"! stores upper case", "", 2, {'a', 'c', 'c', 'o', '\\', 't'}, "ACCO\\T", 0},
      {"insert at Home", "abc", 1, {kHome, 'Z'}, "Zabc", 0},
      {"full field refuses in insert mode", "abcde", 3, {kHome, 'Z'}, "abcde", 1},
      {"Ins gives overwrite", "abcde", 3, {kHome, kIns, 'Z', 'Y'}, "ZYcde", 0},
      {"overwrite at the end appends", "ab", 1, {kIns, 'c'}, "abc", 0},
      {"Backspace at the end", "abc", 1, {kBackspace}, "ab", 0},
      {"Backspace at the first position", "abc", 1, {kHome, kBackspace}, "abc", 0},
      {"Del at the cursor", "abc", 1, {kHome, kDel}, "bc", 0},
      {"End after the text", "abc", 1, {kHome, kEnd, 'd'}, "abcd", 0},
      {"End on the last position of a full field", "abcde", 3, {kHome, kEnd, kIns, 'Z'}, "abcdZ", 0},
      {"Alt-D clears the field", "abc", 1, {kAltD, 'x'}, "x", 0},
      {"Enter, F1 and PgDn beep", "abc", 1, {kEnter, kF1, kPgDn}, "abc", 3},
      {"control and high characters beep", "abc", 1, {7, 250}, "abc", 2},
      {"Left and Right keep the field and the cursor", "ab", 1,
       {kLeft, kRight, kCtrlLeft, kCtrlRight, kMouseLeft, kMouseRight, 'c'}, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case boots its own machine, so keys, beeps or screen contents left by a failed case
    // cannot reach the next one.
    Test_Machine m;
    m.Run_Body([&] {
      hook_body = nullptr;
      Form f;
      f.var[c.field - 1] = c.start;
      std::vector<int> keys = c.keys;
      // F10 ends the form and stores the current field; without it the variable would not show
      // what was typed.
      keys.push_back(kF10);
      for (int k : keys) Push_Codes({k});
      const std::size_t before = Beeps();
      // The form starts in the field of the case, so no key is spent on getting there and the
      // cursor begins after the starting text.
      f.Run(c.field);
      EXPECT_EQ(f.var[c.field - 1].Text(), c.stored);
      EXPECT_EQ(Beeps() - before, static_cast<std::size_t>(c.beeps));
      if (c.beeps > 0) {
        EXPECT_EQ(headless::Beeps().back(), (std::pair<std::uint16_t, std::uint16_t>(750, 150)));
      }
      // An empty queue shows that the form ran on to the final F10. Keys left over would mean that
      // it ended early.
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

TEST(Forms, LinksAndWhatIsStored) {
  struct Case {
    const char* what;
    int up1;                   // up link of field 1
    std::vector<int> keys;
    const char* stored[3];
  };
  // In the round trip 'a' goes to field 1, 'b' to field 2 as "B" and 'c' to field 3; Down then
  // wraps to field 1, where 'd' is put after the text for "ad". In the last case Key_Word(0x0081)
  // goes in as a key word, while a plain 129 would be pushed as a mouse event.
  const Case cases[] = {
      {"Up from the first field to the last of the ring", 3, {kUp, 'x', kF10}, {"", "", "x"}},
      {"Up linked to the field itself stays", 1, {kUp, 'x', kF10}, {"x", "", ""}},
      {"Down and mouse down go round", 3, {'a', kDown, 'b', kMouseDown, 'c', kDown, 'd', kF10},
       {"ad", "B", "c"}},
      {"a field keeps its cursor while not current", 3, {kHome, kDown, kUp, 'x', kF10}, {"x", "", ""}},
      {"Esc leaves fields already left stored, not the current one", 3,
       {'a', kDown, 'b', kDown, 'c', kEsc}, {"a", "B", ""}},
      {"right mouse button is Esc", 3, {'a', kDown, 'b', kMouseRightButton}, {"a", "", ""}},
      {"left mouse button moves right, here to the field itself, which stores it", 3,
       {'a', kMouseLeftButton, 'b', kEsc}, {"a", "", ""}},
      {"a link of 0 ends the form, storing the field", 0, {'a', kUp}, {"a", "", ""}},
      {"typed characters and keys that share the mouse's codes are no mouse actions", 3,
       {'M', Key_Word(0x0081), Key_Word(0x0085), Key_Word(0x0084), Key_Word(0x8400), Key_Word(0x8000), 'l', kF10},
       {"Ml", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      hook_body = nullptr;
      Form f;
      // Only the Up link of field 1 varies: 3 closes the ring, 1 points to the field itself and 0
      // leads out of the form.
      f.up[0] = c.up1;
      for (int k : c.keys) Push_Codes({k});
      f.Run();
      for (int n = 0; n < 3; ++n) EXPECT_EQ(f.var[n].Text(), c.stored[n]) << "field " << n + 1;
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

TEST(Forms, LinksAboveTheFieldCountAreNotStored) {
  Test_Machine m;
  m.Run_Body([&] {
    hook_body = nullptr;
    Form f;
    // A bad link is dropped without an error, whereas a hook that names a field out of range ends
    // the program with Error 5.
    f.down[0] = 4;             // refused: Down stays in field 1
    Push_Codes({kDown, 'x', kF10});
    f.Run();
    EXPECT_EQ(f.var[0].Text(), "x");
  });
}

TEST(Forms, EscWhenItDoesNotEndInputBeeps) {
  Test_Machine m;
  m.Run_Body([&] {
    hook_body = nullptr;
    Form f;
    f.esc_ends = false;
    Push_Codes({'a', kEsc, kF10});
    const std::size_t before = Beeps();
    f.Run();
    // The 'a' typed before Esc is still stored by F10, so the refused Esc neither ended the form
    // nor undid the edit.
    EXPECT_EQ(f.var[0].Text(), "a");
    EXPECT_EQ(Beeps() - before, 1u);
  });
}

// A text longer than the field's positions is shown cut but kept whole when
// the field is only passed through, so nothing of a stored value is lost.
TEST(Forms, LongTextPassedThroughIsKept) {
  Test_Machine m;
  m.Run_Body([&] {
    hook_body = nullptr;
    Form f;
    f.var[2] = "a text of thirty characters ..";
    // From field 1, Up wraps to field 3, Down returns to field 1 and Down goes on to field 2,
    // where F10 ends the form. Field 3, with 5 positions for 30 characters, is thus entered and
    // left without an edit.
    Push_Codes({kUp, kDown, kDown, kF10});
    f.Run();
    EXPECT_EQ(f.var[2].Text(), "a text of thirty characters ..");
  });
}

// The fields in their colours with pad characters, the current field's
// message on row 21, and the screen under the message back when it goes.
TEST(Forms, ScreenWhileRunningAndAfter) {
  Test_Machine m;
  m.Run_Body([&] {
    Fill_Pattern();
    const Snapshot before = Take_Snapshot();
    Form f;
    f.var[0] = "ab";
    f.var[1] = "XY";
    Snapshot in_field_2{};
    // The 'q' serves as a signal to take the picture from inside the run, as the message is gone
    // once the form has ended. Setting the key to 0 keeps 'q' out of the field's text.
    hook_body = [&](Byte& key, Byte& field, Byte& action) {
      if (key != 'q') return;
      EXPECT_EQ(field, 2);
      EXPECT_EQ(action, 0);
      in_field_2 = Take_Snapshot();
      key = 0;
    };
    Push_Codes({kDown, 'q', kF10});
    f.Run();

    const auto cell = [&](int column, int row) {
      return in_field_2.cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
    };
    // Field 1, left: its text and pads in 1 on 7.
    EXPECT_EQ(cell(10, 5), 'a' | 0x71 << 8);
    // The field covers columns 10 to 19. "ab" takes 10 and 11, so pads run from 12 to 19, and
    // column 20 must still show the background.
    EXPECT_EQ(cell(12, 5), 250 | 0x71 << 8);
    EXPECT_EQ(cell(19, 5), 250 | 0x71 << 8);
    EXPECT_EQ(cell(20, 5), before.cells[4 * 80 + 19]);
    // Field 2, current: 15 on 1, the cursor after its text.
    EXPECT_EQ(cell(10, 7), 'X' | 0x1F << 8);
    EXPECT_EQ(cell(12, 7), 250 | 0x1F << 8);
    EXPECT_EQ(in_field_2.column, 12);
    EXPECT_EQ(in_field_2.row, 7);
    // Its message, centred on row 21 in 14 on 4; field 1's is gone.
    const int at = (80 - 9) / 2;
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(cell(at + i, 21), static_cast<Byte>("Message 2"[i]) | 0x4E << 8);
    // The message of 9 characters starts at (80 - 9) / 2 = 35, so this is column 34, just left of
    // it. The index takes 2 from at: one for the column to the left and one because cells count
    // from 0.
    EXPECT_EQ(cell(at - 1, 21), before.cells[20 * 80 + at - 2]);

    // After the form: everything but the fields is as it was, cursor included.
    const Snapshot after = Take_Snapshot();
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        // The fields stay on the screen after the form, so their ten columns on these three rows
        // are left out of the comparison. Field 3 uses only five of its ten.
        if ((r == 5 || r == 7 || r == 9) && c >= 10 && c < 20) continue;
        // ASSERT leaves the body at the first cell that differs, where EXPECT could report up to
        // 2000 of them.
        ASSERT_EQ(after.cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)],
                  before.cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)])
            << c << "," << r;
      }
    EXPECT_EQ(after.column, before.column);
    EXPECT_EQ(after.row, before.row);
  });
}

// The hook sees every key first; what it leaves is what the form acts on.
TEST(Forms, HookSteersTheForm) {
  struct Case {
    const char* what;
    std::function<void(Byte&, Byte&, Byte&)> hook;
    std::vector<int> keys;
    const char* stored[3];
    int beeps;
  };
  // The hook's changes combine with the key it leaves. Where it sets field 3 on 'b', field 1 is
  // stored with "a", the form moves, and 'b' is then typed in field 3. Where it sets action 99,
  // the 'a' already typed is lost as well, because the current field is not stored.
  const Case cases[] = {
      {"key 0 is nothing, no beep", [](Byte& k, Byte&, Byte&) { if (k == kF1) k = 0; },
       {kF1, 'a', kF10}, {"a", "", ""}, 0},
      {"a changed key is acted on", [](Byte& k, Byte&, Byte&) { if (k == 'a') k = 'z'; },
       {'a', kF10}, {"z", "", ""}, 0},
      {"another field number moves there first", [](Byte& k, Byte& f, Byte&) { if (k == 'b') f = 3; },
       {'a', 'b', kF10}, {"a", "", "b"}, 0},
      {"field 0 ends the form, storing the field", [](Byte& k, Byte& f, Byte&) { if (k == 'b') f = 0; },
       {'a', 'b'}, {"a", "", ""}, 0},
      {"action 99 ends without storing the current field", [](Byte& k, Byte&, Byte& a) { if (k == 'b') a = 99; },
       {'a', 'b'}, {"", "", ""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Test_Machine m;
    m.Run_Body([&] {
      hook_body = c.hook;
      Form f;
      for (int k : c.keys) Push_Codes({k});
      const std::size_t before = Beeps();
      f.Run();
      for (int n = 0; n < 3; ++n) EXPECT_EQ(f.var[n].Text(), c.stored[n]) << "field " << n + 1;
      EXPECT_EQ(Beeps() - before, static_cast<std::size_t>(c.beeps));
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

TEST(Forms, HookReloadsFromTheVariables) {
  Test_Machine m;
  m.Run_Body([&] {
    Form f;
    hook_body = [&](Byte& key, Byte&, Byte& action) {
      if (key == 'r') {
        // Changing the variable alone is not enough, since the form edits its own copy and stores
        // that at F10. Action 1 makes it read the variable again.
        f.var[0] = "from the caller";
        action = 1;
        key = 0;
      }
    };
    Push_Codes({'x', 'r', kF10});
    f.Run();
    EXPECT_EQ(f.var[0].Text(), "from the caller") << "the typed x gave way to the reloaded text";
  });
}

// A reload that shortens the text under the cursor leaves the cursor after
// the new text, so typing goes on from there.
TEST(Forms, ReloadShorterThanTheCursor) {
  Test_Machine m;
  m.Run_Body([&] {
    Form f;
    hook_body = [&](Byte& key, Byte&, Byte& action) {
      if (key == 'r') {
        f.var[0] = "ab";
        action = 1;
        key = 0;
      }
    };
    // The cursor stands after "abcdef" when 'r' cuts the text to "ab". The 'x' then gives "abx",
    // two Backspaces leave "a", and 'y' makes "ay"; a cursor left at its old place would not give
    // this.
    Push_Codes({'a', 'b', 'c', 'd', 'e', 'f', 'r', 'x', kBackspace, kBackspace, 'y', kF10});
    f.Run();
    EXPECT_EQ(f.var[0].Text(), "ay");
  });
}

TEST(Forms, EraseAllAsksOnRow24) {
  struct Case {
    int answer;
    const char* stored[3];
  };
  // After Y field 1 is current, so Down and 'z' land in field 2; after any
  // other answer field 3 still is, and they land in field 1.
  const Case cases[] = {{'Y', {"", "Z", ""}}, {'n', {"onez", "TWO", "three"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Test_Machine m;
    m.Run_Body([&] {
      hook_body = nullptr;
      Form f;
      f.var[0] = "one";
      f.var[1] = "TWO";
      f.var[2] = "three";
      // Dashes on row 24 make it visible that the question covers the whole row and, in the second
      // run, that the row comes back.
      Fill_Area(1, 24, 80, 24, 7, 0, '-');
      Push_Codes({kDown, kDown, kAltE});
      // The keys run out while the question waits for its answer, and the exception leaves it on
      // the screen to be checked. It is caught inside the body, so the body still returns as
      // Run_Body demands.
      EXPECT_THROW(f.Run(), headless::Out_Of_Keys);
      std::string question = "Erase all entries!  Are you sure? (Y/N)";
      question.resize(80, ' ');
      EXPECT_EQ(m.Row(24), question);
      EXPECT_EQ(headless::Attribute_At(1, 24), 0x4E);
      EXPECT_EQ(headless::Attribute_At(80, 24), 0x4E);
    });
    // The first run was broken off in the middle of a form, so the answered case starts again as a
    // new program with a new Form.
    m.Run_Body([&] {
      hook_body = nullptr;
      Form f;
      f.var[0] = "one";
      f.var[1] = "TWO";
      f.var[2] = "three";
      Fill_Area(1, 24, 80, 24, 7, 0, '-');
      Push_Codes({kDown, kDown, kAltE, c.answer, kDown, 'z', kF10});
      f.Run();
      for (int n = 0; n < 3; ++n) EXPECT_EQ(f.var[n].Text(), c.stored[n]) << "field " << n + 1;
      EXPECT_EQ(m.Row(24), std::string(80, '-'));
    });
  }
}

// What erase all clears on the screen is cleared in the variables too, also
// in the fields that are not visited again before F10.
TEST(Forms, EraseAllThenF10ClearsEveryVariable) {
  Test_Machine m;
  m.Run_Body([&] {
    hook_body = nullptr;
    Form f;
    f.var[0] = "one";
    f.var[1] = "TWO";
    f.var[2] = "three";
    // F10 is pressed in field 1 right after the answer, so fields 2 and 3 are never entered and
    // their variables can only be emptied by the erase itself.
    Push_Codes({kAltE, 'Y', kF10});
    f.Run();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(f.var[n].Text(), "") << "field " << n + 1;
  });
}

TEST(Forms, TablesAndFieldsLeaveTheHeapAsFound) {
  Test_Machine m;
  m.Run_Body([&] {
    hook_body = nullptr;
    // Mem_Avail adds the free list to the room above the heap pointer, so the totals agree
    // wherever the freed blocks end up.
    const std::uint32_t free_before = probes::Mem_Avail();
    Form f;
    Push_Codes({'a', kF10});
    f.Run();
    EXPECT_EQ(probes::Mem_Avail(), free_before);
    Push_Codes({'b', kF10});
    f.Run();                   // a second form after the first is disposed
    // The variable still holds "a" from the first form and the cursor starts after it, so 'b'
    // makes "ab".
    EXPECT_EQ(f.var[0].Text(), "ab");
  });
}

// Misuse is reported on row 12 in black on light grey; a key ends the program.
TEST(Forms, MisuseErrors) {
  struct Case {
    std::function<void()> calls;
    const char* line;
  };
  Str<10> v;
  // The last call in each list is the one that fails; those before it only bring the form code to
  // that point. The limits are passed by one: 41 fields of 40, column 81 of 80, row 26 of 25.
  const Case cases[] = {
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(41); },
       "Error 1: Invalid value of 41 in Create_Fields with a MaxInputFields of 40"},
      {[] { Create_Tables(1); Activate_Table(1); Add_Field(1, 1, 1, 1, 1, 1, 1); },
       "Error 3 : Field operation not allowed before before Create_Fields"},
      {[&] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Text_Field(3, v, "*"); },
       "Error 4 : Field ID: 3 out of range"},
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Add_Field(2, 1, 1, 1, 1, 81, 1); },
       "Error 6 : Invalid X or Y value defined in Add_Field ID: 2"},
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Add_Field(1, 1, 1, 1, 1, 5, 26); },
       "Error 6 : Invalid X or Y value defined in Add_Field ID: 1"},
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Add_Message(1, 0, 21, "m"); },
       "Error 7 : Cannot Add_message before calling Add_Field"},
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Add_Message(3, 0, 21, "m"); },
       "Error 8 : Cannot Add_Message, invalid Field ID: 3"},
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Add_Field(1, 1, 1, 1, 1, 5, 5);
            Add_Message(1, 81, 21, "m"); },
       "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: 1"},
      {[] { Create_Tables(1); Activate_Table(1); Dispose_fields(); },
       "Error 10 : Cannot Dispose_fields, no fields exist"},
      {[] { Create_Tables(1); Activate_Table(1); Create_Fields(2); Create_Fields(2); },
       "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields"},
      {[] { Activate_Table(1); }, "Error 12 : Use Create_Tables before Activate_Table"},
      {[] { Create_Tables(2); Activate_Table(3); }, "Error 13 : Cannot Activate_Table - Table outside range"},
      {[&] { Create_Tables(1); Activate_Table(1); Create_Fields(1); Add_Field(1, 1, 1, 1, 1, 5, 5);
             Text_Field(1, v, "**");
             // The form has a single field, so the hook's 2 is out of range and raises the error
             // as soon as a key arrives.
             hook_body = [](Byte&, Byte& f, Byte&) { f = 2; };
             Set_Field_Hook(Hook);
             Push_Codes({'a'});  // the form reads 'k', the error line this one
             Edit_Fields(1); },
       "Error 5 : cannot change fields, invalid target field ID: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Test_Machine m;
    // The program has to end with exit code 1 here, so a misuse that is quietly accepted lets the
    // body return and fails the test.
    m.Run_Body_Ending(1, [&] {
      hook_body = nullptr;
      Push_Codes({'k'});       // the key that the error line waits for
      c.calls();
    });
    // The text for Error 11 has 83 characters, so its last three do not fit on the row and are not
    // compared.
    const std::string line = std::string(c.line).substr(0, 80);  // cut at the screen's edge
    EXPECT_EQ(m.Row(12).substr(0, line.size()), line);
    EXPECT_EQ(headless::Attribute_At(1, 12), 0x70);
    // The waiting key has been used up, which shows that the program stopped for it before it
    // ended.
    EXPECT_EQ(headless::Keys_Left(), 0u);
  }
}

}  // namespace
