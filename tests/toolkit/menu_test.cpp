/*
 * Runs the toolkit's menu on a headless machine and checks what it draws, what it returns and what
 * it leaves behind. A test fills a record from the defaults, queues the input first, because
 * Run_Menu reads it before it returns, and then compares the item and the code: 0 for a choice, 1
 * for Esc, or a value a hook left. The menu's window is gone by the time Run_Menu returns, so the
 * picture is taken from inside, by a hook that stores it in shared globals for the Seen_ helpers
 * to read. A test that uses this hook must set the call counter to 0 before the run, or it would
 * read the picture of an earlier menu.
 */
#include "toolkit/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/input.h"
#include "machine/bios.h"
#include "screen.h"
#include "support/machine_fixture.h"

namespace {


// What the screen looked like while the menu ran, taken by the hook at the first key.
Snapshot g_seen;
bool g_cursor_hidden;
int g_hook_calls;
// Leaves its three arguments alone, so the key reaches the menu as it was pushed. Only the first
// call takes the picture; later keys may have moved the highlight by then.
void Snapshot_Hook(Byte&, std::int16_t&, std::int16_t&) {
  if (g_hook_calls++ == 0) {
    g_seen = Take_Snapshot();
    std::uint8_t r, c, s, e;
    bios::Get_Cursor(r, c, s, e);
    // Bit 5 of the cursor's start line is the BIOS way to switch the cursor off, so the shape
    // tells whether it was hidden; its position would not.
    g_cursor_hidden = (s & 0x20) != 0;
  }
}
// Columns and rows count from 1 as on the screen, so (1, 1) is cell 0 and (1, 2) is cell 80. The
// character is the low byte of a cell.
unsigned char Seen_Ch(int c, int r) { return g_seen.cells[(r - 1) * 80 + (c - 1)] & 0xFF; }
// The high byte of the cell: background in the upper four bits, foreground in the lower four, so
// 0x17 is grey on blue.
std::uint8_t Seen_Attr(int c, int r) { return g_seen.cells[(r - 1) * 80 + (c - 1)] >> 8; }
std::string Seen_Text(int c, int r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(Seen_Ch(c + i, r));
  return s;
}

// The main menu's settings, with empty names.
Menu_Record Main_Menu(Byte style, const char* title1, const char* title2) {
  Menu_Record m;
  Menu_Defaults(m);
  m.title1 = title1;
  m.title2 = title2;
  m.item_count = 16;
  m.columns = 2;
  m.labels = 1;
  // With left at 0 the menu finds its own column: the geometry cases expect edges such as 33 and
  // 47, evenly about column 40.
  m.left = 0;
  m.top = 8;
  m.margin = 3;
  m.box_style = style;
  return m;
}

TEST(Menu, MainMenuGeometry) {
  // Screen positions counted from 1: the box's outer edges, the row of item 1, and the columns
  // where the labels of the left and right items start.
  struct Case {
    Byte style; const char* t1; const char* t2;
    int left, right, bottom, first_row, column1, column2;
  };
  const Case cases[] = {
      {1, "", "", 33, 47, 18, 9, 38, 41},
      {0, "", "", 34, 46, 16, 8, 38, 41},
      {5, "Main", "", 33, 46, 21, 12, 38, 41},
      {7, "Tools", "Games and more", 32, 47, 22, 12, 37, 40},
      {1, "", "Only", 33, 47, 21, 11, 38, 41},
  };
  Test_Machine m;
  m.Run_Body([&] {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << "style " << int(k.style) << " " << k.t1 << "/" << k.t2);
      // Covers the screen with a shade character that the menu does not draw here, so a cell that
      // still holds 176 was not touched, and a cell not restored afterwards shows up in the
      // comparison with `before`.
      Fill_Area(1, 1, 80, 25, 7, 0, 176);
      const Snapshot before = Take_Snapshot();
      Menu_Record menu = Main_Menu(k.style, k.t1, k.t2);
      menu.hook = Snapshot_Hook;
      g_hook_calls = 0;
      Push_Codes({kEsc});
      // -1 is neither a choice (0) nor Esc (1), so a code the menu failed to set cannot pass for a
      // result.
      std::int16_t item = 1, code = -1;
      Run_Menu(menu, true, item, code);
      EXPECT_EQ(code, 1);
      EXPECT_EQ(Take_Snapshot(), before);
      EXPECT_TRUE(g_cursor_hidden);

      // Edges: outside the box (and its shadow) the fill is untouched.
      EXPECT_EQ(Seen_Ch(k.left - 2, 12), 176);
      EXPECT_EQ(Seen_Ch(k.right + 1, 12), 176);
      EXPECT_EQ(Seen_Ch(40, 7), 176);
      EXPECT_NE(Seen_Ch(k.right, 12), 176);
      EXPECT_NE(Seen_Ch(40, k.bottom), 176);
      // The shadow lies one column to the left and one row below. For style 5 with edges 33 and 46
      // it fills column 32 and, under the box, still covers column 44, while column 45 shows the
      // fill again.
      const bool shadow = k.style >= 5;
      EXPECT_EQ(Seen_Ch(k.left - 1, 12), shadow ? 219 : 176);
      EXPECT_EQ(Seen_Ch(k.left, k.bottom + 1), shadow ? 219 : 176);
      EXPECT_EQ(Seen_Ch(k.right - 2, k.bottom + 1), shadow ? 219 : 176);
      EXPECT_EQ(Seen_Ch(k.right - 1, k.bottom + 1), 176);
      // Corner characters of code page 437 tell the frames apart: 218 and 217 are single lines,
      // 201 and 188 double ones, 223 is the upper half block.
      switch (k.style) {
        case 1: EXPECT_EQ(Seen_Ch(k.left, 8), 218); EXPECT_EQ(Seen_Ch(k.right, k.bottom), 217); break;
        case 7: EXPECT_EQ(Seen_Ch(k.left, 8), 201); EXPECT_EQ(Seen_Ch(k.right, k.bottom), 188); break;
        case 5:
          EXPECT_EQ(Seen_Ch(k.left, 8), 223);
          EXPECT_EQ(Seen_Ch(k.right, 8), 223);
          EXPECT_EQ(Seen_Ch(k.left, 10), 196);   // the line under the title
          EXPECT_EQ(Seen_Ch(k.left, 12), ' ');   // no side frame
          break;
        default: EXPECT_EQ(Seen_Ch(k.left, 8), ' '); break;
      }
      // Style 0 has no frame, so its top row is already the first item row and has the normal
      // colours; the others show the frame's light red on blue.
      EXPECT_EQ(Seen_Attr(k.left, 8), k.style == 0 ? 0x17 : 0x1C);

      // Titles in the highlight foreground on the normal background.
      if (*k.t1) {
        // Centred with integer division: "Main" between 33 and 46 has its middle at 79 / 2 = 39
        // and starts at 39 - 2 = 37.
        const int len = static_cast<int>(std::string(k.t1).size());
        EXPECT_EQ(Seen_Text((k.left + k.right) / 2 - len / 2, 9, len), k.t1);
        EXPECT_EQ(Seen_Attr((k.left + k.right) / 2, 9), 0x1F);
      }
      // The second title moves up to row 9 when the first is empty, so no gap is left for it.
      if (*k.t2) {
        const int len = static_cast<int>(std::string(k.t2).size());
        EXPECT_EQ(Seen_Text((k.left + k.right) / 2 - len / 2, *k.t1 ? 10 : 9, len), k.t2);
      }

      // Items A to P across the rows; item 1 highlighted with its marker.
      for (int e = 1; e <= 16; ++e) {
        // Items run across before they run down. In the first case item 5 is on row 9 + 4 / 2 = 11
        // in the left column, with the label E.
        const int row = k.first_row + (e - 1) / 2, column = (e % 2) ? k.column1 : k.column2;
        EXPECT_EQ(Seen_Text(column, row, 2), std::string(1, char('A' + e - 1)) + " ") << e;
        // The marker, 16, has a column of its own before the label. It keeps the frame's
        // foreground on the highlight's background (0x4C), while the label is white on red (0x4F).
        EXPECT_EQ(Seen_Ch(column - 1, row), e == 1 ? 16 : ' ') << e;
        EXPECT_EQ(Seen_Attr(column, row), e == 1 ? 0x4F : 0x17) << e;
        EXPECT_EQ(Seen_Attr(column - 1, row), e == 1 ? 0x4C : 0x17) << e;
      }
      if (*k.t1 || *k.t2) {
        EXPECT_EQ(Seen_Ch(k.column1, k.first_row - 1), ' ');   // the row after the titles
      }
      EXPECT_EQ(Seen_Ch(k.column1, k.first_row + 8), ' ');
    }
  });
}

