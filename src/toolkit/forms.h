// Field-input forms: numbered text fields on the screen, each bound to a
// string variable of the caller, linked to each other for the arrow keys,
// with a message line shown while a field is current and a field hook that
// sees every key first. A caller builds a form with this sequence of calls:
//   Create_Tables(1); Activate_Table(1); Esc_Ends_Input(true); Create_Fields(n);
//   for each field: Add_Field(...); Text_Field(...); Add_Message(...);
//   Set_Field_Hook(hook); Edit_Fields(1); Dispose_fields(); Free_Tables();
// The tables and fields live on the run time's heap while the form exists.
#pragma once
#include <cstddef>
#include <string_view>

#include "machine/str.h"
#include "toolkit/toolkit.h"

constexpr int kMaxTables = 10;
constexpr int kMaxInputFields = 40;
constexpr int kMaxFieldText = 80;

// Called after every key, before the form acts on it. The hook may change the
// key (0: the form does nothing with it), move to another field (0 ends the
// form), or set the action: 1 reload the current field from its variable,
// 2 reload every field, 99 reload every field and end the form.
using Field_Hook = void (*)(Byte& key, Byte& field, Byte& action);

void Create_Tables(int n);                 // n tables, 1 to 10
void Activate_Table(int t);                // the table the following calls work on
void Esc_Ends_Input(bool on);
void Create_Fields(int n);                 // n fields, 1 to 40, in the active table
// Links greater than the field count are not stored; column 1-80 and a row on
// the screen, or the toolkit's error ends the program.
void Add_Field(int field, int up, int down, int left, int right, int column, int row);
// Binds the field to a string variable of at most `max_length` characters
// (length byte first, as Str<N> holds it). One format character per input
// position: "*" any printable character as typed, "!" stored in upper case.
void Text_Field_At(int field, unsigned char* variable, std::size_t max_length, std::string_view format);
template <std::size_t N>
void Text_Field(int field, Str<N>& variable, std::string_view format) {
  Text_Field_At(field, &variable.len, N, format);
}
// Column 0 centres the text on the row.
void Add_Message(int field, int column, int row, std::string_view text);
void Set_Field_Hook(Field_Hook hook);
// Shows every field and runs input from `first` (field 1 when that is no
// field) until F10, Esc when Esc ends input, action 99 or a move to field 0.
void Edit_Fields(int first);
void Dispose_fields();                     // frees the fields, settings back to their defaults
void Free_Tables();
