// The mouse driver: movements and buttons queued as the toolkit's key codes
// (128 up, 129 down, 130 left, 131 right, 132 right button, 133 left button).
#include <deque>

#include "machine/bios.h"
#include "machine/bios_internal.h"

namespace bios {

namespace {
bool present = false;
std::deque<std::uint8_t> events;
constexpr std::size_t kMaxQueued = 64;   // a flood of motion reports is cut, not stored
}  // namespace

namespace hw {
void Reset_Mouse(bool on) {
  present = on;
  events.clear();
}

void Put_Mouse(std::uint8_t code) {
  if (!present || code < 128 || code > 133) return;
  if (events.size() >= kMaxQueued) return;
  events.push_back(code);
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
