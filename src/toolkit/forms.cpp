// Field-input forms. The tables and their fields are blocks on the run
// time's heap, found through the module state, so a form's state is part of
// the program image and exists only between Create_Tables and Free_Tables.
#include "toolkit/forms.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/bios.h"
#include "machine/runtime.h"

namespace {

constexpr Byte kPad = 250;
constexpr int kRows = 25;

// Add and text settings arrive in separate calls, and the record begins as zeroed heap memory, so
// all zeros must stay a valid start: no variable bound, not placed, no message. Two limits apply:
// positions bounds what can be typed and drawn, max_length what is written back to the variable.
struct Field {
  Byte up, down, left, right;
  Byte column, row;
  bool added;                 // Add_Field has placed it
  bool entered;               // has been current once (the cursor is its own since)
  unsigned char* variable;    // the caller's string: length byte, then characters
  std::uint16_t max_length;
  Byte positions;             // number of format characters
  char format[kMaxFieldText];
  Byte length;                // of the edit buffer
  char text[kMaxFieldText];
  Byte cursor;                // 0 = first position
  bool has_message;
  Byte message_column, message_row, message_length;
  char message[kMaxFieldText];
};

// The insert mode belongs to the table, so Ins pressed in one field holds for all its fields, and
// it lasts from one Edit_Fields call to the next until Dispose_fields restores the defaults.
struct Table {
  bool created;
  Byte current_fg, current_bg;
  Byte other_fg, other_bg;
  Byte message_fg, message_bg;
  Byte pad;
  bool beep;
  std::uint16_t beep_hz, beep_ms;
  Byte end_key;
  bool insert;
  bool esc_ends;
  Field_Hook hook;
  std::uint32_t fields;       // heap block of field_count records, 0 when none
  std::int16_t field_count;
  // The screen under the message shown now.
  bool message_up;
  Byte under_column, under_row, under_length;
  // One screen cell per entry, character in the low byte and attribute in the high byte, so
  // Message_Down can put back colours as well as text.
  std::uint16_t under[kMaxFieldText];
};

struct Forms_State {
  std::uint32_t tables;       // heap block of table_count records, 0 when none
  std::int16_t table_count;
  std::int16_t active;        // 1-based, 0 when none
};

rt::Module_State<Forms_State> S;

// This never returns, and the checks in this file rely on that: they carry straight on after the
// call with no return of their own. Number 0 has no case and so gives the plain "Aborting" line.
[[noreturn]] void Form_Error(int number, long n = 0, long m = 0) {
  std::string line;
  const std::string a = std::to_string(n), b = std::to_string(m);
  switch (number) {
    case 1: line = "Error 1: Invalid value of " + a + " in Create_Fields with a MaxInputFields of " +
                   std::to_string(kMaxInputFields); break;
    case 2: line = "Error 2 : Insufficient Memory on Heap. Available " + a + ". Required " + b; break;
    case 3: line = "Error 3 : Field operation not allowed before before Create_Fields"; break;
    case 4: line = "Error 4 : Field ID: " + a + " out of range"; break;
    case 5: line = "Error 5 : cannot change fields, invalid target field ID: " + a; break;
    case 6: line = "Error 6 : Invalid X or Y value defined in Add_Field ID: " + a; break;
    case 7: line = "Error 7 : Cannot Add_message before calling Add_Field"; break;
    case 8: line = "Error 8 : Cannot Add_Message, invalid Field ID: " + a; break;
    case 9: line = "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: " + a; break;
    case 10: line = "Error 10 : Cannot Dispose_fields, no fields exist"; break;
    case 11: line = "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields"; break;
    case 12: line = "Error 12 : Use Create_Tables before Activate_Table"; break;
    case 13: line = "Error 13 : Cannot Activate_Table - Table outside range"; break;
    default: line = "Aborting"; break;
  }
  Put_Text(1, 12, 0, 7, line);
  Next_Key();
  rt::Halt(1);
}

// The free space is tested first so that a shortage ends in error 2 with both sizes shown.
// Clearing the block matters too, since null variables, absent hooks and a zero fields handle are
// read as "not set".
std::uint32_t Heap_Block(std::uint32_t bytes) {
  if (rt::Max_Avail() < bytes) Form_Error(2, static_cast<long>(rt::Max_Avail()), static_cast<long>(bytes));
  const std::uint32_t p = rt::Get_Mem(bytes);
  std::memset(mem::Ptr(p), 0, bytes);
  return p;
}

// The hook and the fields are left alone here, so a caller that wants a fresh table must reset
// those itself, as Dispose_fields does.
void Default_Settings(Table& t) {
  t.current_fg = 15;
  t.current_bg = 1;
  t.other_fg = 1;
  t.other_bg = 7;
  t.message_fg = 14;
  t.message_bg = 4;
  t.pad = kPad;
  t.beep = true;
  t.beep_hz = 750;
  t.beep_ms = 150;
  t.end_key = kF10;
  t.insert = true;
  t.esc_ends = false;
}

// Between Create_Tables and Activate_Table the active number is 0, so a call that works on a table
// ends the program here instead of indexing before the first record.
Table& Active() {
  const Forms_State& s = *S;
  if (s.tables == 0 || s.active < 1 || s.active > s.table_count) Form_Error(0);
  return rt::Heap_Object<Table>(s.tables)[s.active - 1];
}

// The active table with its fields, or error 3.
Table& With_Fields() {
  Table& t = Active();
  if (t.fields == 0) Form_Error(3);
  return t;
}

Field& Field_Of(Table& t, int n) { return rt::Heap_Object<Field>(t.fields)[n - 1]; }

Field& Checked_Field(Table& t, int n) {
  if (n < 1 || n > t.field_count) Form_Error(4, n);
  return Field_Of(t, n);
}

// The block's size is worked out from field_count, so the count must stay as it was at allocation
// until the block is freed. With no fields this does nothing harmful, which lets Free_Tables call
// it on each table.
void Free_Fields(Table& t) {
  if (t.fields != 0) rt::Free_Mem(t.fields, static_cast<std::uint32_t>(t.field_count) * sizeof(Field));
  t.fields = 0;
  t.field_count = 0;
}

// ---- Edit buffer and screen ----------------------------------------------------

void Load(Field& f) {
  if (f.variable == nullptr) return;
  // The smallest of three limits wins: with a length byte of 60 and a max_length of 40, 40
  // characters are taken. Text longer than the field's positions is still kept in the buffer,
  // though Draw shows only the first part.
  const std::size_t n = std::min<std::size_t>({f.variable[0], f.max_length, kMaxFieldText});
  std::memcpy(f.text, f.variable + 1, n);
  f.length = static_cast<Byte>(n);
  // A reload may shorten the text under the cursor; the cursor never stands
  // beyond the end of the text.
  f.cursor = static_cast<Byte>(std::min<int>(f.cursor, f.length));
}

void Store(const Field& f) {
  if (f.variable == nullptr) return;
  // With 12 positions and a max_length of 8, twelve typed characters stay in the buffer but only
  // eight reach the variable, so the caller's string is never overrun.
  const std::size_t n = std::min<std::size_t>(f.length, f.max_length);
  std::memcpy(f.variable + 1, f.text, n);
  f.variable[0] = static_cast<unsigned char>(n);
}

// The cursor position of a field, within its input positions.
int Last_Position(const Field& f) { return std::max(0, f.positions - 1); }

void Draw(const Table& t, const Field& f, bool current) {
  // The whole width is written each time, so a shortened text leaves no old characters behind:
  // "AB" in five positions is drawn as A, B and three pad characters.
  std::string cells(f.positions, static_cast<char>(t.pad));
  for (int i = 0; i < f.positions && i < f.length; ++i) cells[static_cast<std::size_t>(i)] = f.text[i];
  Put_Text(f.column, f.row, current ? t.current_fg : t.other_fg, current ? t.current_bg : t.other_bg, cells);
}

void Place(const Field& f) { Place_Cursor(f.column + f.cursor, f.row); }

void Mode_Cursor(const Table& t) {
  if (t.insert) Normal_Cursor();
  else Full_Cursor();
}

void Message_Down(Table& t) {
  // Callers may ask for this whether or not a message is showing; the flag also keeps the saved
  // cells from being written back twice.
  if (!t.message_up) return;
  for (int i = 0; i < t.under_length; ++i)
    bios::Write_Cell(t.under_column + i, t.under_row, static_cast<Byte>(t.under[i] & 0xFF),
                     static_cast<Byte>(t.under[i] >> 8));
  t.message_up = false;
}

void Message_Up(Table& t, const Field& f) {
  Message_Down(t);
  if (!f.has_message || f.message_length == 0) return;
  // A centred message of 20 characters starts at (80 - 20) / 2 = 30. One of 80 characters gives 0,
  // which the next line raises to column 1.
  const int column = f.message_column == 0 ? (80 - f.message_length) / 2 : f.message_column;
  t.under_column = static_cast<Byte>(std::max(column, 1));
  t.under_row = f.message_row;
  // The message is cut at the right edge: starting at column 70, at most 81 - 70 = 11 cells are
  // used, columns 70 to 80. The same length serves for saving, drawing and restoring.
  t.under_length = static_cast<Byte>(std::min<int>(f.message_length, 81 - t.under_column));
  // The cells must be read before Put_Text covers them, and after Message_Down has removed the
  // previous message, or message text would be saved as background.
  for (int i = 0; i < t.under_length; ++i) t.under[i] = bios::Read_Cell(t.under_column + i, t.under_row);
  t.message_up = true;
  Put_Text(t.under_column, t.under_row, t.message_fg, t.message_bg,
           std::string_view(f.message, t.under_length));
}

void Enter_Field(Table& t, Field& f) {
  // On the first visit the cursor goes behind the text, or onto the last position when the field
  // is full: 5 characters in 10 positions give 5, 10 characters give 9. Later visits find it where
  // the user left it.
  if (!f.entered) {
    f.entered = true;
    f.cursor = static_cast<Byte>(std::min<int>(f.length, Last_Position(f)));
  }
  Draw(t, f, true);
  Message_Up(t, f);
  Mode_Cursor(t);
  Place(f);
}

// Leaves field a for field b; moving to the field itself only stores it.
void Move(Table& t, int& current, int target) {
  Field& a = Field_Of(t, current);
  // Storing comes before the test for the same field, so an arrow key whose link points back to
  // its own field still writes the text to the variable. The target must be a valid field number;
  // the lambda go in Edit_Fields checks that.
  Store(a);
  if (target == current) return;
  Draw(t, a, false);
  Message_Down(t);
  current = target;
  Enter_Field(t, Field_Of(t, current));
}

void Refuse(const Table& t) {
  if (t.beep) bios::Beep(t.beep_hz, t.beep_ms);
}

void Type(Table& t, Field& f, Byte key) {
  const bool allowed = key >= 32 && key <= 126 && f.cursor < f.positions;
  if (!allowed) return Refuse(t);
  char ch = static_cast<char>(key);
  // The format is looked up at the cursor, so it governs only the character being typed, not those
  // shifted along by an insertion.
  if (f.format[f.cursor] == '!' && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (t.insert) {
    if (f.length >= f.positions || f.length >= kMaxFieldText) return Refuse(t);
    // The ranges overlap, hence memmove: typing B at cursor 1 in "ACD" shifts "CD" right and gives
    // "ABCD". The length test above keeps the shifted text inside the buffer.
    std::memmove(f.text + f.cursor + 1, f.text + f.cursor, static_cast<std::size_t>(f.length - f.cursor));
    f.text[f.cursor] = ch;
    ++f.length;
  } else {
    if (f.cursor >= f.length) {
      if (f.length >= kMaxFieldText) return Refuse(t);
      f.cursor = f.length;  // never leaves a gap in the text
      ++f.length;
    }
    f.text[f.cursor] = ch;
  }
  // The cursor stops on the last position. In a field of three positions, typing ABCD in overwrite
  // mode therefore leaves "ABD", while in insert mode the D is refused because the field is full.
  f.cursor = static_cast<Byte>(std::min(f.cursor + 1, Last_Position(f)));
}

void Delete_At(Field& f, int at) {
  // Del with the cursor behind the text lands here with at equal to length and changes nothing.
  if (at < 0 || at >= f.length) return;
  std::memmove(f.text + at, f.text + at + 1, static_cast<std::size_t>(f.length - at - 1));
  --f.length;
}

void Erase_All(Table& t, int& current) {
  std::string question = "Erase all entries!  Are you sure? (Y/N)";
  // Padding to 80 characters makes the question fill the whole row.
  question.resize(80, ' ');
  if (Flash_Line(1, 24, 14, 4, question) != 'Y') return;
  // Every field is stored as cleared: a field that is not visited again
  // before F10 would otherwise keep in its variable the text the user just
  // saw erased.
  for (int n = 1; n <= t.field_count; ++n) {
    Field& f = Field_Of(t, n);
    f.length = 0;
    f.cursor = 0;
    Store(f);
    Draw(t, f, false);
  }
  // The loop drew each field as not current, so field 1 has to be entered again even when the user
  // was already in it. Move stores the field it leaves once more, which is harmless as that is
  // already empty.
  if (current != 1) Move(t, current, 1);
  else Enter_Field(t, Field_Of(t, 1));
}

}  // namespace

// ---- Building a form -------------------------------------------------------------

void Create_Tables(int n) {
  Forms_State& s = *S;
  // One set of tables exists at a time; a second call without Free_Tables between ends the
  // program.
  if (n < 1 || n > kMaxTables || s.tables != 0) Form_Error(0);
  s.tables = Heap_Block(static_cast<std::uint32_t>(n) * sizeof(Table));
  s.table_count = static_cast<std::int16_t>(n);
  s.active = 0;
  for (int i = 0; i < n; ++i) {
    Table& t = rt::Heap_Object<Table>(s.tables)[i];
    t.created = true;
    Default_Settings(t);
  }
}

void Activate_Table(int t) {
  Forms_State& s = *S;
  if (s.tables == 0) Form_Error(12);
  if (t < 1 || t > s.table_count) Form_Error(13);
  s.active = static_cast<std::int16_t>(t);
}

// The setting goes to the active table and is lost in Dispose_fields, so it must be made again for
// the next form.
void Esc_Ends_Input(bool on) { Active().esc_ends = on; }

void Create_Fields(int n) {
  Table& t = Active();
  if (n < 1 || n > kMaxInputFields) Form_Error(1, n);
  if (t.fields != 0) Form_Error(11);
  t.fields = Heap_Block(static_cast<std::uint32_t>(n) * sizeof(Field));
  t.field_count = static_cast<std::int16_t>(n);
  for (int i = 1; i <= n; ++i) {
    Field& f = Field_Of(t, i);
    // Each link starts at the field itself, so an unlinked arrow key stays put. Left at the zero
    // of the cleared block, it would end the form.
    f.up = f.down = f.left = f.right = static_cast<Byte>(i);
  }
}

void Add_Field(int field, int up, int down, int left, int right, int column, int row) {
  Table& t = With_Fields();
  Field& f = Checked_Field(t, field);
  if (column < 1 || column > 80 || row < 1 || row > kRows) Form_Error(6, field);
  auto link = [&](Byte& to, int value) {
    // A value out of range keeps the link as it was, while 0 is accepted and ends the form. With
    // five fields, a down link of 6 on a new field 5 leaves it pointing to 5.
    if (value >= 0 && value <= t.field_count) to = static_cast<Byte>(value);
  };
  link(f.up, up);
  link(f.down, down);
  link(f.left, left);
  link(f.right, right);
  f.column = static_cast<Byte>(column);
  f.row = static_cast<Byte>(row);
  f.added = true;
}

void Text_Field_At(int field, unsigned char* variable, std::size_t max_length, std::string_view format) {
  Table& t = With_Fields();
  Field& f = Checked_Field(t, field);
  // Only the pointer is kept, and Edit_Fields reads and writes through it, so the variable must
  // outlive the use of the form.
  f.variable = variable;
  // The length is held in one byte, hence the ceiling of 255.
  f.max_length = static_cast<std::uint16_t>(std::min<std::size_t>(max_length, 255));
  f.positions = static_cast<Byte>(std::min<std::size_t>(format.size(), kMaxFieldText));
  std::memcpy(f.format, format.data(), f.positions);
  f.entered = false;
  Load(f);
}

void Add_Message(int field, int column, int row, std::string_view text) {
  Table& t = With_Fields();
  if (field < 1 || field > t.field_count) Form_Error(8, field);
  Field& f = Field_Of(t, field);
  if (!f.added) Form_Error(7);
  if (column < 0 || column > 80 || row < 1 || row > kRows) Form_Error(9, field);
  f.has_message = true;
  f.message_column = static_cast<Byte>(column);
  f.message_row = static_cast<Byte>(row);
  f.message_length = static_cast<Byte>(std::min<std::size_t>(text.size(), kMaxFieldText));
  // The text is copied into the record, so the caller's string need not last.
  std::memcpy(f.message, text.data(), f.message_length);
}

void Set_Field_Hook(Field_Hook hook) { Active().hook = hook; }

void Dispose_fields() {
  Table& t = Active();
  if (t.fields == 0) Form_Error(10);
  // The table stays allocated and active, so Create_Fields can build another form in it at once.
  Free_Fields(t);
  t.hook = nullptr;
  Default_Settings(t);
}

void Free_Tables() {
  Forms_State& s = *S;
  if (s.tables == 0) return;
  // The fields go first, because their handles are held in the table block that is freed next.
  for (int i = 0; i < s.table_count; ++i) Free_Fields(rt::Heap_Object<Table>(s.tables)[i]);
  rt::Free_Mem(s.tables, static_cast<std::uint32_t>(s.table_count) * sizeof(Table));
  s.tables = 0;
  s.table_count = 0;
  s.active = 0;
}

// ---- Running a form ------------------------------------------------------------------

void Edit_Fields(int first) {
  Table& t = With_Fields();
  std::uint8_t saved_row, saved_column, saved_start, saved_end;
  bios::Get_Cursor(saved_row, saved_column, saved_start, saved_end);

  for (int n = 1; n <= t.field_count; ++n) {
    Field& f = Field_Of(t, n);
    // Variables changed by the caller since Text_Field_At are picked up here, and clearing entered
    // sends each cursor to the end of its text again.
    Load(f);
    f.entered = false;
    Draw(t, f, false);
  }
  int current = (first >= 1 && first <= t.field_count) ? first : 1;
  t.message_up = false;
  Enter_Field(t, Field_Of(t, current));

  for (bool done = false; !done;) {
    Byte key = Next_Key();
    Byte field = static_cast<Byte>(current);
    Byte action = 0;
    // The hook works on copies of the key and field number. Its action is carried out first, then
    // its move, then the key, so a key it leaves nonzero acts on the field it moved to. The
    // current text has not been stored yet, so the variable may still hold the older value.
    if (t.hook != nullptr) t.hook(key, field, action);

    if (action == 1) {
      // Reloading drops whatever was typed in this field since it was last stored.
      Load(Field_Of(t, current));
      Draw(t, Field_Of(t, current), true);
    } else if (action == 2 || action == 99) {
      for (int n = 1; n <= t.field_count; ++n) {
        Load(Field_Of(t, n));
        Draw(t, Field_Of(t, n), n == current);
      }
    }
    // Nothing is stored on this way out: the reload just above has made the variables the final
    // values.
    if (action == 99) break;

    auto go = [&](int target) {
      if (target == 0) {
        Store(Field_Of(t, current));
        Draw(t, Field_Of(t, current), false);
        done = true;
        return;
      }
      // Stored links never exceed the field count, so only a field number set by the hook can end
      // up here.
      if (target > t.field_count) Form_Error(5, target);
      Move(t, current, target);
    };
    if (field != current) {
      go(field);
      if (done) break;
    }

    Field& f = Field_Of(t, current);
    if (f.cursor > f.positions) f.cursor = static_cast<Byte>(Last_Position(f));
    // What the mouse does beside the screen is meant for the terminal.
    int key_action = Key_Action(key);
    if (int column = 0, row = 0; key_action >= kMouseUp && key_action <= kMouseLeftButton &&
                                 Mouse_Cell(column, row) && !In_Screen(column, row))
      key_action = 0;
    switch (key_action) {
      case 0: break;
      case kBackspace:
        // The character before the cursor goes, not the one under it: in a full field of three
        // positions holding "ABC", the cursor stands on C, and backspace leaves "AC" with the
        // cursor at 1.
        if (f.cursor > 0 && f.cursor <= f.length) {
          Delete_At(f, f.cursor - 1);
          --f.cursor;
        }
        break;
      case kDel: Delete_At(f, f.cursor); break;
      case kHome: f.cursor = 0; break;
      case kEnd: f.cursor = static_cast<Byte>(std::min<int>(f.length, Last_Position(f))); break;
      case kIns:
        t.insert = !t.insert;
        Mode_Cursor(t);
        break;
      case kAltD:
        // Only the edit buffer is emptied; the variable follows when the field is next stored,
        // unlike Erase_All, which stores at once.
        f.length = 0;
        f.cursor = 0;
        break;
      case kAltE: Erase_All(t, current); break;
      case kUp: case kMouseUp: go(f.up); break;
      case kDown: case kMouseDown: go(f.down); break;
      case kLeft: case 243: case kMouseLeft: go(f.left); break;
      case kRight: case 244: case kMouseRight: case kMouseLeftButton: go(f.right); break;
      case kEsc: case kMouseRightButton:
        // The current field is not stored, so its typing since the last store is dropped, while
        // fields already left keep their new values.
        if (t.esc_ends) done = true;
        else Refuse(t);
        break;
      default:
        if (key == t.end_key) {
          Store(f);
          done = true;
        } else if (key >= 32 && key <= 126) {
          Type(t, f, key);
        } else {
          Refuse(t);
        }
        break;
    }
    // The editing steps change only the buffer and rely on this redraw. It is skipped at the end,
    // or a field just drawn as not current by a move to 0 would light up again.
    if (!done) {
      // The field is looked up again because a move or Erase_All may have changed current, leaving
      // f on the old one.
      Field& now = Field_Of(t, current);
      Draw(t, now, true);
      Place(now);
    }
  }

  Message_Down(t);
  bios::Set_Cursor_Shape(saved_start, saved_end);
  bios::Set_Cursor_Position(saved_row, saved_column);
}
