// The pop-up menu. Run_Menu works on a copy of the caller's record: it
// normalises the labels, fits the items to the screen, works out the box,
// draws it (in a saved window when asked) and runs the key loop, handing
// every key to the caller's hook before acting on it.
#include "toolkit/menu.h"

#include <algorithm>
#include <string>

#include "machine/bios.h"

namespace {

// Stands in for a missing hook, so the key loop can call one without a test.
void No_Hook(Byte&, std::int16_t&, std::int16_t&) {}

// Everything the drawing and the key loop need, worked out once.
struct Layout {
  int count, columns, labels, width;   // items, item columns, label kind, item width w
  int left, top, right, bottom;
  int style, title_rows, s;            // box style, T, 1 for a framed style
  std::string items[30];
};

// Copies the items with their labels in front and settles which label kind is in force. Chosen
// reads the same kind, so the keys that work match the labels shown.
void Normalise_And_Label(const Menu_Record& m, Layout& l) {
  l.count = std::clamp<int>(m.item_count, 0, 30);
  l.columns = m.columns == 0 ? 1 : m.columns;
  l.labels = m.labels;
  // A choosing key is a single digit, so number labels reach only item 9. Ten items therefore get
  // F1 to F10 and more than ten get letters.
  if (l.count == 10 && l.labels == 1) l.labels = 3;
  if (l.count > 10 && (l.labels == 1 || l.labels == 3)) l.labels = 2;
  if (l.labels > 4 || l.count > 26) l.labels = 0;

  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int n = 1; n <= l.count; ++n) {
    std::string label;
    switch (l.labels) {
      case 1: label = std::to_string(n) + " "; break;
      case 2: label = std::string(1, kLetters[n - 1]) + " "; break;
      case 3:
        if (l.count < 10) label = "F" + std::to_string(n) + " ";
        else label = n < 10 ? "F" + std::to_string(n) + "  " : "F10 ";
        break;
      default: break;
    }
    l.items[n - 1] = (label + m.items[n - 1].Text()).substr(0, 50);
  }
}

void Fit_And_Place(const Menu_Record& m, Layout& l) {
  int w = 0;
  for (int n = 0; n < l.count; ++n) w = std::max(w, static_cast<int>(l.items[n].size()));

  l.style = m.box_style > 9 ? 0 : m.box_style;
  // The columns taken by frame and shadow for each group of styles.
  const int f = l.style == 0 ? 0 : l.style <= 4 ? 2 : l.style == 5 ? 1 : 3;
  const int room = 79 - 2 * m.margin - f;
  int c = l.columns;
  if (room < c * (w + 1)) {
    // Wide items are fitted in one of two ways. With margin 3, style 1 and 2 columns, room is 79 -
    // 6 - 2 = 71. Items of 40 need 82, and 76 even when narrowed by three, so one column is
    // dropped. Items of 36 need 74 but only 68 when narrowed, so both columns stay and the width
    // becomes 71 / 2 - 1 = 34.
    if (room < c * (w - 2)) {
      while (c > 0 && room < c * (w + 1)) --c;
      if (c == 0) {
        w = room - 1;
        c = 1;
      }
    } else {
      w = room / c - 1;
    }
  }
  w = std::max(w, 0);   // a margin wider than the screen leaves no room at all
  l.columns = c;
  l.width = w;
  // Pads or cuts every item to the same width, so the highlight bar has one length and the columns
  // line up.
  for (int n = 0; n < l.count; ++n) l.items[n].resize(static_cast<std::size_t>(w), ' ');

  const int big_w = 2 * m.margin + c * (w + 1) + f;
  l.left = m.left == 0 ? (80 - big_w) / 2 : m.left;
  if (l.left + big_w >= 80) {
    l.right = 80;
    l.left = 81 - big_w;
  } else {
    l.right = l.left + big_w;
  }
  l.left = std::max(l.left, 1);

  const int screen = Screen_Rows();
  // Rounds up to whole rows: 17 items in 2 columns take 9 rows.
  int r = l.count / c + (l.count % c ? 1 : 0);
  int t = (m.title1.Empty() ? 0 : 1) + (m.title2.Empty() ? 0 : 1);
  // One blank row separates the titles from the items, and style 5 adds a row for its top bar.
  if (t > 0) ++t;
  if (l.style == 5) ++t;
  const int d = l.style == 0 ? 0 : l.style <= 5 ? 2 : 3;
  int h = r + d + t + (t > 0 ? 1 : 0);
  if (h > screen) {
    // Items that don't fit are dropped from the count, so they are neither drawn nor reachable by
    // key.
    l.count = std::clamp(c * (screen - d - t - (t > 0 ? 1 : 0)), 0, l.count);
    h = 25;
  }
  l.top = m.top == 0 ? (screen - h) / 2 + 1 : m.top;
  if (l.top + h - 1 > screen) {
    // Styles from 5 up stop one row earlier, because Draw_Box puts their shadow on the row below
    // the box.
    l.bottom = l.style <= 4 ? screen : screen - 1;
    l.top = screen - h;
  } else {
    l.bottom = l.style <= 4 ? l.top + h : l.top + h - 1;
  }
  // A menu taller than the screen still stays on it.
  l.top = std::max(l.top, 1);
  l.bottom = std::min(l.bottom, screen);
  l.title_rows = t;
  l.s = l.style == 0 ? 0 : 1;
}

