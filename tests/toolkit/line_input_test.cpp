/*
 * Scripted keys go into the queue before each call, because the input routines run until Enter or
 * Esc and return only then. The tests look at the screen after the return, when the box is still
 * standing, and compare single cells with the expected frame, prompt and input area. They also
 * check the returned text, the beeps and the cursor. The helpers at the top turn one expected
 * layout into many cell checks, with columns and rows counted from 1.
 */
#include "toolkit/line_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/bios.h"
#include "screen.h"
#include "support/machine_fixture.h"

namespace {

unsigned char Ch(int c, int r) { return headless::Char_At(c, r); }
std::uint8_t Attr(int c, int r) { return headless::Attribute_At(c, r); }

// The input area is length cells wide. Cells past the shown text must hold the filler character
// 250, and text and filler alike have attribute 0x70, black on light grey.
void Expect_Area(int column, int row, const std::string& shown, int length) {
  for (int i = 0; i < length; ++i) {
    const unsigned char want = i < static_cast<int>(shown.size()) ? static_cast<unsigned char>(shown[i]) : 250;
    EXPECT_EQ(Ch(column + i, row), want) << "column " << column + i;
    EXPECT_EQ(Attr(column + i, row), 0x70) << "column " << column + i;
  }
}

// The default attribute 0x0F is bright white on black, the colour the prompts share with the
// frame.
void Expect_Text(int column, int row, const std::string& text, std::uint8_t attr = 0x0F) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(Ch(column + static_cast<int>(i), row), static_cast<unsigned char>(text[i])) << column + i;
    EXPECT_EQ(Attr(column + static_cast<int>(i), row), attr) << column + i;
  }
}

// Single-line frame characters of code page 437. The box has one inner row, so top + 1 is where
// both sides are looked for.
void Expect_Frame(int left, int top, int right, int bottom) {
  EXPECT_EQ(Ch(left, top), 218);
  EXPECT_EQ(Ch(right, top), 191);
  EXPECT_EQ(Ch(left, bottom), 192);
  EXPECT_EQ(Ch(right, bottom), 217);
  EXPECT_EQ(Ch(left, top + 1), 179);
  EXPECT_EQ(Ch(right, top + 1), 179);
  EXPECT_EQ(Attr(left, top), 0x0F);
  // A second vertical line here would mean that the right side stands further out than expected.
  EXPECT_NE(Ch(right + 1, top + 1), 179);
}

// The prompt is wider than the 8 input cells, so it sets the width: 19 characters and two edges
// make 21 columns, 29 to 49. The "^" is not shown; it puts the prompt on the top line.
TEST(LineInput, PasswordLayoutCellByCell) {
  Test_Machine m;
  m.Run_Body([&] {
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    std::string text = "";
    m.Keys("Ab\r");
    EXPECT_TRUE(Ask_Secret(29, 11, 8, "^Enter Your Password", 1, text));
    EXPECT_EQ(text, "Ab");
    Expect_Frame(29, 10, 49, 12);
    Expect_Text(30, 10, "Enter Your Password");
    // The prompt ends in column 48, so the corner right after it must have survived.
    EXPECT_EQ(Ch(49, 10), 191);
    Expect_Area(30, 11, "\x0F\x0F", 8);           // never the typed characters
    // The input area ends in column 37, and the rest of the inner row is blank in the frame's
    // colour.
    EXPECT_EQ(Ch(38, 11), ' ');
    EXPECT_EQ(Attr(38, 11), 0x0F);
    EXPECT_EQ(Ch(28, 11), 176);
    EXPECT_EQ(Ch(50, 11), 176);
    EXPECT_EQ(m.Row(9), std::string(80, '\xB0'));
    EXPECT_EQ(m.Row(13), std::string(80, '\xB0'));
  });
}

