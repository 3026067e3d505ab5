// What the machine's programs learn of the host around them: its standard
// input when that is a file or a pipe, and the programs on its PATH.
#include "host/process.h"
#include "host/standard_input.h"
#include "machine/bios_internal.h"
#include "machine/dos.h"
#include "machine/dos_state.h"

namespace dos {

bool Host_Input_Redirected() { return host::Standard_Input_Redirected(); }

int Read_Host_Input(void* buf, std::uint16_t count, std::uint16_t& done) {
  done = 0;
  std::size_t n = 0;
  host::files::Let_Go_Of_Folders();   // the read may wait for the user
  if (int e = host::Read_Standard_Input(buf, count, n)) {
    bios::hw::Act_On_Signal();   // a signal that ends the program ends it here
    return Map_Errno(e);
  }
  done = std::uint16_t(n);
  return kOk;
}

bool Host_Input_Waiting() { return host::Standard_Input_Waiting(); }

bool On_Host_Path(std::string_view name, std::string_view search) {
  if (name.empty()) return false;
  return !host::Find_On_Path(std::string(name), search).empty();
}

}  // namespace dos