// Items run row by row. With top 8, 2 columns and 3 title rows, items 1 and 2 land on row 8 + 1 +
// 3 = 12 and item 3 on row 13. A box without a frame starts one row higher.
int Item_Row(const Layout& l, int k) {
  return l.top + k / l.columns + (k % l.columns ? 1 : 0) + l.title_rows - (l.style == 0 ? 1 : 0);
}

int Item_Column(const Menu_Record& m, const Layout& l, int k) {
  // The last item of a row divides evenly, so a remainder of 0 stands for the last column: item 4
  // of 2 columns is in column 2.
  const int c = k % l.columns == 0 ? l.columns : k % l.columns;
  return l.left + m.margin + (l.width + 1) * (c - 1) + l.s + 1;
}

void Draw_Item(const Menu_Record& m, const Layout& l, int k, bool highlighted) {
  // Numbers outside the menu draw nothing, so an empty menu needs no special case in Run_Menu.
  if (k < 1 || k > l.count) return;
  const int row = Item_Row(l, k), column = Item_Column(m, l, k);
  if (highlighted) {
    // The marker sits in the cell left of the text, and the normal state must overwrite it with a
    // blank or it would stay behind.
    Put_Text(column - 1, row, m.frame_fg, m.highlight_bg, "\x10");
    Put_Text(column, row, m.highlight_fg, m.highlight_bg, l.items[k - 1]);
  } else {
    Put_Text(column - 1, row, m.normal_fg, m.normal_bg, " ");
    Put_Text(column, row, m.normal_fg, m.normal_bg, l.items[k - 1]);
  }
}

void Draw_Box(const Menu_Record& m, const Layout& l, bool in_window) {
  // The shadow uses the column left of the box, so a box at column 1 gets none.
  const bool shadow = l.style >= 5 && l.left > 1;
  if (in_window) {
    Open_Window(l.left, l.top, l.right, l.bottom, m.normal_fg, m.normal_bg, static_cast<Byte>(l.style));
  } else {
    Fill_Area(l.left, l.top, l.right, l.bottom, m.normal_fg, m.normal_bg, ' ');
    if (shadow) {
      Fill_Area(l.left - 1, l.top + 1, l.left - 1, l.bottom + 1, 0, 0, ' ');
      Fill_Area(l.left, l.bottom + 1, l.right - 2, l.bottom + 1, 0, 0, ' ');
    }
  }
  if (l.style >= 1 && l.style <= 4) {
    Frame_Clear(l.left, l.top, l.right, l.bottom, m.frame_fg, m.normal_bg, static_cast<Byte>(l.style));
  } else if (l.style >= 6) {
    // Styles 6 to 9 are frames 1 to 4 with a shadow.
    Frame_Clear(l.left, l.top, l.right, l.bottom, m.frame_fg, m.normal_bg, static_cast<Byte>(l.style - 5));
  } else if (l.style == 5) {
    const int span = l.right - l.left + 1;
    Put_Text(l.left, l.top, m.frame_fg, m.normal_bg, std::string(static_cast<std::size_t>(span), '\xDF'));
    Put_Text(l.left, l.top + l.title_rows - 1, m.frame_fg, m.normal_bg,
             std::string(static_cast<std::size_t>(span), '\xC4'));
  }
  if (!m.title1.Empty()) Put_Between(l.left, l.right, l.top + l.s, m.highlight_fg, m.normal_bg, m.title1);
  if (!m.title2.Empty())
    Put_Between(l.left, l.right, l.top + l.s + (l.title_rows == 2 ? 0 : 1), m.highlight_fg, m.normal_bg,
                m.title2);
}

// The item that a movement key gives, or 0 when it gives none.
int Moved(const Layout& l, Byte key, int i) {
  const int n = l.count, c = l.columns;
  switch (Key_Action(key)) {
    case ' ': case kRight: return i + 1 > n ? 1 : i + 1;
    case kLeft: return i - 1 < 1 ? n : i - 1;
    case kHome: return 1;
    case kEnd: return n;
    // Past the bottom, the highlight goes to the top of the next column: with 16 items in 2
    // columns, 15 gives 17 % 2 + 1 = 2, and 16 gives 1.
    case kDown: return i + c > n ? (i + c) % c + 1 : i + c;
    case kUp: {
      if (i - c >= 1) return i - c;
      // The reverse of the step down: with 16 items in 2 columns, item 1 gives j = 14 and then 16,
      // while item 2 gives j = 15 and stays there because 17 is beyond the last item.
      const int j = c * (n / c) + i - c - 1;
      return j + c <= n ? j + c : j;
    }
    // Mouse movement up or down stops at the edge instead of wrapping round.
    case kMouseUp: return i - c >= 1 ? i - c : i;
    case kMouseDown: return i + c <= n ? i + c : i;
    case kMouseLeft: return (i >= 2 && i % c != 1) ? i - 1 : i;
    case kMouseRight: return (i + 1 <= n && i % c != 0) ? i + 1 : i;
    default: return 0;
  }
}

