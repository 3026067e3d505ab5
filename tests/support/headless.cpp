// The headless screen host: each wait of the program takes the next step of
// the script; a program that only polls is given a step now and then, so it
// cannot spin for ever; a wait with the script done raises Out_Of_Keys.
#include "support/headless.h"

#include <deque>

#include "host/input.h"
#include "machine/bios.h"
#include "machine/bios_internal.h"

namespace headless {

namespace {
// Feeds scripted input to the machine in place of keyboard and mouse and gives tests its screen as
// text. The Push functions append to one queue, Wait_Input takes steps off its front as host
// reports, and Type_Ahead goes round the queue into the BIOS buffer. Present draws nothing, as the
// screen is read from video memory. Queue and host are single shared objects, so Fresh_Host has to
// come before the pushes, which it would otherwise wipe out.
std::deque<Event> script;
constexpr unsigned kPollsPerStep = 1000;

class Scripted final : public host::Screen_Host {
 public:
  void Reset() {
    idle_polls_ = 0;
    x_ = 40;
    y_ = 13;
  }
  void Present(const host::Screen_Image&) override {}
  bool Wait_Input(int ms, std::vector<host::Input_Event>& events) override {
    // Polls 1 to 999 find nothing and the 1000th takes a step; a wait with a time other than 0
    // takes one at once.
    if (ms == 0 && ++idle_polls_ < kPollsPerStep) return false;
    idle_polls_ = 0;
    if (script.empty()) throw Out_Of_Keys{};
    const Event e = script.front();
    script.pop_front();
    switch (e.kind) {
      case Event::Key: events.push_back({host::Input_Event::Key, e.value}); break;
      case Event::Locks: events.push_back({host::Input_Event::Locks, e.value}); break;
      case Event::Advance_Clock: events.push_back({host::Input_Event::Clock, e.value}); break;
      case Event::Mouse: Mouse(e.value, events); break;
      case Event::Pointer:
        events.push_back({host::Input_Event::Mouse, e.value, e.x, e.y});
        // The reported cell becomes the starting point of later mouse codes.
        x_ = e.x;
        y_ = e.y;
        break;
    }
    return true;
  }
  void Hand_Over(const host::Screen_Image&) override {}
  void Take_Back(int& row, int& column) override { row = column = -1; }
  void Console_Through(const host::Console_Step&) override {}
  void Ring_Bell() override {}

 private:
  // A mouse code as the report that gives it: a button, the wheel, or the
  // pointer moved one cell from where it was.
  void Mouse(std::uint16_t code, std::vector<host::Input_Event>& events) {
    using host::Input_Event;
    switch (code) {
      case 128: events.push_back({Input_Event::Mouse, host::kWheelUp, x_, y_}); break;
      case 129: events.push_back({Input_Event::Mouse, host::kWheelDown, x_, y_}); break;
      case 130: case 131:
        // A move is two reports, the old cell and then the new one: 131 at column 40 gives 40 and
        // 41.
        events.push_back({Input_Event::Mouse, host::kMouseMoved, x_, y_});
        x_ += code == 130 ? -1 : 1;
        if (x_ < 1 || x_ > 80) x_ = 40;
        events.push_back({Input_Event::Mouse, host::kMouseMoved, x_, y_});
        break;
      case 132: events.push_back({Input_Event::Mouse, host::kMouseRight, x_, y_}); break;
      case 133: events.push_back({Input_Event::Mouse, host::kMouseLeft, x_, y_}); break;
      default: break;
    }
  }
  unsigned idle_polls_ = 0;
  int x_ = 40, y_ = 13;
};
Scripted host_instance;
}  // namespace

host::Screen_Host* Fresh_Host() {
  script.clear();
  host_instance.Reset();
  return &host_instance;
}

void Set_Script(std::vector<Event> events) { script.assign(events.begin(), events.end()); }

void Push_Key(std::uint16_t key_word) { script.push_back({Event::Key, key_word}); }
void Push_Mouse(std::uint8_t code) { script.push_back({Event::Mouse, code}); }
void Push_Pointer(std::uint16_t what, int column, int row) { script.push_back({Event::Pointer, what, column, row}); }

void Push_Text(const std::string& text) {
  // Unsigned, so that characters above 127 do not turn negative.
  for (unsigned char ch : text) Push_Key(host::Key_Word_For_Char(ch));
}

void Type_Ahead(const std::string& text) {
  for (unsigned char ch : text) bios::hw::Put_Key(host::Key_Word_For_Char(ch));
}

std::size_t Keys_Left() {
  // Lock and clock steps are not counted.
  std::size_t n = 0;
  for (const Event& e : script)
    if (e.kind == Event::Key || e.kind == Event::Mouse || e.kind == Event::Pointer) ++n;
  return n;
}

std::string Screen_Row(int row) {
  const int cols = bios::hw::Columns();
  std::string s;
  if (row < 1 || row > bios::hw::kRows) return s;
  // A cell is two bytes, character then attribute: with 80 columns, row 3 begins at 2 * 80 * 2 =
  // 320.
  const std::uint8_t* v = bios::hw::Text_Memory() + (row - 1) * cols * 2;
  for (int c = 0; c < cols; ++c) s += char(v[2 * c]);
  return s;
}

// The high byte of a cell is the attribute, the low byte the character: 1EC9h gives 1Eh and 201.
std::uint8_t Attribute_At(int column, int row) { return std::uint8_t(bios::Read_Cell(column, row) >> 8); }
unsigned char Char_At(int column, int row) { return std::uint8_t(bios::Read_Cell(column, row)); }

std::vector<std::pair<std::uint16_t, std::uint16_t>> Beeps() { return bios::hw::Beeps(); }

}  // namespace headless
