// COMMAND's environment: a block of its own in its data, which PSP:2Ch points
// at, so that SET, PATH and PROMPT change what every program it starts
// inherits (EXEC passes the parent's block), as DOS's COMMAND keeps its own.
#include <cstring>

#include "command/command.h"
#include "machine/dos.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace cmd {

namespace {

// The block, starting on a paragraph.
char* Block() {
  char* raw = State().environment;
  const std::uint32_t linear = std::uint32_t(reinterpret_cast<std::uint8_t*>(raw) - mem::Base());
  return raw + ((16 - linear % 16) % 16);
}

void Store(const std::vector<std::string>& vars) {
  char* b = Block();
  std::size_t at = 0;
  for (const std::string& v : vars) {
    std::memcpy(b + at, v.data(), v.size());
    at += v.size();
    b[at++] = 0;
  }
  b[at++] = 0;
  // DOS 3 and later: a count of 1 and the program's name after the strings.
  b[at++] = 1;
  b[at++] = 0;
  const char name[] = "Z:\\COMMAND.COM";
  std::memcpy(b + at, name, sizeof name);
}

std::size_t Size_Of(const std::vector<std::string>& vars) {
  std::size_t n = 1 + 2 + sizeof "Z:\\COMMAND.COM";
  for (const std::string& v : vars) n += v.size() + 1;
  return n;
}

}  // namespace

std::vector<std::string> Variables() {
  std::vector<std::string> vars;
  const char* b = Block();
  std::size_t at = 0;
  while (at < kEnvironmentSize && b[at]) {
    vars.emplace_back(b + at);
    at += vars.back().size() + 1;
  }
  return vars;
}

void Environment_Init() {
  const std::uint32_t psp = mem::Linear(rt::Prefix_Seg(), 0);
  const std::uint16_t inherited = mem::Peek_Word(psp + 0x2C);
  std::vector<std::string> vars;
  std::size_t size = 0;
  for (std::uint32_t a = mem::Linear(inherited, 0); mem::Peek_Byte(a);) {
    std::string v;
    while (mem::Peek_Byte(a)) v += char(mem::Peek_Byte(a++));
    ++a;
    size += v.size() + 1;
    if (size + 64 > kEnvironmentSize) break;
    vars.push_back(v);
  }
  Store(vars);
  const std::uint32_t linear = std::uint32_t(reinterpret_cast<std::uint8_t*>(Block()) - mem::Base());
  mem::Poke_Word(psp + 0x2C, std::uint16_t(linear >> 4));
  // The inherited block is copied: given back, so that a program COMMAND
  // starts finds room there for its copy of the environment.
  dos::Free(inherited);
}

std::string Get_Var(std::string_view name) {
  const std::string prefix = Upper(std::string(name)) + "=";
  for (const std::string& v : Variables())
    if (Upper(v.substr(0, prefix.size())) == prefix) return v.substr(prefix.size());
  return {};
}

bool Set_Var(std::string_view name, std::string_view value) {
  const std::string prefix = Upper(std::string(name)) + "=";
  std::vector<std::string> vars;
  for (const std::string& v : Variables())
    if (Upper(v.substr(0, prefix.size())) != prefix) vars.push_back(v);
  if (!value.empty()) vars.push_back(prefix + std::string(value));
  if (Size_Of(vars) > kEnvironmentSize) return false;
  Store(vars);
  return true;
}

}  // namespace cmd
