// What a host executable file says about itself, read from its headers only.
#pragma once
#include <string>
#include <string_view>

namespace host {

// Whether the file at `path` is an ELF executable with a section named
// `section`. Reads the ELF header and the section table alone, so the
// answer costs a few small reads whatever the size of the program.
bool Has_Elf_Section(const std::string& path, std::string_view section);

}  // namespace host