// `start` is the item handed to Run_Menu and may lie outside the menu; `item` and `code` are what
// must come back.
struct Key_Case {
  int columns, count, start;
  std::vector<int> keys;
  int item, code;
};

// The cases share one machine and its key queue, so a key left over from one would be read by the
// next; the check of Keys_Left pins that on the case that caused it.
void Run_Key_Cases(const std::vector<Key_Case>& cases, Byte labels = 1, bool esc = true) {
  Test_Machine m;
  m.Run_Body([&] {
    for (const Key_Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.columns << " columns, " << k.count << " items, from " << k.start
                                      << ", first key " << (k.keys.empty() ? -1 : k.keys[0]));
      Menu_Record menu;
      Menu_Defaults(menu);
      menu.item_count = static_cast<std::int16_t>(k.count);
      menu.columns = static_cast<Byte>(k.columns);
      menu.labels = labels;
      menu.esc_allowed = esc;
      for (int i = 0; i < k.count; ++i) menu.items[i] = "Item " + std::to_string(i + 1);
      // Pushed one at a time because Push_Codes takes an initializer list, which cannot be made
      // from a vector at run time.
      for (int key : k.keys) Push_Codes({key});
      std::int16_t item = static_cast<std::int16_t>(k.start), code = -1;
      Run_Menu(menu, true, item, code);
      EXPECT_EQ(item, k.item);
      EXPECT_EQ(code, k.code);
      EXPECT_EQ(headless::Keys_Left(), 0u);
    }
  });
}

