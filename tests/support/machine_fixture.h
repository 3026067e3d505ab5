// A headless machine over a fresh temporary folder as drive C:, for tests.
//   Test_Machine m;                       // boots with C: = m.dir, clock and locks fixed
//   m.Write_File("KERLOM.DAT", bytes);
//   m.Keys("\x1b");                       // or headless::Push_Key(...)
//   int code = m.Run(Tolvane_Main, {});   // runs a program to its end
//   m.Run_Body([] { Save_Menu(); });       // code that must return
//   m.Run_Body_Ending(2, [] { Save_Colours(); });  // code that must end the program with 2
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <source_location>
#include <string>
#include <vector>

#include "machine/settings.h"
#include "support/headless.h"
#include "machine/runtime.h"

// A key word among toolkit codes, pushed as it is: a typed character of
// 128 to 133, say, which shares its code with the mouse.
constexpr int Key_Word(std::uint16_t word) { return 0x10000 | word; }

// A report of the terminal's mouse among toolkit codes: the buttons or the
// move (host::kMouse* bits) with the pointer at the cell.
constexpr int Pointer_At(std::uint16_t what, int column, int row) {
  return 0x100000 | (what << 14) | (column << 7) | row;
}

// Pushes toolkit key codes: below 128 a character, 128 to 133 the mouse,
// above an extended key (scan code = code - 128), a Key_Word or a Pointer_At.
inline void Push_Codes(std::initializer_list<int> codes) {
  for (int c : codes) {
    if (c >= 0x100000)
      headless::Push_Pointer(static_cast<std::uint16_t>((c >> 14) & 0x3F), (c >> 7) & 0x7F, c & 0x7F);
    else if (c >= 0x10000) headless::Push_Key(static_cast<std::uint16_t>(c));
    else if (c < 128) headless::Push_Key(static_cast<std::uint16_t>(c));
    else if (c <= 133) headless::Push_Mouse(static_cast<std::uint8_t>(c));
    else headless::Push_Key(static_cast<std::uint16_t>((c - 128) << 8));
  }
}

struct Test_Machine {
  std::filesystem::path dir;
  machine::Settings config;

  // Extra environment entries (NAME=value) and DOSDRIVES-style options may be
  // given; C: is always the temporary folder unless `drives` names C itself.
  explicit Test_Machine(std::vector<std::string> environment = {}, bool boot = true);
  ~Test_Machine();

  void Boot();          // boots (again) with `config`
  // Runs a program main on the machine to its end; gives the exit code.
  int Run(rt::Program_Main main, const std::vector<std::string>& args = {});
  // Runs any code as the body of a program (PSP, heap and data segment set
  // up) and gives the exit code. The body must return: one that ends the
  // program before it returns fails the test, as the checks after the point
  // where it ended never ran.
  int Run_Body(std::function<void()> body, std::source_location where = std::source_location::current());
  // Runs code that must end the program with `exit_code` before it returns;
  // a body that returns, or ends with another code, fails the test.
  void Run_Body_Ending(int exit_code, std::function<void()> body,
                       std::source_location where = std::source_location::current());

  void Keys(const std::string& text) { headless::Push_Text(text); }
  void Key(std::uint16_t word) { headless::Push_Key(word); }

  std::filesystem::path Path(const std::string& name) const { return dir / name; }
  void Write_File(const std::string& name, const std::string& bytes) const;
  std::string Read_File(const std::string& name) const;
  bool Exists(const std::string& name) const;

  std::string Row(int row) const { return headless::Screen_Row(row); }
};

// The whole of a host file ("" when it cannot be read).
std::string Slurp(const std::filesystem::path& path);
