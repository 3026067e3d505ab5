// The headless screen host of the tests: a key script instead of a keyboard,
// video memory read back as text and attributes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/screen_host.h"

namespace headless {

// One step of a key script: a key word, a mouse code (128-133, as the
// toolkit reads them), or a change of state while the program waits (lock
// keys, the clock), or a report of the pointer at a cell.
struct Event {
  enum Kind { Key, Mouse, Locks, Advance_Clock, Pointer } kind;
  std::uint16_t value;      // key word; mouse code 128-133; locks bit 0 caps, bit 1 num; seconds;
                            // pointer: host::kMouse* bits
  int x = 0, y = 0;         // pointer: the cell, from 1
};

// The host to boot the machine over, with an empty script.
host::Screen_Host* Fresh_Host();

void Set_Script(std::vector<Event> events);
void Push_Key(std::uint16_t key_word);
void Push_Mouse(std::uint8_t code);   // 128-131 movement, 132 right and 133 left button
// A report of the terminal's mouse: buttons or a move (host::kMouse*) at a cell.
void Push_Pointer(std::uint16_t what, int column, int row);
// Keys of a text (ordinary characters, Enter as "\r", Esc as "\x1b").
void Push_Text(const std::string& text);
std::size_t Keys_Left();
// Keys typed before the program looks: straight into the BIOS buffer (and
// behind it when it is full), not into the script.
void Type_Ahead(const std::string& text);

// Raised when a program waits for a key and the script has none left, so a
// test that runs out of keys fails instead of hanging.
struct Out_Of_Keys {};

// Video memory as text (80 x 25, CP437 bytes) and attributes.
std::string Screen_Row(int row);                    // row 1..25, 80 bytes
std::uint8_t Attribute_At(int column, int row);
unsigned char Char_At(int column, int row);
// Beeps rung so far, as (frequency, milliseconds).
std::vector<std::pair<std::uint16_t, std::uint16_t>> Beeps();

}  // namespace headless