// The item whose line (its marker cell, label and text) holds the cell, or 0.
int Item_At(const Menu_Record& m, const Layout& l, int column, int row) {
  for (int k = 1; k <= l.count; ++k) {
    const int left = Item_Column(m, l, k) - 1;
    if (row == Item_Row(l, k) && column >= left && column <= left + l.width) return k;
  }
  return 0;
}

// The item that a choosing key picks under the labels in force, or 0.
int Chosen(const Layout& l, Byte key) {
  int k = 0;
  if (key >= '1' && key <= '9' && (l.labels == 1 || l.labels == 3)) k = key - '0';
  else if (key >= 'A' && key <= 'Z' && l.labels == 2) k = key - 'A' + 1;
  else if (key >= kF1 && key <= kF10 && l.labels == 3) k = key - kF1 + 1;
  // A label key beyond the last item counts as no choice, and Run_Menu then tries it as a movement
  // key.
  return k <= l.count ? k : 0;
}

}  // namespace

void Menu_Defaults(Menu_Record& menu) {
  // Clears titles and items left from earlier use, so callers must fill them in after this call.
  menu = Menu_Record{};
  const bool colour = bios::Colour_Adapter();
  menu.item_count = 0;
  menu.columns = 1;
  menu.labels = 1;
  menu.left = 0;
  menu.top = 0;
  menu.box_style = 5;
  menu.highlight_fg = 15;
  menu.highlight_bg = colour ? 4 : 0;
  menu.normal_fg = 7;
  menu.normal_bg = colour ? 1 : 0;
  menu.frame_fg = colour ? 12 : 15;
  menu.margin = 5;
  menu.esc_allowed = true;
  menu.hook = No_Hook;
}

void Run_Menu(const Menu_Record& menu, bool in_window, std::int16_t& item, std::int16_t& code) {
  const Menu_Record m = menu;
  Layout l{};
  Normalise_And_Label(m, l);
  Fit_And_Place(m, l);

  std::uint8_t cursor_row, cursor_column, cursor_start, cursor_end;
  bios::Get_Cursor(cursor_row, cursor_column, cursor_start, cursor_end);
  Hide_Cursor();

  Draw_Box(m, l, in_window);
  for (int k = 1; k <= l.count; ++k) Draw_Item(m, l, k, false);
  if (l.count > 0) item = static_cast<std::int16_t>(std::clamp<int>(item, 1, l.count));
  Draw_Item(m, l, item, true);

  code = 0;
  const Menu_Hook hook = m.hook ? m.hook : No_Hook;
  for (;;) {
    Byte key = Next_Key();
    const std::int16_t before = item;
    hook(key, item, code);
    if (item != before) {
      Draw_Item(m, l, before, false);
      Draw_Item(m, l, item, true);
    }
    if (key == 0) break;
    if (key >= 'a' && key <= 'z') key = static_cast<Byte>(key - 'a' + 'A');

    int next = 0;
    bool end = false;
    const int action = Key_Action(key);
    // The pointer is absolute: a move highlights the item under it, a left
    // click chooses that item, and what is on no item does nothing; the
    // right button is Esc only on the screen, as beside it the terminal's
    // own menu is meant.
    int column = 0, row = 0;
    const bool pointed = action >= kMouseUp && action <= kMouseLeftButton && Mouse_Cell(column, row);
    if (pointed && action != kMouseRightButton) {
      next = Item_At(m, l, column, row);
      if (next == 0) continue;
      end = action == kMouseLeftButton;
    } else if (pointed && !In_Screen(column, row)) {
      continue;
    } else if (action == kEnter || action == kMouseLeftButton) {
      code = 0;
      break;
    } else if (action == kEsc || action == kMouseRightButton) {
      if (m.esc_allowed) {
        code = 1;
        break;
      }
      next = l.count;
    } else if (const int k = Chosen(l, key); k != 0) {
      next = k;
      end = true;
    } else if (l.count > 0) {
      next = Moved(l, key, item);
    }
    if (next >= 1 && next <= l.count && next != item) {
      Draw_Item(m, l, item, false);
      item = static_cast<std::int16_t>(next);
      Draw_Item(m, l, item, true);
    }
    if (end) {
      code = 0;
      break;
    }
  }

  if (in_window) Close_Window();
  bios::Set_Cursor_Shape(cursor_start, cursor_end);
  bios::Set_Cursor_Position(cursor_row, cursor_column);
}
