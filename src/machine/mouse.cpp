// The mouse driver: buttons, the wheel and the pointer's moves queued as the
// toolkit's key codes (128 up, 129 down, 130 left, 131 right, 132 right
// button, 133 left button). A move is counted once per direction per report:
// from one cell to the one up and right gives 128 and 131. A terminal's
// pointer is absolute, so each code keeps the cell the pointer was on, for
// the pick lists that choose what lies under it; the wheel has no place.
#include <algorithm>
#include <deque>

#include "machine/bios.h"
#include "machine/bios_internal.h"

namespace bios {

namespace {
bool present = false;
struct Event {
  std::uint8_t code;
  int x, y;                              // the pointer's cell, 0 0: none (the wheel)
};
std::deque<Event> events;
Event last_read{0, 0, 0};
constexpr std::size_t kMaxQueued = 64;   // a flood of motion reports is cut, not stored
bool known = false;                      // where the pointer is, once a report has told
int pointer_x = 0, pointer_y = 0;
}  // namespace

namespace hw {
void Reset_Mouse(bool on) {
  present = on;
  events.clear();
  last_read = Event{0, 0, 0};
  known = false;
}

// A full queue makes room for a click by dropping the oldest move: a click
// is what the user meant, the moves only where the pointer went on the way.
void Put_Mouse(std::uint8_t code, int x, int y) {
  if (!present || code < 128 || code > 133) return;
  if (events.size() >= kMaxQueued) {
    const bool click = code >= 132;
    const auto move = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.code < 132; });
    if (!click || move == events.end()) return;
    events.erase(move);
  }
  if (x <= 0 || y <= 0) x = y = 0;
  events.push_back(Event{code, x, y});
}

void Mouse_Report(std::uint16_t what, int x, int y) {
  if (present) Mouse_Driver_Report(what, x, y);
  if (what & host::kWheelUp) Put_Mouse(128, 0, 0);
  if (what & host::kWheelDown) Put_Mouse(129, 0, 0);
  if ((what & host::kMouseMoved) && known) {
    if (y < pointer_y) Put_Mouse(128, x, y);
    if (y > pointer_y) Put_Mouse(129, x, y);
    if (x < pointer_x) Put_Mouse(130, x, y);
    if (x > pointer_x) Put_Mouse(131, x, y);
  }
  if (what & host::kMouseRight) Put_Mouse(132, x, y);
  if (what & host::kMouseLeft) Put_Mouse(133, x, y);
  if (x > 0 && y > 0) {
    known = true;
    pointer_x = x;
    pointer_y = y;
  }
}
}  // namespace hw

bool Mouse_Present() { return present; }
bool Mouse_Event_Available() { return !events.empty(); }

std::uint8_t Read_Mouse_Event() {
  if (events.empty()) return 0;
  last_read = events.front();
  events.pop_front();
  return last_read.code;
}

bool Mouse_Event_Cell(int& column, int& row) {
  if (last_read.x <= 0) return false;
  column = last_read.x;
  row = last_read.y;
  return true;
}

}  // namespace bios
