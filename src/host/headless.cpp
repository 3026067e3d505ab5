// The headless machine: a key script instead of a keyboard, video memory read
// back as text and attributes.
#include "host/headless.h"

#include <deque>

#include "host/input.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/memory.h"

namespace headless {

namespace {
// Events leave from the front and join at the back, so they are taken in the order they were
// pushed.
std::deque<Event> script;
}  // namespace

// Leaves `e` untouched when the script is empty.
bool Next_Event(Event& e) {
  if (script.empty()) return false;
  e = script.front();
  script.pop_front();
  return true;
}

void Reset() {
  script.clear();
  bios::hw::Clear_Beeps();
}

// Replaces whatever events were left, where the Push functions add after them.
void Set_Script(std::vector<Event> events) { script.assign(events.begin(), events.end()); }

void Push_Key(std::uint16_t key_word) { script.push_back({Event::Key, key_word}); }
void Push_Mouse(std::uint8_t code) { script.push_back({Event::Mouse, code}); }

// Each byte is one key, so a UTF-8 character would become several. "\r" gives Enter (1C0Dh), "\n"
// gives 1C0Ah.
void Push_Text(const std::string& text) {
  for (unsigned char ch : text) Push_Key(host::Key_Word_For_Char(ch));
}

// Goes past the script, so Keys_Left does not count these keys.
void Type_Ahead(const std::string& text) {
  for (unsigned char ch : text) bios::hw::Put_Key(host::Key_Word_For_Char(ch));
}

std::size_t Keys_Left() {
  std::size_t n = 0;
  // Events of other kinds are skipped, so 0 does not prove the script empty.
  for (const Event& e : script)
    if (e.kind == Event::Key || e.kind == Event::Mouse) ++n;
  return n;
}

std::string Screen_Row(int row) {
  const int cols = bios::hw::Columns();
  std::string s;
  // Rows count from 1; one off the screen gives an empty string.
  if (row < 1 || row > bios::hw::kRows) return s;
  // A cell is two bytes, character first: with 80 columns, row 2 starts at byte 160.
  const std::uint8_t* v = bios::hw::Text_Memory() + (row - 1) * cols * 2;
  for (int c = 0; c < cols; ++c) s += char(v[2 * c]);
  return s;
}

// A cell word of 1F41h is attribute 1Fh and character 41h.
std::uint8_t Attribute_At(int column, int row) { return std::uint8_t(bios::Read_Cell(column, row) >> 8); }
unsigned char Char_At(int column, int row) { return std::uint8_t(bios::Read_Cell(column, row)); }

}  // namespace headless
