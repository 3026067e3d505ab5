// The screen a program of this machine hands to a program of the machine it
// starts (COMMAND, which runs TOLVANE's entries): its video memory and
// cursor as one line of text in the child's DOSSCREEN variable, so that a
// DOS program the child runs starts on the screen as the caller left it.
//   mode row column start end, each two hex digits, then every cell's
//   character and attribute as hex, row after row.
#include <cstring>
#include <string>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/boot.h"
#include "machine/memory.h"

namespace bios::hw {

namespace {
bool caller_screen_known = false;   // video memory started as a caller's screen

constexpr char kHex[] = "0123456789ABCDEF";

void Put_Byte(std::string& s, std::uint8_t b) {
  s += kHex[b >> 4];
  s += kHex[b & 15];
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Get_Byte(const std::string& s, std::size_t at, std::uint8_t& b) {
  const int hi = Nibble(s[at]), lo = Nibble(s[at + 1]);
  if (hi < 0 || lo < 0) return false;
  b = std::uint8_t(hi << 4 | lo);
  return true;
}
}  // namespace

std::string Screen_For_Child() {
  // A stream that was given no screen does not know what the terminal shows.
  if (!Has_Host() || (machine::How() == machine::Presentation::Stream && !caller_screen_known)) return {};
  std::uint8_t row, column, start, end;
  Get_Cursor(row, column, start, end);
  std::string s;
  const std::size_t bytes = std::size_t(Columns()) * kRows * 2;
  s.reserve(10 + 2 * bytes);
  for (std::uint8_t b : {Video_Mode(), row, column, start, end}) Put_Byte(s, b);
  const std::uint8_t* v = Shown_Memory();
  for (std::size_t i = 0; i < bytes; ++i) Put_Byte(s, v[i]);
  return s;
}

bool Load_Caller_Screen(const std::string& text) {
  caller_screen_known = false;
  std::uint8_t head[5];
  if (text.size() < 10) return false;
  for (int i = 0; i < 5; ++i)
    if (!Get_Byte(text, std::size_t(2 * i), head[i])) return false;
  // Only a screen of the mode this machine shows; anything else is not ours to take.
  if (head[0] != Video_Mode() || head[1] >= kRows || head[2] >= Columns()) return false;
  const std::size_t bytes = std::size_t(Columns()) * kRows * 2;
  if (text.size() != 10 + 2 * bytes) return false;
  std::uint8_t cells[kRows * host::kScreenColumns * 2];
  for (std::size_t i = 0; i < bytes; ++i)
    if (!Get_Byte(text, 10 + 2 * i, cells[i])) return false;
  std::memcpy(Text_Memory(), cells, bytes);
  Put_Cursor(head[1], head[2]);
  Set_Cursor_Shape(head[3], head[4]);
  caller_screen_known = true;
  return true;
}

}  // namespace bios::hw