// Up and Down go on in the neighbouring column at an end: with 16 items in two columns, Up from 1
// gives 16 and Down from 15 gives 2. The wheel stops there instead. A label chooses at once
// without Enter, a start of 40 is brought down to 16, and an empty menu returns the item it was
// given.
TEST(Menu, MovingKeys) {
  Run_Key_Cases({
      {2, 16, 1, {kUp, kEnter}, 16, 0},   {2, 16, 2, {kUp, kEnter}, 15, 0},
      {2, 16, 15, {kDown, kEnter}, 2, 0}, {2, 16, 16, {kDown, kEnter}, 1, 0},
      {2, 16, 3, {kUp, kEnter}, 1, 0},    {2, 16, 3, {kDown, kEnter}, 5, 0},
      {2, 16, 16, {kRight, kEnter}, 1, 0}, {2, 16, 16, {' ', kEnter}, 1, 0},
      {2, 16, 1, {kLeft, kEnter}, 16, 0}, {2, 16, 7, {kHome, kEnter}, 1, 0},
      // the wheel steps the highlight; it has no place to point at
      {2, 16, 1, {kMouseUp, kEnter}, 1, 0},    {2, 16, 16, {kMouseDown, kEnter}, 16, 0},
      {2, 16, 3, {kMouseDown, kEnter}, 5, 0},  {2, 16, 4, {kMouseRightButton}, 4, 1},
      // typed characters (ä à ü Ç) and Ctrl-PgUp share the mouse's codes but are no mouse actions
      {2, 16, 3, {Key_Word(0x0084), Key_Word(0x0085), Key_Word(0x0081), Key_Word(0x0080), Key_Word(0x8400), kEnter}, 3, 0},
      {1, 5, 1, {kUp, kEnter}, 5, 0},     {1, 5, 5, {kDown, kEnter}, 1, 0},
      {2, 3, 2, {kUp, kEnter}, 3, 0},     {3, 2, 2, {kDown, kEnter}, 2, 0},
      {2, 16, 40, {kEnter}, 16, 0},
      {2, 16, 1, {'p'}, 16, 0},           {2, 16, 1, {'C'}, 3, 0},
      {2, 16, 1, {'Q', '5', kF1, kEsc}, 1, 1},
      {2, 0, 7, {kDown, 'A', kEnter}, 7, 0},
  });
}