// A prompt without a mark stands in front of the input. Its 19 characters fill columns 3 to 21,
// the 40 input cells 22 to 61, and the right side follows in 62.
TEST(LineInput, CommandLayoutCellByCell) {
  Test_Machine m;
  m.Run_Body([&] {
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    std::string text;
    m.Keys("dir /w\r");
    EXPECT_TRUE(Ask_Line(2, 5, 40, "Enter DOS Command: ", 1, text));
    EXPECT_EQ(text, "dir /w");
    Expect_Frame(2, 4, 62, 6);
    Expect_Text(3, 5, "Enter DOS Command: ");
    Expect_Area(22, 5, "dir /w", 40);
    EXPECT_EQ(Ch(62, 5), 179);
    EXPECT_EQ(Ch(1, 5), 176);
  });
}

TEST(LineInput, OtherPlacements) {
  Test_Machine m;
  m.Run_Body([&] {
    std::string text = "x";
    // A "_" prompt: on the bottom line, ending one column left of the right edge.
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    // Enter alone accepts the text as it is, so "x" is still there for each later placement.
    m.Keys("\r");
    Ask_Line(10, 10, 5, "_Name", 1, text);
    Expect_Frame(10, 9, 16, 11);
    Expect_Text(12, 11, "Name");
    Expect_Area(11, 10, "x", 5);

    // No frame: the prompt from the column itself, the input right after it.
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    m.Keys("\r");
    Ask_Line(5, 3, 4, "^Go:", 0, text);
    Expect_Text(5, 3, "Go:");
    // "Go:" takes columns 5 to 7 and the input 8 to 11; the fill in column 12 and in row 2 shows
    // that no frame was drawn.
    Expect_Area(8, 3, "x", 4);
    EXPECT_EQ(Ch(5, 2), 176);
    EXPECT_EQ(Ch(12, 3), 176);

    // Reaching column 82 moves the box left: width 30 from column 52 puts it at 51.
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    m.Keys("\r");
    Ask_Line(52, 5, 20, "Command: ", 1, text);
    EXPECT_EQ(Ch(51, 4), 218);
    EXPECT_EQ(Ch(50, 5), 176);
    Expect_Text(52, 5, "Command: ");
    Expect_Area(61, 5, "x", 20);

    // Column 0 means column 2; a row off the screen means row 2.
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    m.Keys("\r");
    Ask_Line(0, 1, 3, "^Hi", 1, text);
    // The input moves to row 2 so that the top line fits in row 1. Three input cells and two edges
    // give columns 2 to 6.
    Expect_Frame(2, 1, 6, 3);
    Expect_Area(3, 2, "x", 3);

    // An input row below the screen, though the row above it is on it.
    Fill_Area(1, 1, 80, 25, 7, 1, 176);
    m.Keys("\r");
    Ask_Line(10, 26, 3, "^Hi", 1, text);
    Expect_Frame(10, 1, 14, 3);
    Expect_Area(11, 2, "x", 3);
  });
}

TEST(LineInput, EditingKeys) {
  struct Case { const char* start; int length; std::vector<int> keys; const char* result; int beeps; };
  // The cursor starts behind the given text and typing overwrites until Ins is pressed. With
  // "abc", two steps left put the cursor on "b", so Backspace removes the "a" and leaves "bc".
  const Case cases[] = {
      {"abc", 8, {kHome, 'X'}, "Xbc", 0},
      {"abc", 8, {kHome, kIns, 'X'}, "Xabc", 0},
      {"abc", 8, {kBackspace}, "ab", 0},
      {"abc", 8, {kHome, kDel}, "bc", 0},
      {"abc", 8, {kLeft, kLeft, kBackspace}, "bc", 0},
      {"abc", 8, {kAltD, 'z'}, "z", 0},
      {"abc", 8, {kHome, kRight, kEnd, 'd', kRight, 'e'}, "abcde", 0},
      {"abcd", 4, {kIns, kHome, 'X'}, "abcd", 0},      // full: insert takes nothing
      {"", 3, {'a', 'b', 'c', 'd'}, "abd", 0},         // the cursor stays on the last position
      {"abcdefghij", 4, {'X'}, "abcX", 0},             // cut, cursor on its last character
      {"abc", 8, {kF1, 200, 127, 'd'}, "abcd", 3},
  };
  Test_Machine m;
  m.Run_Body([&] {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.start);
      // The list of beeps keeps growing from case to case, so only the difference counts.
      const std::size_t beeps = headless::Beeps().size();
      std::string text = k.start;
      for (int key : k.keys) Push_Codes({key});
      Push_Codes({kEnter});
      EXPECT_TRUE(Ask_Line(10, 10, static_cast<Byte>(k.length), "^Edit", 1, text));
      EXPECT_EQ(text, k.result);
      EXPECT_EQ(headless::Beeps().size() - beeps, static_cast<std::size_t>(k.beeps));
    }
  });
}

