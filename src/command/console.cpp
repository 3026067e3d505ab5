// COMMAND's output goes through handle 1 as any DOS program's does, so that
// redirection catches it. Typed input comes from standard input as DOS reads
// it: a file it was redirected from, or the host's file or pipe, byte by
// byte and no further than it is needed; else the keyboard, when there is
// one (at the prompt, and under a line or a batch file over a terminal).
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
    if (dos::Write(kStandardOutput, text.data(), n, done) != dos::kOk || done == 0) return;  // a full disk: DOS drops the rest
    text.remove_prefix(done);
  }
}

// A line goes out in one write, as it would be read.
void Say_Line(std::string_view text) { Say(std::string(text) + "\r\n"); }

namespace {

bool Is_Console(std::uint16_t handle) {
  std::uint16_t info = 0;
  return dos::Ioctl_Device_Info(handle, info) == dos::kOk && (info & kIsDevice) && (info & kConsoleOutput);
}

bool Input_Is_File() {
  std::uint16_t info = 0;
  return dos::Ioctl_Device_Info(kStandardInput, info) == dos::kOk && !(info & kIsDevice);
}

}  // namespace

void Say_Name(std::string_view name) {
  // Into a file the name goes as the bytes it is; on the screen as glyphs.
  if (Is_Console(kStandardOutput)) con::Write_Glyphs(name);
  else Say(name);
}

void Say_Line_With(std::string_view text, std::string_view name) {
  if (!Is_Console(kStandardOutput)) return Say_Line(std::string(text) + std::string(name));
  Say(text);
  Say_Name(name);
  Say("\r\n");
}

bool Input_Redirected() { return Input_Is_File() || dos::Host_Input_Redirected(); }

int Read_Key() {
  char c = 0;
  std::uint16_t done = 0;
  if (Input_Is_File()) {
    if (dos::Read(kStandardInput, &c, 1, done) != dos::kOk || done == 0) return -1;
    return static_cast<unsigned char>(c);
  }
  if (dos::Host_Input_Redirected()) {
    if (dos::Read_Host_Input(&c, 1, done) != dos::kOk || done == 0) return -1;
    return static_cast<unsigned char>(c);
  }
  if (!State().interactive) return -1;   // no terminal to take keys from
  c = con::Read_Key();
  if (c == 0) return 0x100 | static_cast<unsigned char>(con::Read_Key());
  return static_cast<unsigned char>(c);
}

bool Read_Line(std::string& line) {
  line.clear();
  if (!Input_Redirected()) {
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
