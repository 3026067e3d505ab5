// What a host executable file says about itself, read from its headers only.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Whether the file at `path` is an ELF executable with a section named
// `section`. Reads the ELF header and the section table alone, so the
// answer costs a few small reads whatever the size of the program.
bool Has_Elf_Section(const std::string& path, std::string_view section);

// The first bytes of the file at `path`, up to `size` of them, by one read
// (what a file's magic number is read from): the count read, or -1 when the
// file cannot be opened or read.
ssize_t Read_Head(const std::string& path, void* buf, std::size_t size);

}  // namespace host
