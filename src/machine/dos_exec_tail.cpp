// Which host executables are programs of this machine. Only they are given
// the exact command tail (DOSTAIL) on top of their split arguments: every
// other program would see a variable that means nothing to it, and pass it
// on to its own children.
#include "machine/dos.h"

#include "host/executable.h"

namespace dos {

namespace {
// Every program linked with the machine carries this section; its headers
// tell so without reading the program through.
constexpr char kMarkSection[] = ".tolvane_machine";
[[gnu::used, gnu::section(".tolvane_machine")]] const char kMark[] = "TOLVANE machine program: takes DOSTAIL";
}  // namespace

bool Is_Machine_Program(const std::string& host_path) { return host::Has_Elf_Section(host_path, kMarkSection); }

}  // namespace dos
