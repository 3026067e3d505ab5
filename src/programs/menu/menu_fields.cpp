/*
 * Lets callers walk the menu record's string fields through two tables instead of naming each
 * field. A getter takes a Menu_Table, and an index for entries, and returns a Field_Ref pointing
 * straight into it, so writes through the reference change that table and the reference must not
 * outlive it.
 */
#include "programs/menu/menu_fields.h"

#include <algorithm>
#include <cstring>

void Field_Ref::Set(std::string_view s) const {
  const std::size_t n = std::min(s.size(), max);
  // memmove, because the source may be a view of this same field. Setting "X" over "ABC" leaves
  // the characters "XBC" with length 1.
  if (n) std::memmove(ch, s.data(), n);
  *len = std::uint8_t(n);
}

void Field_Ref::Copy_From(const Field_Ref& o) const {
  *len = *o.len;
  std::memcpy(ch, o.ch, std::min(max, o.max));
}

// Leftover bytes past the length count too, so two fields that read alike can still differ here.
bool Field_Ref::Same_Bytes(const Field_Ref& o) const {
  return max == o.max && *len == *o.len && std::memcmp(ch, o.ch, max) == 0;
}

namespace {

// The capacity comes from the type: a Str<13> gives a max of 13.
template <std::size_t N>
Field_Ref Ref(Str<N>& s) { return {&s.len, s.ch, N}; }

// In the order of the record.
const Entry_Field kEntryFields[] = {
    {"name", [](Menu_Table& t, int i) { return Ref(t.menu_name[i]); }, false},
    {"path", [](Menu_Table& t, int i) { return Ref(t.path[i]); }, false},
    {"drive", [](Menu_Table& t, int i) { return Ref(t.drive[i]); }, false},
    {"command1", [](Menu_Table& t, int i) { return Ref(t.command1[i]); }, false},
    {"command2", [](Menu_Table& t, int i) { return Ref(t.command2[i]); }, false},
    {"command3", [](Menu_Table& t, int i) { return Ref(t.command3[i]); }, false},
    {"parameters", [](Menu_Table& t, int i) { return Ref(t.parameters[i]); }, false},
    {"reserved", [](Menu_Table& t, int i) { return Ref(t.reserved[i]); }, false},
    {"mode", [](Menu_Table& t, int i) { return Ref(t.mode[i]); }, false},
    {"password_flag", [](Menu_Table& t, int i) { return Ref(t.password_flag[i]); }, false},
    {"password", [](Menu_Table& t, int i) { return Ref(t.entry_password[i]); }, true},
};

const Menu_Field kMenuFields[] = {
    {"title1", [](Menu_Table& t) { return Ref(t.title1); }, false, 0},
    {"title2", [](Menu_Table& t) { return Ref(t.title2); }, false, 0},
    {"exit_password_flag", [](Menu_Table& t) { return Ref(t.exit_password_flag); }, false, 1},
    {"exit_password", [](Menu_Table& t) { return Ref(t.exit_password); }, true, 1},
    {"dos_password_flag", [](Menu_Table& t) { return Ref(t.dos_password_flag); }, false, 2},
    {"dos_password", [](Menu_Table& t) { return Ref(t.dos_password); }, true, 2},
};

}  // namespace

std::span<const Entry_Field> Entry_Fields() { return kEntryFields; }
std::span<const Menu_Field> Menu_Fields() { return kMenuFields; }
