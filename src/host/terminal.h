// The real terminal behind the machine: raw mode and the alternate screen,
// the presenter that sends changed cells of video memory, key and mouse
// decoding into the BIOS keyboard buffer, and the hand-over to a child.
// The headless form replaces the terminal with a key script for tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Takes the terminal (or fails with a clear message when standard input or
// output is no terminal).
bool Terminal_Open(std::string& error);
void Terminal_Close();   // back as it was found: modes, cursor, colours

// Sends what changed in video memory since the last frame, in one write.
void Present();
// Presents at a bounded rate (for long work that draws without waiting).
void Present_If_Due();

// Waits up to `ms` for terminal input (or a signal); decodes what arrived into
// key words and mouse events for the machine. Returns true when input came.
bool Wait_Input(int ms);

// Hand-over around EXEC: the terminal in its normal mode with the screen as
// video memory left it; afterwards raw mode again and a full redraw due.
void Hand_Over();
void Take_Back();

// Console text of a program in the stream presentation, on standard output:
// CR, LF, BS, BEL and TAB as they are, every other byte as its CP437 glyph.
void Stream_Write(std::string_view text);

// A signal that ends the program (any whose default ends a process) has arrived.
int Pending_Signal();

}  // namespace host

// ---- Headless machine, for tests ----------------------------------------------------------
namespace headless {

// One step of a key script: a key word, a mouse event, or a change of state
// while the program waits (lock keys, the clock).
struct Event {
  enum Kind { Key, Mouse, Locks, Advance_Clock } kind;
  std::uint16_t value;      // key word; mouse code 128-133; locks bit 0 caps, bit 1 num; seconds
};

void Set_Script(std::vector<Event> events);
void Push_Key(std::uint16_t key_word);
void Push_Mouse(std::uint8_t code);   // 128-131 movement, 132 right and 133 left button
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
