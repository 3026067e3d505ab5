// The toolkit's basic operations over the machine: direct cell writes into
// video memory, frames and saved windows on the run time's heap, the cursor,
// the key loop with its idle hook, file tests, the directory picker and the
// date and clock texts.
#include "toolkit/toolkit.h"

#include <algorithm>
#include <vector>

#include "machine/bios.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/runtime.h"

namespace {

// Draws text, frames and windows cell by cell and waits for keys, over the bios, dos and run-time
// layers. Drawing takes columns and rows counted from 1 and passes through Attr for the colours
// and Cell for the clipping. The settings, the idle hook, the origin of the last key and the stack
// of saved windows share one module state, reached through State so that its defaults are in place
// first. Windows close in the reverse of the order they opened, Restore_Video has an effect only
// after Toolkit_Init, and Key_Action judges the code that Next_Key gave last.
constexpr int kMaxWindows = 10;
constexpr int kColumns = 80;

// One saved window: the rectangle of cells kept on the heap (the window and
// its shadow cells), and the cursor as it was before the window opened.
struct Saved_Window {
  std::uint32_t cells;   // heap address of the saved cells, row by row
  std::uint32_t bytes;
  std::int16_t left, top, right, bottom;
  std::uint8_t cursor_row, cursor_column, cursor_start, cursor_end;
};

struct Toolkit_State {
  bool ready;            // the defaults below have been filled in
  Saved_Window windows[kMaxWindows];
  std::int32_t open;
  Idle_Hook idle;
  Byte default_fg, default_bg;
  Clock_Settings clock;
  Pick_File_Settings pick;
  Byte start_mode, start_cursor_start, start_cursor_end;
  bool initialised;      // Toolkit_Init has recorded the start-up video
  bool mouse;
  bool key_from_mouse;   // the last code Next_Key gave came from the mouse
  bool mouse_placed;     // ... and carried the pointer's cell:
  std::int16_t mouse_column, mouse_row;
};

rt::Module_State<Toolkit_State> S;

// The module state is zero at program start; the settings that have other
// defaults get them on first use.
Toolkit_State& State() {
  Toolkit_State& s = *S;
  if (!s.ready) {
    // Later calls skip this block, so settings changed through Clock, Pick_Settings or
    // Set_Default_Colours are not reset.
    s.ready = true;
    s.default_fg = 7;
    s.default_bg = 0;
    s.clock = Clock_Settings{};
    s.pick = Pick_File_Settings{};
  }
  return s;
}

// Packs the colours into one attribute byte: 15 on 1 gives 0x1F, and 30 on 1 gives 0x9E, which is
// 14 on 1 with the blink bit.
Byte Attr(Byte fg, Byte bg) {
  // Foreground 16 and above sets the blink bit, as the text attribute does.
  return static_cast<Byte>((fg & 0x0F) | ((bg & 0x07) << 4) | ((fg & 0x10) ? 0x80 : 0));
}

bool On_Screen(int column, int row) {
  return column >= 1 && column <= kColumns && row >= 1 && row <= Screen_Rows();
}

// Cells off the screen are dropped here, so the drawing loops above it can run past an edge
// without a check of their own.
void Cell(int column, int row, Byte ch, Byte attr) {
  if (On_Screen(column, row)) bios::Write_Cell(column, row, ch, attr);
}

// Does not return, so Open_Window can go on after its check knowing that a slot is free.
[[noreturn]] void Fatal(std::string_view reason) {
  con::Write_Line("Fatal Error (Window -- " + std::string(reason) + ")");
  rt::Halt(1);
}

// The bottom edge and the right side come last, so the initialisers in Chars_Of give the six
// common pieces first and then repeat the top and side values.
struct Frame_Chars {
  Byte top_left, top, top_right, side, bottom_left, bottom_right;
  Byte bottom, right_side;
};

Frame_Chars Chars_Of(Byte style) {
  switch (style) {
    case 1: return {218, 196, 191, 179, 192, 217, 196, 179};
    case 2: return {201, 205, 187, 186, 200, 188, 205, 186};
    case 3: return {214, 196, 183, 186, 211, 189, 196, 186};
    case 4: return {213, 205, 184, 179, 212, 190, 205, 179};
    // Any other style is itself the character for every piece: style 219 draws the whole frame
    // with character 219.
    default: return {style, style, style, style, style, style, style, style};
  }
}

}  // namespace