TEST(LineInput, EscKeepsTheOldText) {
  Test_Machine m;
  m.Run_Body([&] {
    std::string text = "old";
    // The keys turn "old" into "onew" before Esc, so there is a real change to throw away.
    m.Keys("\b\bnew\x1b");
    EXPECT_FALSE(Ask_Line(2, 5, 10, "Name: ", 1, text));
    EXPECT_EQ(text, "old");
    // Esc also puts the old text back on the screen, not just in the variable.
    Expect_Area(9, 5, "old", 10);
  });
}

TEST(LineInput, LettersRefuseDigitsWithABeep) {
  Test_Machine m;
  m.Run_Body([&] {
    const std::size_t before = headless::Beeps().size();
    std::string text;
    // The space is accepted along with the letters; "1", "2" and "-" are refused, which makes
    // three beeps.
    m.Keys("a1B 2-c\r");
    EXPECT_TRUE(Ask_Letters(10, 10, 10, "^Directory", 1, text));
    EXPECT_EQ(text, "aB c");
    const auto beeps = headless::Beeps();
    ASSERT_EQ(beeps.size() - before, 3u);
    EXPECT_EQ(beeps.back(), std::make_pair(std::uint16_t{500}, std::uint16_t{50}));
  });
}

std::vector<int> g_shapes;
// Runs as the idle hook while the input waits for keys. Start and end line of the cursor are
// packed into one number, start in the high byte.
void Record_Shape() {
  std::uint8_t r, c, s, e;
  bios::Get_Cursor(r, c, s, e);
  g_shapes.push_back(s << 8 | e);
}

TEST(LineInput, CursorShapesAndPlaceRestored) {
  Test_Machine m;
  m.Run_Body([&] {
    Place_Cursor(7, 20);
    // A hidden cursor is an unusual state to come back to, so a routine that merely switched the
    // normal cursor on at the end would fail the last check.
    Hide_Cursor();
    std::uint8_t r0, c0, s0, e0, r1, c1, s1, e1;
    bios::Get_Cursor(r0, c0, s0, e0);
    g_shapes.clear();
    Set_Idle_Hook(Record_Shape);
    // The script has a Locks event ahead of each key, so the hook can record a shape before Ins
    // and another before Enter (0x1C0D).
    headless::Set_Script({{headless::Event::Locks, 0},
                          {headless::Event::Key, 0x5200},   // Ins
                          {headless::Event::Locks, 0},
                          {headless::Event::Key, 0x1C0D}});
    std::string text = "ab";
    Ask_Line(10, 10, 5, "^Edit", 1, text);
    // Taking the hook out right after the call keeps the recorded shapes to this one edit.
    Set_Idle_Hook(nullptr);
    // Stops the test here if too little was recorded, since front and back need a filled list.
    ASSERT_GE(g_shapes.size(), 2u);
    EXPECT_EQ(g_shapes.front(), 6 << 8 | 7);    // overwrite: the normal cursor
    EXPECT_EQ(g_shapes.back(), 4 << 8 | 7);     // insert: the lower half
    bios::Get_Cursor(r1, c1, s1, e1);
    EXPECT_EQ(std::make_tuple(r0, c0, s0, e0), std::make_tuple(r1, c1, s1, e1));
  });
}

}  // namespace