// With labels at 1 the menu picks the kind by the count: digits for 9 items, function keys for 10,
// letters for the 16 of the main menu. The first keys of each case belong to no label and must be
// passed over, so that only the last one chooses.
TEST(Menu, DigitAndFunctionKeyLabels) {
  Test_Machine m;
  m.Run_Body([&] {
    struct Case { int count; std::vector<int> keys; int item; const char* label1; const char* label_last; };
    const Case cases[] = {
        {9, {'0', '9'}, 9, "1 ", "9 "},
        {10, {'0', kF10}, 10, "F1  ", "F10 "},
        {5, {kF6, '6', kF2}, 2, "F1 ", "F5 "},  // labels 3 asked for
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.count);
      Menu_Record menu;
      Menu_Defaults(menu);
      menu.item_count = static_cast<std::int16_t>(k.count);
      menu.labels = k.count == 5 ? 3 : 1;
      menu.left = 10;
      menu.top = 2;
      menu.hook = Snapshot_Hook;
      g_hook_calls = 0;
      for (int key : k.keys) Push_Codes({key});
      std::int16_t item = 1, code = -1;
      Run_Menu(menu, true, item, code);
      EXPECT_EQ(item, k.item);
      EXPECT_EQ(code, 0);
      // Style 5, no titles: the first item row is top + 2, text from left + margin + 2.
      const std::string first = Seen_Text(17, 4, 4), last = Seen_Text(17, 3 + k.count, 4);
      // Only the label's own length is compared. With ten items "F1" is padded to the width of
      // "F10", hence its two spaces.
      EXPECT_EQ(first.substr(0, std::string(k.label1).size()), k.label1);
      EXPECT_NE(last.find(k.label_last), std::string::npos) << last;
    }
  });
}

// Thirty items are more than the alphabet has letters, so the labels go. 'A' must then do nothing:
// if it still chose, the result would be 1 and not the 23 that End reaches.
TEST(Menu, ManyItemsLoseLabelsAndTallMenusAreCut) {
  Test_Machine m;
  m.Run_Body([&] {
    Menu_Record menu;
    Menu_Defaults(menu);
    menu.item_count = 30;
    menu.labels = 2;
    menu.box_style = 1;
    menu.left = 5;
    menu.top = 0;
    menu.margin = 1;
    for (int i = 0; i < 30; ++i) menu.items[i] = "Name" + std::to_string(i + 1);
    menu.hook = Snapshot_Hook;
    g_hook_calls = 0;
    // 30 rows do not fit: 23 items are shown, the box runs from row 1 to 25.
    Push_Codes({'A', kEnd, kEnter});
    std::int16_t item = 1, code = -1;
    Run_Menu(menu, true, item, code);
    EXPECT_EQ(item, 23);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Seen_Ch(5, 1), 218);
    EXPECT_EQ(Seen_Ch(5, 25), 192);
    EXPECT_EQ(Seen_Text(8, 2, 6), "Name1 ");   // no label in front
    EXPECT_EQ(Seen_Text(8, 24, 6), "Name23");
  });
}

TEST(Menu, WideItemsAreFittedToTheScreen) {
  Test_Machine m;
  m.Run_Body([&] {
    struct Case { int length; int columns_shown; int width_shown; };
    // 50 characters: one column of items cut to 50 with their labels; 33: two
    // columns of items cut to 34.
    const Case cases[] = {{50, 1, 50}, {33, 2, 34}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.length);
      Menu_Record menu = Main_Menu(1, "", "");
      // Names are in lower case, one letter per item, so a capital B on the screen can only be the
      // label of item 2.
      for (int i = 0; i < 16; ++i) menu.items[i] = std::string(static_cast<std::size_t>(k.length), 'a' + i);
      menu.hook = Snapshot_Hook;
      g_hook_calls = 0;
      Push_Codes({kEsc});
      std::int16_t item = 1, code = -1;
      Run_Menu(menu, true, item, code);
      // The box's width depends on the fitting, so its edges are searched for on the top row by
      // the corner characters of style 1.
      int left = 1;
      while (Seen_Ch(left, 8) != 218) ++left;
      int right = left + 1;
      while (Seen_Ch(right, 8) != 191) ++right;
      EXPECT_LE(right, 80);
      // One column of frame, the margin of 3 and the marker's column come before the label, as in
      // the geometry cases: 33 + 5 = 38.
      const int column1 = left + 3 + 1 + 1;
      const std::string first = Seen_Text(column1, 9, k.width_shown);
      EXPECT_EQ(first, ("A " + std::string(static_cast<std::size_t>(k.length), 'a')).substr(0, k.width_shown));
      // Item 2 is beside item 1 with two columns, under it with one.
      const bool beside = Seen_Ch(column1 + k.width_shown + 1, 9) == 'B';
      // The next column of items starts one cell, its marker, after the first one's width. Both
      // places are checked, so a B in neither or in both fails.
      EXPECT_EQ(beside, k.columns_shown == 2);
      EXPECT_EQ(Seen_Ch(column1, 10) == 'B', k.columns_shown == 1);
    }
  });
}

