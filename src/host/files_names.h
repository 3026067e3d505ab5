// DOS names of host names: which host names are 8.3 names as they stand,
// the name DOS gives a file it creates, and the short names of the rest.
#pragma once
#include <string>
#include <string_view>

namespace host::files {

std::string Upper_Ascii(std::string_view s);

// An 8.3 name of characters DOS takes in names, in any case.
bool Is_Dos_Name(std::string_view name);

// The name DOS gives a file or folder it creates under `typed`: upper case,
// the name part cut to 8 characters and the extension to 3. False when DOS
// refuses the name (a character it does not take, a second dot, no name).
bool Name_For_New(std::string_view typed, std::string& name);

// What a short name is made of before its numeric tail.
struct Short_Basis {
  std::string name;  // 1 to 8 characters
  std::string ext;   // 0 to 3
};
Short_Basis Basis_Of(std::string_view host);
// The short name with tail "~n": LONGFI~1.TEX, LONGF~10.TEX.
std::string With_Tail(const Short_Basis& basis, unsigned n);

}  // namespace host::files
