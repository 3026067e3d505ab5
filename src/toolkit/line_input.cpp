// Line input in a small box: works out where the box, the prompt and the
// input area go, then edits a copy of the text until Enter or Esc. The three
// variants differ only in what they accept and how they show it.
#include "toolkit/line_input.h"

#include <algorithm>

#include "machine/bios.h"

namespace {

enum class Variant { Line, Secret, Letters };

constexpr Byte kBoxFg = 15, kBoxBg = 0, kAreaFg = 0, kAreaBg = 7;
constexpr Byte kMask = 15, kUnfilled = 250;

// Letters takes the space and the unaccented letters; the other two variants take every printable
// ASCII character.
bool Accepts(Variant v, Byte key) {
  if (v == Variant::Letters)
    return key == ' ' || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
  return key >= 32 && key <= 126;
}

void Draw_Area(Variant v, int column, int row, int length, const std::string& text) {
  // Starts from a row of fill characters, so erased text disappears without a separate clearing
  // step.
  std::string cells(static_cast<std::size_t>(length), static_cast<char>(kUnfilled));
  for (std::size_t i = 0; i < text.size() && i < cells.size(); ++i)
    cells[i] = v == Variant::Secret ? static_cast<char>(kMask) : text[i];
  Put_Text(column, row, kAreaFg, kAreaBg, cells);
}

// Places the box, then edits a copy of `text` and writes it back only on Enter. The return value
// tells whether that happened.
bool Ask(Variant v, Byte column_in, Byte row_in, Byte length_in, std::string_view prompt, Byte style,
         std::string& text) {
  const int length = length_in;
  const bool framed = style != 0;
  const char mark = prompt.empty() ? '\0' : prompt.front();
  const bool marked = mark == '^' || mark == '_';
  const std::string_view shown = marked ? prompt.substr(1) : prompt;
  // A mark needs a frame and at least one character after it. Without a frame the mark is still
  // dropped, and the prompt stands in front of the input.
  const bool on_top = framed && prompt.size() >= 2 && mark == '^';
  const bool on_bottom = framed && prompt.size() >= 2 && mark == '_';
  const bool on_row = !on_top && !on_bottom;
  const int shown_length = static_cast<int>(shown.size());

  // A prompt on the input row adds to the width, while one on the frame only has to fit: length 8
  // and a prompt of 10 give 19 on the row but 11 on the frame.
  const int width = on_row ? length + shown_length + 1 : std::max(length, shown_length) + 1;
  int column = column_in == 0 ? 2 : column_in;
  if (column + width >= 82) column = std::max(1, 81 - width);
  int row = row_in;
  // Row 2 also stands in for an input row below the screen, which the frame
  // check alone lets through when the row above it is the last one.
  const int checked = framed ? row - 1 : row;
  // A framed box needs a line above the input: row 1 gives checked = 0 and moves to row 2, which
  // leaves row 1 for the top frame line.
  if (checked < 1 || checked > Screen_Rows() || row > Screen_Rows()) row = 2;

  if (framed) Frame_Clear(column, row - 1, column + width, row + 1, kBoxFg, kBoxBg, style);
  // A top prompt starts just after the left corner, while a bottom one is placed so that its last
  // character stands just before the right corner.
  if (on_top) Put_Text(column + 1, row - 1, kBoxFg, kBoxBg, shown);
  else if (on_bottom) Put_Text(column + width - shown_length, row + 1, kBoxFg, kBoxBg, shown);
  else Put_Text(framed ? column + 1 : column, row, kBoxFg, kBoxBg, shown);

  const int area = on_row ? column + shown_length + (framed ? 1 : 0) : column + 1;

  std::uint8_t saved_row, saved_column, saved_start, saved_end;
  bios::Get_Cursor(saved_row, saved_column, saved_start, saved_end);

  // Text longer than the field is cut here, and Enter then stores the cut version.
  std::string edit = text.substr(0, static_cast<std::size_t>(length));
  const int last = std::max(length - 1, 0);   // the cursor never leaves the field
  int at = std::min(static_cast<int>(edit.size()), last);
  bool insert = false;
  Normal_Cursor();

  bool stored = false;
  // Each pass redraws the area and cursor first, so the key cases below only change `edit` and
  // `at`.
  for (bool done = false; !done;) {
    Draw_Area(v, area, row, length, edit);
    Place_Cursor(area + at, row);
    const Byte key = Next_Key();
    const int size = static_cast<int>(edit.size());
    // A printable key that the variant refuses, such as a digit for Letters, goes on to the switch
    // instead of being entered.
    if (key < 128 && key >= 32 && Accepts(v, key)) {
      if (length == 0) continue;
      if (insert) {
        // A full field ignores the key in insert mode, without a beep.
        if (size >= length) continue;
        edit.insert(static_cast<std::size_t>(at), 1, static_cast<char>(key));
      } else if (at < size) {
        edit[static_cast<std::size_t>(at)] = static_cast<char>(key);
      } else {
        // Can't outgrow the field: here `at` equals the size and is at most length - 1.
        edit.push_back(static_cast<char>(key));
      }
      // At the last cell the cursor stays put, so overwriting there replaces the same character
      // again.
      at = std::min(at + 1, last);
      continue;
    }
    switch (key) {
      case kBackspace:
        if (at > 0 && at <= size) {
          edit.erase(static_cast<std::size_t>(at - 1), 1);
          --at;
        }
        break;
      case kDel:
        if (at < size) edit.erase(static_cast<std::size_t>(at), 1);
        break;
      case kLeft:
        if (at > 0) --at;
        break;
      case kRight:
        if (at < size && at < last) ++at;
        break;
      case kHome: at = 0; break;
      case kEnd: at = std::min(size, last); break;
      case kIns:
        insert = !insert;
        if (insert) Half_Cursor();
        else Normal_Cursor();
        break;
      case kAltD:
        edit.clear();
        at = 0;
        break;
      case kEnter:
        text = edit;
        stored = true;
        done = true;
        break;
      case kEsc:
        done = true;
        break;
      default:
        bios::Beep(500, 50);
        break;
    }
  }

  // Draws `text` rather than `edit`, so Esc puts the former text back on the screen.
  Draw_Area(v, area, row, length, text.substr(0, static_cast<std::size_t>(length)));
  bios::Set_Cursor_Shape(saved_start, saved_end);
  bios::Set_Cursor_Position(saved_row, saved_column);
  return stored;
}

}  // namespace

bool Ask_Line(Byte column, Byte row, Byte length, std::string_view prompt, Byte style, std::string& text) {
  return Ask(Variant::Line, column, row, length, prompt, style, text);
}

bool Ask_Secret(Byte column, Byte row, Byte length, std::string_view prompt, Byte style, std::string& text) {
  return Ask(Variant::Secret, column, row, length, prompt, style, text);
}

bool Ask_Letters(Byte column, Byte row, Byte length, std::string_view prompt, Byte style,
                 std::string& text) {
  return Ask(Variant::Letters, column, row, length, prompt, style, text);
}
