// The fields of the menu table by name, in the order of the record: the
// eleven of an entry and the six of the menu itself. Whatever walks an
// entry's fields (the text form, the copy the entry editor keeps, the merge
// of a save) walks these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "programs/menu/menu_file.h"

// A string field of the record seen as its length byte and its characters.
struct Field_Ref {
  std::uint8_t* len;
  char* ch;
  std::size_t max;

  std::string_view View() const { return std::string_view(ch, *len > max ? max : *len); }
  // As a string assignment: the bytes past the new length keep what they held.
  void Set(std::string_view s) const;
  // The stored bytes, the length byte and every character, as the same
  // field of another table holds them (copied, compared).
  void Copy_From(const Field_Ref& o) const;
  bool Same_Bytes(const Field_Ref& o) const;
};

struct Entry_Field {
  const char* key;
  Field_Ref (*get)(Menu_Table&, int);  // of the entry with index 0 to 15
  bool password;
};

struct Menu_Field {
  const char* key;
  Field_Ref (*get)(Menu_Table&);
  bool password;
  int part;  // the fields a change takes together: 0 the titles, 1 the exit password, 2 the DOS password
};
constexpr int kMenuParts = 3;

std::span<const Entry_Field> Entry_Fields();
std::span<const Menu_Field> Menu_Fields();
