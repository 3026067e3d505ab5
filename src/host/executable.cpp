/*
 * Answers questions about a host file from bounded reads. The section check tests the
 * identification bytes, then picks the 32-bit or 64-bit layout for one shared template, which
 * matches names through the file's string table. Its reads go by offset, so the descriptor's
 * position plays no part.
 */
#include "host/executable.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

bool Read_At(int fd, void* to, std::size_t size, std::uint64_t at) {
  auto* p = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, off_t(at));
    // End of file fails too, so true means every byte was filled.
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
    at += std::uint64_t(n);
  }
  return true;
}

// The section names of one ELF class: the header, the section table, and
// the string table that names the sections.
template <typename Ehdr, typename Shdr>
bool Find_Section(int fd, std::string_view wanted) {
  Ehdr eh;
  if (!Read_At(fd, &eh, sizeof eh, 0)) return false;
  // These values come from the file: the count is capped before it sizes a vector, and the index
  // must fall inside the table.
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shnum > 4096 || eh.e_shstrndx >= eh.e_shnum)
    return false;
  std::vector<Shdr> sections(eh.e_shnum);
  if (!Read_At(fd, sections.data(), sizeof(Shdr) * sections.size(), eh.e_shoff)) return false;
  const Shdr& names = sections[eh.e_shstrndx];
  if (names.sh_size == 0 || names.sh_size > (1u << 20)) return false;
  // The extra zero byte ends a last name left unterminated, so the string_view below stops inside
  // the buffer.
  std::vector<char> text(names.sh_size + 1, '\0');
  if (!Read_At(fd, text.data(), names.sh_size, names.sh_offset)) return false;
  for (const Shdr& s : sections) {
    if (s.sh_name >= names.sh_size) continue;
    if (std::string_view(text.data() + s.sh_name) == wanted) return true;
  }
  return false;
}

}  // namespace

bool Has_Elf_Section(const std::string& path, std::string_view section) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char ident[EI_NIDENT];
  bool found = false;
  if (Read_At(fd, ident, sizeof ident, 0) && std::memcmp(ident, ELFMAG, SELFMAG) == 0 &&
      ident[EI_DATA] == ELFDATA2LSB) {
    if (ident[EI_CLASS] == ELFCLASS64) found = Find_Section<Elf64_Ehdr, Elf64_Shdr>(fd, section);
    else if (ident[EI_CLASS] == ELFCLASS32) found = Find_Section<Elf32_Ehdr, Elf32_Shdr>(fd, section);
  }
  close(fd);
  return found;
}

ssize_t Read_Head(const std::string& path, void* buf, std::size_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n;
  do n = read(fd, buf, size); while (n < 0 && errno == EINTR);
  close(fd);
  return n < 0 ? -1 : n;
}

}  // namespace host