int Screen_Rows() { return 25; }

// ---- Writing --------------------------------------------------------------------

void Put_Text(int column, int row, Byte fg, Byte bg, std::string_view text) {
  const Byte attr = Attr(fg, bg);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    // Only the right edge ends the loop. A text that starts left of column 1 goes on, and its
    // visible part appears from column 1.
    if (c > kColumns) break;
    Cell(c, row, static_cast<Byte>(text[i]), attr);
  }
}

void Put_Default(int column, int row, std::string_view text) {
  Toolkit_State& s = State();
  Put_Text(column, row, s.default_fg, s.default_bg, text);
}

void Set_Default_Colours(Byte fg, Byte bg) {
  Toolkit_State& s = State();
  s.default_fg = fg;
  s.default_bg = bg;
}

void Put_Centred(int row, Byte fg, Byte bg, std::string_view text) {
  // Halving rounds down, so 4 and 5 characters both start at column 38.
  Put_Text(40 - static_cast<int>(text.size()) / 2, row, fg, bg, text);
}

void Put_Between(int left, int right, int row, Byte fg, Byte bg, std::string_view text) {
  int column = (left + right) / 2 - static_cast<int>(text.size()) / 2;
  // A text wider than the span starts at its left edge and runs on past the right one, so the
  // caller cuts it to size first. Between 9 and 70, ten characters start at 39 - 5 = 34.
  Put_Text(std::max(column, std::max(left, 1)), row, fg, bg, text);
}

// Both edges are included, and a rectangle with its edges reversed draws nothing.
void Fill_Area(int left, int top, int right, int bottom, Byte fg, Byte bg, Byte ch) {
  const Byte attr = Attr(fg, bg);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) Cell(c, r, ch, attr);
}