// The pointer is absolute: what it does acts on the item under it.
TEST(Menu, PointerActsOnTheItemUnderIt) {
  using host::kMouseLeft, host::kMouseRight, host::kMouseMoved;
  Test_Machine m;
  m.Run_Body([&] {
    Menu_Record menu = Main_Menu(1, "", "");
    menu.labels = 2;
    for (int i = 0; i < 16; ++i) menu.items[i] = "Entry " + std::string(1, char('A' + i));
    // Where G's line is: drawn once without a window, and read back.
    Push_Codes({kEsc});
    std::int16_t item = 1, code = -1;
    // Without a window the drawing stays on the screen after Esc, so the place can be read back
    // and need not be worked out here.
    Run_Menu(menu, false, item, code);
    int g_row = 0, g_column = 0;
    for (int r = 1; r <= 25 && g_row == 0; ++r)
      if (const auto at = headless::Screen_Row(r).find("G Entry G"); at != std::string::npos) {
        // The position in the string counts from 0, the pointer's columns from 1.
        g_row = r;
        g_column = static_cast<int>(at) + 1;
      }
    ASSERT_GT(g_row, 0);
    const int g_end = g_column + 8;   // the last letter of "G Entry G"

    struct Case {
      const char* what;
      std::vector<int> steps;
      int item, code;
    };
    // G is item 7, on the fourth of eight rows, so nine rows further down lies below the items.
    // Two columns left of its label is the margin, beyond the marker. Cases that must do nothing
    // end with Enter and so return the starting item, 3.
    const Case cases[] = {
        {"a click on G's label chooses G", {Pointer_At(kMouseLeft, g_column, g_row)}, 7, 0},
        {"a click on G's last letter chooses G", {Pointer_At(kMouseLeft, g_end, g_row)}, 7, 0},
        {"a move onto G highlights G",
         {Pointer_At(kMouseMoved, 1, 1), Pointer_At(kMouseMoved, g_column, g_row), kEnter}, 7, 0},
        {"sliding along G's line stays on G",
         {Pointer_At(kMouseMoved, g_column, g_row), Pointer_At(kMouseMoved, g_column + 1, g_row),
          Pointer_At(kMouseMoved, g_column + 2, g_row), Pointer_At(kMouseMoved, g_column + 3, g_row),
          Pointer_At(kMouseMoved, g_column + 4, g_row), kEnter},
         7, 0},
        {"a move or a click on no item does nothing",
         {Pointer_At(kMouseMoved, g_column, g_row + 9), Pointer_At(kMouseMoved, 2, 2),
          Pointer_At(kMouseLeft, 2, 2), Pointer_At(kMouseLeft, g_column - 2, g_row), kEnter},
         3, 0},
        {"a click beside the screen does nothing",
         {Pointer_At(kMouseLeft, 100, g_row), Pointer_At(kMouseLeft, g_column, 30), kEnter}, 3, 0},
        {"the right button beside the screen does nothing", {Pointer_At(kMouseRight, 81, 5), kEnter}, 3, 0},
        {"the right button on the screen is Esc", {Pointer_At(kMouseRight, 2, 2)}, 3, 1},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      for (int step : k.steps) Push_Codes({step});
      item = 3;
      code = -1;
      Run_Menu(menu, true, item, code);
      EXPECT_EQ(item, k.item);
      EXPECT_EQ(code, k.code);
      EXPECT_EQ(headless::Keys_Left(), 0u);
    }
  });
}

TEST(Menu, EscNotAllowedMovesToTheLastItem) {
  // Esc and the right button both jump to item 16 here; in the second case Up then goes one row
  // back, to 14.
  Run_Key_Cases({{2, 16, 3, {kEsc, kEnter}, 16, 0}, {2, 16, 3, {kMouseRightButton, kUp, kEnter}, 14, 0}},
                1, false);
}

