// A small program on the machine for the terminal tests: draws glyphs and
// colours, then shows every key word and mouse code it reads until 'q'.
// 'h' hands the terminal to a child (a shell echo) and writes a console line
// after it, as a program run from a menu does; 'r' runs the shell command
// in PROBE_CHILD as EXEC does (a signal that ends the run ends the probe).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/terminal.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/console.h"
#include "machine/machine.h"
#include "machine/runtime.h"

namespace {

void Text(int column, int row, const std::string& s, std::uint8_t attr) {
  for (std::size_t i = 0; i < s.size(); ++i) bios::Write_Cell(column + int(i), row, std::uint8_t(s[i]), attr);
}

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

void Probe_Main(const std::vector<std::string>&) {
  con::Set_Text_Attr(0x07);
  con::Clr_Scr();
  Text(1, 1, "TERMINAL PROBE", 0x0F);
  // Row 2: the control-range glyphs, 1 to 31 and 127.
  for (int i = 1; i < 32; ++i) bios::Write_Cell(i, 2, std::uint8_t(i), 0x07);
  bios::Write_Cell(32, 2, 127, 0x07);
  // Row 3: frames and shades.
  const std::uint8_t frame[] = {201, 205, 187, 186, 200, 188, 218, 196, 191, 179, 192, 217, 176, 177, 178, 219, 250, 16};
  for (std::size_t i = 0; i < sizeof frame; ++i) bios::Write_Cell(1 + int(i), 3, frame[i], 0x07);
  // Row 4: colours.
  Text(1, 4, "YELLOW ON BLUE", 0x1E);
  Text(16, 4, "WHITE ON RED", 0x4F);
  Text(29, 4, "BLACK ON GREY", 0x70);
  Text(43, 4, "BRIGHT GREEN", 0x0A);
  Text(1, 25, "BOTTOM", 0x07);
  Text(75, 25, "RIGHT", 0x07);
  int line = 0;
  for (;;) {
    bios::Set_Cursor_Position(4, 0);
    std::string shown;
    while (!bios::Key_Available() && !bios::Mouse_Event_Available()) bios::Wait_For_Input(200);
    if (bios::Mouse_Event_Available()) {
      shown = "MOUSE " + std::to_string(bios::Read_Mouse_Event());
    } else {
      const std::uint16_t key = bios::Read_Key();
      if (key == 0x1071) return;   // q
      if (key == 0x2368) {         // h
        bios::hw::Hand_Over_Screen();
        [[maybe_unused]] int rc = std::system("echo CHILD OUTPUT");
        bios::hw::Take_Back_Screen();
        con::Write_Line("AFTER THE RUN");
        continue;
      }
      if (key == 0x1372) {         // r
        const char* child = std::getenv("PROBE_CHILD");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        bios::hw::Hand_Over_Screen();
        const host::Spawn_Result r = host::Spawn_And_Wait(
            "/bin/sh", {"sh", "-c", child ? child : "true"}, env, "/", {}, host::Pending_Signal);
        bios::hw::Take_Back_Screen();
        if (r.signal) rt::Halt(128 + r.signal);
        con::Write_Line("AFTER THE RUN");
        continue;
      }
      shown = "KEY " + Hex(key, 4);
    }
    Text(1, 6 + line % 18, shown + "          ", 0x07);
    Text(1, 5, "LAST " + shown + "          ", 0x0E);
    ++line;
  }
}

}  // namespace

int main(int argc, char** argv) { return machine::Run_In_Terminal("PROBE", Probe_Main, argc, argv); }