void Frame_Clear(int left, int top, int right, int bottom, Byte fg, Byte bg, Byte style) {
  Fill_Area(left, top, right, bottom, fg, bg, ' ');
  // A frame needs two different columns and two different rows; a narrower area is only blanked.
  if (style == 0 || right <= left || bottom <= top) return;
  const Frame_Chars f = Chars_Of(style);
  const Byte attr = Attr(fg, bg);
  for (int c = left + 1; c < right; ++c) {
    Cell(c, top, f.top, attr);
    Cell(c, bottom, f.bottom, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    Cell(left, r, f.side, attr);
    Cell(right, r, f.right_side, attr);
  }
  Cell(left, top, f.top_left, attr);
  Cell(right, top, f.top_right, attr);
  Cell(left, bottom, f.bottom_left, attr);
  Cell(right, bottom, f.bottom_right, attr);
}

// ---- Saved windows ------------------------------------------------------------------

void Open_Window(int left, int top, int right, int bottom, Byte fg, Byte bg, Byte style) {
  Toolkit_State& s = State();
  if (s.open >= kMaxWindows) Fatal("Too many windows open");
  // The shadow lies one column left and one row below, so at column 1 there is no room for it; the
  // styles then still draw their frame, without a shadow.
  const bool shadow = style >= 5 && style <= 9 && left > 1;

  Saved_Window w{};
  // The saved rectangle includes the shadow and is clamped to the screen, so that only real cells
  // are read here and written back later. A window 9-70 by 3-23 with a shadow saves 8-70 by 3-24:
  // 63 x 22 cells, 2772 bytes.
  w.left = static_cast<std::int16_t>(std::clamp(shadow ? left - 1 : left, 1, kColumns));
  w.top = static_cast<std::int16_t>(std::clamp(top, 1, Screen_Rows()));
  w.right = static_cast<std::int16_t>(std::clamp(right, 1, kColumns));
  w.bottom = static_cast<std::int16_t>(std::clamp(shadow ? bottom + 1 : bottom, 1, Screen_Rows()));
  // Reversed edges still leave one column and one row, so the size below is never zero or
  // negative.
  if (w.right < w.left) w.right = w.left;
  if (w.bottom < w.top) w.bottom = w.top;
  bios::Get_Cursor(w.cursor_row, w.cursor_column, w.cursor_start, w.cursor_end);

  w.bytes = 2u * static_cast<std::uint32_t>((w.right - w.left + 1) * (w.bottom - w.top + 1));
  w.cells = rt::Get_Mem(w.bytes);
  // Each cell takes one word, with the character in the low byte and the attribute in the high
  // byte. Close_Window reads them back in this same order, so the two loops must change together.
  std::uint32_t at = w.cells;
  for (int r = w.top; r <= w.bottom; ++r)
    for (int c = w.left; c <= w.right; ++c, at += 2) mem::Poke_Word(at, bios::Read_Cell(c, r));
  s.windows[s.open++] = w;
  bios::Note_Window_Rows(w.top, w.bottom);   // what a short terminal keeps in view

  // Styles 5-9 are the frames 0-4 with a shadow; the other styles go through unchanged.
  Frame_Clear(left, top, right, bottom, fg, bg, style >= 5 && style <= 9 ? style - 5 : style);
  if (shadow) {
    const Byte attr = Attr(8, 0);
    for (int r = top + 1; r <= bottom + 1; ++r) Cell(left - 1, r, 219, attr);
    // The lower shadow stops two columns short of the right edge: for a window 9-70 it covers
    // columns 9-68.
    for (int c = left; c < left + (right - left - 1); ++c) Cell(c, bottom + 1, 219, attr);
  }
}

void Close_Window() {
  Toolkit_State& s = State();
  // A call with no window open does nothing.
  if (s.open <= 0) return;
  // The newest record goes first. Closing puts back the cells as they were at opening, so whatever
  // was drawn in that area since then is lost.
  const Saved_Window w = s.windows[--s.open];
  std::uint32_t at = w.cells;
  for (int r = w.top; r <= w.bottom; ++r)
    for (int c = w.left; c <= w.right; ++c, at += 2) {
      const std::uint16_t cell = mem::Peek_Word(at);
      bios::Write_Cell(c, r, static_cast<Byte>(cell & 0xFF), static_cast<Byte>(cell >> 8));
    }
  // The block goes back with the same size it was taken with, which is why the record keeps the
  // byte count.
  rt::Free_Mem(w.cells, w.bytes);
  // The window beneath becomes the current one again; with none left, 0 and 0 are noted.
  if (s.open > 0) bios::Note_Window_Rows(s.windows[s.open - 1].top, s.windows[s.open - 1].bottom);
  else bios::Note_Window_Rows(0, 0);
  bios::Set_Cursor_Shape(w.cursor_start, w.cursor_end);
  // These are the machine's own values from Get_Cursor, counted from 0, so they do not go through
  // Place_Cursor.
  bios::Set_Cursor_Position(w.cursor_row, w.cursor_column);
}

int Windows_Open() { return State().open; }

Byte Flash_Line(int column, int row, Byte fg, Byte bg, std::string_view text) {
  std::vector<std::uint16_t> under;
  // Stops at column 80 as Put_Text does. Cells off the screen get a 0 that only keeps the
  // positions aligned, since Cell drops them again when restoring.
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= kColumns; ++i)
    under.push_back(On_Screen(column + static_cast<int>(i), row)
                        ? bios::Read_Cell(column + static_cast<int>(i), row) : 0);
  Put_Text(column, row, fg, bg, text);
  const Byte key = Next_Key();
  for (std::size_t i = 0; i < under.size(); ++i)
    Cell(column + static_cast<int>(i), row, static_cast<Byte>(under[i] & 0xFF),
         static_cast<Byte>(under[i] >> 8));
  return key;
}

// ---- Cursor and video -----------------------------------------------------------------