// Ends on F2 with what it leaves, chooses on F3 by leaving Enter, and turns
// 'x' into Down; every other key passes on.
void Steering_Hook(Byte& key, std::int16_t& item, std::int16_t& code) {
  if (key == kF2) { key = 0; item = 3; code = 42; }
  else if (key == kF3) key = kEnter;
  else if (key == 'x') key = kDown;
  else if (key == kF4) item = 9;   // moves the highlight itself and lets the menu go on
}

// The code 42 is one the menu does not give by itself here, so it must come from the hook. From
// item 1, two x keys act as Down and reach 3, then 5. F4 puts the highlight on 9, and Right goes
// on from there to 10, which shows that the menu takes over the hook's item.
TEST(Menu, HookSteersTheMenu) {
  Test_Machine m;
  m.Run_Body([&] {
    struct Case { std::vector<int> keys; int item, code; };
    const Case cases[] = {
        {{kF2}, 3, 42},
        {{kRight, kF3}, 2, 0},
        {{'x', 'x', kEnter}, 5, 0},
        {{kF4, kRight, kEnter}, 10, 0},
        {{kF9, kEsc}, 1, 1},
    };
    for (const Case& k : cases) {
      Menu_Record menu = Main_Menu(7, "T", "");
      menu.hook = Steering_Hook;
      for (int key : k.keys) Push_Codes({key});
      std::int16_t item = 1, code = -1;
      Run_Menu(menu, true, item, code);
      EXPECT_EQ(item, k.item);
      EXPECT_EQ(code, k.code);
      // The window must be closed however the menu ended, also when the hook ended it.
      EXPECT_EQ(Windows_Open(), 0);
    }
  });
}

TEST(Menu, CallerRecordAndCursorUnchanged) {
  Test_Machine m;
  m.Run_Body([&] {
    Menu_Record menu = Main_Menu(6, "A", "B");
    menu.items[0] = "Editor";
    const Menu_Record copy = menu;
    // Gives the cursor a known place and a visible shape first, since the menu hides it and has to
    // bring back both.
    Place_Cursor(12, 20);
    Normal_Cursor();
    std::uint8_t r0, c0, s0, e0, r1, c1, s1, e1;
    bios::Get_Cursor(r0, c0, s0, e0);
    Push_Codes({kDown, kEsc});
    std::int16_t item = 1, code = -1;
    Run_Menu(menu, true, item, code);
    bios::Get_Cursor(r1, c1, s1, e1);
    EXPECT_EQ(std::make_tuple(r0, c0, s0, e0), std::make_tuple(r1, c1, s1, e1));
    // The record's left stays 0, for instance, although the menu had to work out a real column for
    // its box.
    EXPECT_EQ(std::memcmp(&copy, &menu, sizeof menu), 0);
    // Esc still reports where the highlight was: Down from item 1 in two columns is item 3.
    EXPECT_EQ(item, 3);
  });
}

TEST(Menu, DefaultsFollowTheAdapter) {
  struct Case { const char* video; Byte hbg, nbg, frame; };
  const Case cases[] = {{"DOSVIDEO=colour", 4, 1, 12}, {"DOSVIDEO=mono", 0, 0, 15}};
  for (const Case& k : cases) {
    // A new machine for each adapter, as the setting is passed in the environment it boots with.
    Test_Machine m({k.video});
    m.Run_Body([&] {
      Menu_Record menu;
      Menu_Defaults(menu);
      EXPECT_EQ(menu.item_count, 0);
      EXPECT_EQ(menu.columns, 1);
      EXPECT_EQ(menu.labels, 1);
      EXPECT_EQ(menu.box_style, 5);
      EXPECT_EQ(menu.margin, 5);
      EXPECT_TRUE(menu.esc_allowed);
      EXPECT_NE(menu.hook, nullptr);
      EXPECT_EQ(menu.highlight_fg, 15);
      EXPECT_EQ(menu.normal_fg, 7);
      // These defaults make up the attributes seen in the geometry test: background 4 with
      // foreground 15 is 0x4F, and 1 with 7 is 0x17.
      EXPECT_EQ(menu.highlight_bg, k.hbg);
      EXPECT_EQ(menu.normal_bg, k.nbg);
      EXPECT_EQ(menu.frame_fg, k.frame);
    });
  }
}

}  // namespace
