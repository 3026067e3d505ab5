// The mouse driver: buttons, the wheel and the pointer's moves queued as the
// toolkit's key codes (128 up, 129 down, 130 left, 131 right, 132 right
// button, 133 left button). A move is counted once per direction per report:
// from one cell to the one up and right gives 128 and 131.
#include <algorithm>
#include <deque>

#include "machine/bios.h"
#include "machine/bios_internal.h"

namespace bios {

namespace {
bool present = false;
std::deque<std::uint8_t> events;
constexpr std::size_t kMaxQueued = 64;   // a flood of motion reports is cut, not stored
bool known = false;                      // where the pointer is, once a report has told
int pointer_x = 0, pointer_y = 0;
}  // namespace

namespace hw {
void Reset_Mouse(bool on) {
  present = on;
  events.clear();
  known = false;
}

// A full queue makes room for a click by dropping the oldest move: a click
// is what the user meant, the moves only where the pointer went on the way.
void Put_Mouse(std::uint8_t code) {
  if (!present || code < 128 || code > 133) return;
  if (events.size() >= kMaxQueued) {
    const bool click = code >= 132;
    const auto move = std::find_if(events.begin(), events.end(), [](std::uint8_t c) { return c < 132; });
    if (!click || move == events.end()) return;
    events.erase(move);
  }
  events.push_back(code);
}

void Mouse_Report(std::uint16_t what, int x, int y) {
  if (present) Mouse_Driver_Report(what, x, y);
  if (what & host::kWheelUp) Put_Mouse(128);
  if (what & host::kWheelDown) Put_Mouse(129);
  if ((what & host::kMouseMoved) && known) {
    if (y < pointer_y) Put_Mouse(128);
    if (y > pointer_y) Put_Mouse(129);
    if (x < pointer_x) Put_Mouse(130);
    if (x > pointer_x) Put_Mouse(131);
  }
  if (what & host::kMouseRight) Put_Mouse(132);
  if (what & host::kMouseLeft) Put_Mouse(133);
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
  const std::uint8_t code = events.front();
  events.pop_front();
  return code;
}

}  // namespace bios