void Place_Cursor(int column, int row) {
  column = std::clamp(column, 1, kColumns);
  row = std::clamp(row, 1, Screen_Rows());
  bios::Set_Cursor_Position(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

int Cursor_Column() {
  std::uint8_t row, column, start, end;
  bios::Get_Cursor(row, column, start, end);
  return column + 1;
}

int Cursor_Row() {
  std::uint8_t row, column, start, end;
  bios::Get_Cursor(row, column, start, end);
  return row + 1;
}

void Normal_Cursor() {
  if (bios::Colour_Adapter()) bios::Set_Cursor_Shape(6, 7);
  else bios::Set_Cursor_Shape(12, 13);
}

void Half_Cursor() {
  if (bios::Colour_Adapter()) bios::Set_Cursor_Shape(4, 7);
  else bios::Set_Cursor_Shape(7, 13);
}

void Full_Cursor() {
  if (bios::Colour_Adapter()) bios::Set_Cursor_Shape(0, 7);
  else bios::Set_Cursor_Shape(0, 13);
}

// Bit 5 of the start line switches the text cursor off; any of the other cursor shapes brings it
// back.
void Hide_Cursor() { bios::Set_Cursor_Shape(0x20, 0); }

// Records the state at the time of the call, so it belongs before the program changes the mode or
// the cursor.
void Toolkit_Init() {
  Toolkit_State& s = State();
  std::uint8_t row, column;
  s.start_mode = bios::Video_Mode();
  bios::Get_Cursor(row, column, s.start_cursor_start, s.start_cursor_end);
  s.mouse = bios::Mouse_Present();
  s.initialised = true;
}

void Restore_Video() {
  Toolkit_State& s = State();
  if (!s.initialised) return;
  // The mode is put back before the cursor shape, so the shape is applied in the mode it was
  // recorded in.
  if (bios::Video_Mode() != s.start_mode) con::Text_Mode(s.start_mode);
  bios::Set_Cursor_Shape(s.start_cursor_start, s.start_cursor_end);
}

// ---- Keys ------------------------------------------------------------------------------

Byte Next_Key() {
  for (;;) {
    if (bios::Mouse_Event_Available()) {
      const Byte code = bios::Read_Mouse_Event();
      Toolkit_State& s = State();
      s.key_from_mouse = code != 0;
      int column = 0, row = 0;
      s.mouse_placed = code != 0 && bios::Mouse_Event_Cell(column, row);
      s.mouse_column = static_cast<std::int16_t>(column);
      s.mouse_row = static_cast<std::int16_t>(row);
      if (code != 0) return code;
    }
    if (bios::Key_Available()) {
      const std::uint16_t word = bios::Read_Key();
      State().key_from_mouse = false;
      State().mouse_placed = false;
      const Byte ch = static_cast<Byte>(word & 0xFF);
      if (ch != 0) return ch;
      return static_cast<Byte>(128 + ((word >> 8) & 0x7F));
    }
    // The idle hook shows the clock: one wake-up a second, just after the
    // second changes, is all it needs (a key or a lock change wakes at once).
    if (Idle_Hook hook = State().idle) hook();
    bios::Wait_For_Input(bios::Ms_To_Next_Second() + 1);
  }
}

// Call it before the next Next_Key, whose result replaces the recorded origin. A typed 130 becomes
// 386, while 130 from the mouse stays kMouseLeft; the int result makes room for values above 255.
int Key_Action(Byte key) {
  const bool mouse_code = key >= kMouseUp && key <= kMouseLeftButton;
  return mouse_code && !State().key_from_mouse ? 256 + key : key;
}

bool Mouse_Cell(int& column, int& row) {
  const Toolkit_State& s = State();
  if (!s.key_from_mouse || !s.mouse_placed) return false;
  column = s.mouse_column;
  row = s.mouse_row;
  return true;
}

bool In_Screen(int column, int row) { return column >= 1 && column <= 80 && row >= 1 && row <= Screen_Rows(); }

void Set_Idle_Hook(Idle_Hook hook) { State().idle = hook; }
bool Caps_Lock_On() { return (bios::Shift_Flags() & 0x40) != 0; }
bool Num_Lock_On() { return (bios::Shift_Flags() & 0x20) != 0; }

// ---- Files --------------------------------------------------------------------------------

bool File_Exists(std::string_view name) {
  if (name.empty()) return false;
  dos::Search s{};
  // 63 sets all six attribute bits, so a directory or a hidden file counts as well, and a name
  // with wildcards is found if anything matches it.
  return dos::Find_First(name, 63, s) == 0;
}

std::string File_Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t sep = name.find_last_of("\\/:");
  // A dot before the last separator belongs to a directory: "C:\A.B\FILE" has no extension, while
  // "A.B\X.TXT" gives "TXT".
  if (dot == std::string_view::npos || (sep != std::string_view::npos && sep > dot)) return {};
  return std::string(name.substr(dot + 1));
}

// Gives the live settings, not a copy; Pick_File reads them as it starts, so changes count from
// the next call.
Pick_File_Settings& Pick_Settings() { return State().pick; }

// ---- Texts --------------------------------------------------------------------------------

std::string Date_Text() {
  static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[] = {"January", "February", "March", "April",
                                            "May", "June", "July", "August",
                                            "September", "October", "November", "December"};
  const dos::Date d = dos::Get_Date();
  // The remainder keeps the index inside the seven names, and a month outside 1-12 falls back to
  // the first name in the same way.
  std::string text = kDays[d.weekday % 7];
  text += ' ';
  text += kMonths[(d.month >= 1 && d.month <= 12) ? d.month - 1 : 0];
  text += ' ' + std::to_string(d.day) + ", " + std::to_string(d.year);
  return text;
}

Clock_Settings& Clock() { return State().clock; }

std::string Clock_Text(int hour, int minute, int second) {
  auto two = [](int v) {
    std::string t = std::to_string(v);
    return t.size() < 2 ? "0" + t : t;
  };
  // Hours 13-23 become 1-11 and the others stay as they are; the suffix below is chosen by the
  // original hour, so 12 is p.m.
  const int shown = hour >= 13 ? hour - 12 : hour;
  // The leading space keeps the text at 13 characters for any valid time, so a redraw covers the
  // previous one completely.
  std::string text = shown < 10 ? " " + std::to_string(shown) : std::to_string(shown);
  text += ":" + two(minute) + ":" + two(second);
  text += hour >= 12 ? " p.m." : " a.m.";
  return text;
}

// Takes no arguments and gives no result, so it can be passed to Set_Idle_Hook as it is.
void Show_Clock() {
  const dos::Time t = dos::Get_Time();
  const Clock_Settings& c = Clock();
  Put_Text(c.column, c.row, c.fg, c.bg, Clock_Text(t.hour, t.minute, t.second));
  bios::Note_Clock_Row(c.row);   // the row a short terminal gives up first
}

std::string Strip_Char(std::string_view text, char mode, char ch) {
  std::string out(text);
  switch (mode) {
    case 'L': case 'l':
      // When the text holds nothing but the character, no other one is found and the whole text is
      // erased.
      out.erase(0, out.find_first_not_of(ch) == std::string::npos ? out.size() : out.find_first_not_of(ch));
      break;
    case 'R': case 'r': {
      const std::size_t last = out.find_last_not_of(ch);
      // The last character to keep is at last, so the cut begins one after it; a text made up only
      // of the character is cut from 0.
      out.erase(last == std::string::npos ? 0 : last + 1);
      break;
    }
    case 'B': case 'b':
      // Both ends are done as a left pass and then a right pass over its result, so characters
      // inside the text stay.
      return Strip_Char(Strip_Char(text, 'L', ch), 'R', ch);
    case 'A': case 'a':
      // std::remove only moves the kept characters forward and gives their new end; the erase then
      // drops the leftover tail.
      out.erase(std::remove(out.begin(), out.end(), ch), out.end());
      break;
    // An unknown mode leaves the text unchanged.
    default:
      break;
  }
  return out;
}
