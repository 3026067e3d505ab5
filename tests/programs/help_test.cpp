// The help window of the main menu.
#include <gtest/gtest.h>

#include <string>

#include "programs/colours/colours.h"
#include "programs/editors/help.h"
#include "support/headless.h"
#include "support/machine_fixture.h"
#include "support/screen_snapshot.h"

namespace {

// The scheme takes effect through Apply_Colours, so that call comes last. The tests then expect 11
// on 1, 0x1B, for the frame and 14 on 1, 0x1E, for the text.
void Use_Help_Colours() {
  Reset_Colours();
  Scheme().help_window_fg = 11;
  Scheme().help_window_bg = 1;
  Scheme().help_text_fg = 14;
  Scheme().help_text_bg = 1;
  Apply_Colours();
}

TEST(Help, KeyLinesTitleAndFooter) {
  Test_Machine m;
  m.Run_Body([&] {
    Use_Help_Colours();
    // The window waits for a key that was not queued, so the exception leaves it open for the
    // checks below.
    EXPECT_THROW(Show_Help(), headless::Out_Of_Keys);
    const char* lines[] = {"F1 context sensitive help ",          "F2 add, delete or edit menu entries",
                           "F3 DOS directory screen ",            "F4 run a DOS shell ",
                           "F5 setup Tolvane colours",            "F6 add or edit menu titles",
                           "F7 go to DOS for one command"};
    for (int i = 0; i < 7; ++i) {
      const std::string text = lines[i];
      // One character more than the text is compared, so the column after it must be blank too.
      // Index 20 is screen column 21.
      EXPECT_EQ(headless::Screen_Row(7 + i).substr(20, text.size() + 1), text + " ") << "row " << 7 + i;
      EXPECT_EQ(headless::Attribute_At(21, 7 + i), 0x1E);
    }
    EXPECT_EQ(headless::Screen_Row(5).substr(35, 9), " H E L P ");
    EXPECT_EQ(headless::Attribute_At(36, 5), 0x0E);
    EXPECT_EQ(headless::Screen_Row(19).substr(29, 21), "Press Any Key to Exit");
    EXPECT_EQ(headless::Attribute_At(30, 19), 0x70);
    EXPECT_EQ(headless::Char_At(1, 5), 218);
    EXPECT_EQ(headless::Attribute_At(1, 5), 0x1B);
    // The three credit lines, each centred between columns 1 and 80 in the
    // help text colours, the rest of its row inside the frame blank.
    const struct {
      // Columns count from 1. The first credit has 47 characters, so centring puts it at 40 - 23 =
      // 17.
      int row, column;
      std::string text;
    } credits[] = {
        {15, 17, "TOLVANE, the DOS program menu, rebuilt in C++20"},
        {16, 9, "for Linux terminals, over a DOS and PC BIOS machine of its own"},
        {17, 12, "Its screens, keys and menu files work as they always did"},
    };
    for (const auto& c : credits) {
      std::string row(78, ' ');
      // The 78 characters stand for columns 2 to 79, between the two sides of the frame, so column
      // 17 becomes index 15. Comparing the whole row also catches stray text beside the credit.
      row.replace(std::size_t(c.column - 2), c.text.size(), c.text);
      EXPECT_EQ(headless::Screen_Row(c.row).substr(1, 78), row) << "row " << c.row;
      for (int column = c.column; column < c.column + int(c.text.size()); ++column)
        EXPECT_EQ(headless::Attribute_At(column, c.row), 0x1E) << "row " << c.row << ", column " << column;
    }
  });
}

TEST(Help, AnyKeyRestoresTheScreen) {
  // BIOS key words, scan code in the high byte and character in the low one: a, F10 and Esc. F10
  // has character 0 and must still count as one whole key press, with nothing left in the queue.
  for (std::uint16_t word : {std::uint16_t(0x1E61), std::uint16_t(0x4400), std::uint16_t(0x011B)}) {
    SCOPED_TRACE(word);
    Test_Machine m;
    m.Run_Body([&] {
      Use_Help_Colours();
      // A patterned background, a text in other colours and a moved cursor make it likely that an
      // incomplete restore shows up in the comparison.
      Fill_Area(1, 1, 80, 25, 3, 1, 176);
      Put_Text(10, 10, 15, 4, "the main menu");
      Place_Cursor(12, 20);
      const Snapshot before = Take_Snapshot();
      m.Key(word);
      Show_Help();
      EXPECT_EQ(Take_Snapshot(), before);
      EXPECT_EQ(Windows_Open(), 0);
      EXPECT_EQ(headless::Keys_Left(), 0u);
    });
  }
}

}  // namespace
