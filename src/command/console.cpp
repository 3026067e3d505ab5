// COMMAND's output goes through handle 1 as any DOS program's does, so that
// redirection catches it; answers come from the keyboard (at the prompt, and
// under a line or a batch file when standard input is a terminal), or
// from standard input when that is redirected from a file.
#include "command/command.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/dos.h"
#include "machine/memory.h"

namespace cmd {

void Say(std::string_view text) {
  while (!text.empty()) {
    const auto n = std::uint16_t(std::min<std::size_t>(text.size(), 0x8000));
    std::uint16_t done = 0;
    if (dos::Write(1, text.data(), n, done) != 0 || done == 0) return;  // a full disk: DOS drops the rest
    text.remove_prefix(done);
  }
}

void Say_Line(std::string_view text) {
  Say(text);
  Say("\r\n");
}

namespace {
bool Input_Is_File() {
  std::uint16_t info = 0;
  return dos::Ioctl_Device_Info(0, info) == 0 && !(info & 0x80);
}
}  // namespace

int Read_Key() {
  if (Input_Is_File()) {
    char c = 0;
    std::uint16_t done = 0;
    if (dos::Read(0, &c, 1, done) != 0 || done == 0) return -1;
    return static_cast<unsigned char>(c);
  }
  if (!State().interactive) return -1;   // no terminal to take keys from
  char c = con::Read_Key();
  if (c == 0) return 0x100 | static_cast<unsigned char>(con::Read_Key());
  return static_cast<unsigned char>(c);
}

bool Read_Line(std::string& line) {
  line.clear();
  if (!Input_Is_File()) {
    if (!State().interactive) return false;
    return Edit_Line(line);
  }
  for (;;) {
    const int c = Read_Key();
    if (c < 0) return !line.empty();
    if (c == '\n') return true;
    if (c != '\r') line += char(c);
  }
}

void Pause() {
  Say("Press any key to continue . . .");
  const int key = Read_Key();
  Say("\r\n");
  if (key == 3) Break_In_Batch();
}

bool Break_Pressed() {
  if (!State().interactive || !bios::Key_Available()) return false;
  // The word at the head of the BIOS buffer (40h:1Ah), looked at without taking it.
  const std::uint16_t head = mem::Peek_Word(0x41A);
  const std::uint16_t word = mem::Peek_Word(0x400u + head);
  if ((word & 0xFF) != 3 && word != 0) return false;
  bios::Read_Key();
  return true;
}

}  // namespace cmd
