#include "programs/colours/colour_setup.h"

#include <algorithm>
#include <cstdint>

#include "programs/colours/colours.h"
#include "programs/colours/popup.h"
#include "machine/console.h"
#include "toolkit/menu.h"
#include "toolkit/toolkit.h"

namespace {

struct Category {
  const char* text;
  int fg_byte, bg_byte;   // scheme bytes; -1 for none
};

constexpr Category kCategories[] = {
    {"Main Screen Colours", 1, 0},
    {"Highlighted Menu  Topic Colours", 2, 3},
    {"Non Highlighted Menu Topic Colours", 4, 5},
    {"Menu Box Colour", 6, -1},
    {"Main Screen Text", 7, 8},
    {"Program Information Screen Window Colours", 12, 11},
    {"Program Information Screen Text Colours", 9, 10},
    {"Program Information Screen Help Message Text Colours", 13, 14},
    {"Program Information Screen Highlighted Field Colours", 15, 16},
    {"Non Highlighted Program Information Screen Colours", 17, 18},
    {"Help Window Colours", 19, 20},
    {"Help Window Text Colours", 21, 22},
    {"Menu Box Style", -1, -1},
};
constexpr int kCategoryCount = 13;
// Menu items count from 1, so this is kCategories[12], the entry with no scheme bytes. It must
// stay last, because items below it are taken as colour pairs.
constexpr int kBoxItem = 13;

// The menu box is drawn on the background of the other menu topics.
constexpr int kBoxBackgroundByte = 5;

constexpr int kGridRows = 16, kGridColumns = 8;

// The fixed colours of both lists: highlight light grey on black, the rest
// black on light grey.
void List_Layout(Menu_Record& m, Byte box_style) {
  m.labels = 1;
  m.columns = 1;
  m.left = 0;
  m.top = 4;
  m.box_style = box_style;
  m.highlight_fg = 7;
  m.highlight_bg = 0;
  m.normal_fg = 0;
  m.normal_bg = 7;
  m.frame_fg = 0;
  m.margin = 3;
  m.esc_allowed = true;
}

// Redrawn after each key: the sample takes the chosen pair, the instructions keep black on light
// grey.
void Show_Sample(Colour_Pair chosen) {
  for (int row = 10; row <= 13; ++row) Put_Text(40, row, chosen.fg, chosen.bg, "SAMPLE TEXT");
  Put_Text(2, 5, 0, 7, "Use the arrow keys to select");
  Put_Text(2, 6, 0, 7, "the foreground and background colours");
  Put_Text(2, 7, 0, 7, "Esc to exit and save changes");
}

}  // namespace

Colour_Pair Choose_Colours(Byte foreground, Byte background) {
  Open_Titled_Popup(60, 3, 10, 19, "Colours");
  for (int r = 1; r <= kGridRows; ++r)
    for (int c = 1; c <= kGridColumns; ++c) {
      con::Text_Color(Byte(r - 1));
      con::Text_Background(Byte(c - 1));
      con::Go_To_XY(c, r);
      con::Write("X");
    }

  // A scheme byte beyond the grid (a hand-made file) starts on its edge.
  Colour_Pair chosen{std::min<Byte>(foreground, kGridRows - 1), std::min<Byte>(background, kGridColumns - 1)};
  con::Go_To_XY(chosen.bg + 1, chosen.fg + 1);
  Show_Sample(chosen);

  for (bool done = false; !done;) {
    const Byte key = Next_Key();
    int c = con::Where_X(), r = con::Where_Y();
    const int action = Key_Action(key);
    // The pointer is absolute: a move or a left click on a square of the
    // grid goes to that square, the right button on the screen is Esc, and
    // anything else the mouse does is nothing.
    if (int column = 0, row = 0; action >= kMouseUp && action <= kMouseLeftButton && Mouse_Cell(column, row)) {
      int left, top, right, bottom;
      con::Get_Window(left, top, right, bottom);
      const int gc = column - left + 1, gr = row - top + 1;
      if (action == kMouseRightButton) {
        if (In_Screen(column, row)) break;
      } else if (gc >= 1 && gc <= kGridColumns && gr >= 1 && gr <= kGridRows) {
        c = gc;
        r = gr;
      }
    }
    switch (action) {
      case kUp: r = std::max(r - 1, 1); break;
      case kDown: r = std::min(r + 1, kGridRows); break;
      case kLeft: c = std::max(c - 1, 1); break;
      case kRight: c = std::min(c + 1, kGridColumns); break;
      case kEsc: done = true; break;
      default: break;
    }
    chosen = {Byte(r - 1), Byte(c - 1)};
    con::Go_To_XY(c, r);
    Show_Sample(chosen);
  }
  Close_Popup();
  return chosen;
}

void Choose_Box_Style() {
  // A style outside the list is drawn as "No Box", so the list starts there.
  const auto style = [] { return Box_Style() < kBoxStyles ? Box_Style() : 0; };
  std::int16_t item = std::int16_t(style() + 1);
  for (;;) {
    con::Clr_Scr();
    Fill_Area(1, 3, 80, 25, 0, 7, 176);

    Menu_Record m;
    Menu_Defaults(m);
    m.title1 = "Define Menu Box Type";
    m.title2 = "Use Arrow Keys and Enter to Choose, Esc Save";
    for (int i = 0; i < kBoxStyles; ++i) m.items[i] = Box_Style_Name(i);
    // Blanks after the first name make every item of the list 50 wide.
    m.items[0] = std::string(Box_Style_Name(0)).append(50 - 6, ' ');
    m.item_count = kBoxStyles;
    // The list's own frame is drawn in the current style, so each pass previews the last choice.
    List_Layout(m, Byte(style()));
    // Must follow List_Layout, which sets this to 1.
    m.labels = 2;

    std::int16_t code = 0;
    Run_Menu(m, true, item, code);
    // Leaving keeps the style set by the last Enter; Set_Up_Colours saves it afterwards.
    if (code != 0) return;
    // Item 3 is style 2, since styles count from 0.
    Set_Box_Style(std::uint16_t(item - 1));
  }
}

void Set_Up_Colours() {
  con::Text_Color(15);
  con::Text_Background(0);
  con::Clr_Scr();
  Normal_Cursor();
  // Declared outside the loop so the menu reopens on the entry last used.
  std::int16_t item = 1;
  for (;;) {
    con::Clr_Scr();
    Menu_Record m;
    Menu_Defaults(m);
    m.title1 = "Set Up Screen Colours";
    m.title2 = "Use Arrow Keys and Enter to Choose, Esc to Exit";
    for (int i = 0; i < kCategoryCount; ++i) m.items[i] = kCategories[i].text;
    m.item_count = kCategoryCount;
    List_Layout(m, 5);

    std::int16_t code = 0;
    Run_Menu(m, true, item, code);
    if (code != 0) return;

    if (item == kBoxItem) {
      Choose_Box_Style();
    } else if (item >= 1 && item < kBoxItem) {
      const Category& k = kCategories[item - 1];
      // Menu Box Colour has no background of its own: the chooser opens on byte 5, and a
      // background picked there is dropped below so that the other topics keep theirs.
      const int bg_byte = k.bg_byte >= 0 ? k.bg_byte : kBoxBackgroundByte;
      const Colour_Pair chosen = Choose_Colours(Scheme_Byte(k.fg_byte), Scheme_Byte(bg_byte));
      Scheme_Byte(k.fg_byte) = chosen.fg;
      if (k.bg_byte >= 0) Scheme_Byte(k.bg_byte) = chosen.bg;
    }
    Save_Colours();
  }
}
