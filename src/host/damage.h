// Damage tracking: which cells of a frame the terminal must be sent. All of
// them while the terminal's content is unknown (the first frame, after a
// resize or a hand-over, or when the frame's shape changed); else those that
// differ from the last frame shown. How to say it is the presenter's.
#pragma once
#include <vector>

#include "host/screen_host.h"

namespace host {

class Damage {
 public:
  void Invalidate() { valid_ = false; }
  // One flag per cell of `now` (its rows, row after row) for what must be
  // written; true when that is the whole screen, its content unknown.
  bool Changes(const Screen_Image& now, std::vector<bool>& changed) const;
  // `now` is on the terminal.
  void Shown(const Screen_Image& now) {
    last_ = now;
    valid_ = true;
  }
  // The last frame shown (what the cells not written still hold).
  const Screen_Image& Last() const { return last_; }

 private:
  Screen_Image last_{};
  bool valid_ = false;
};

}  // namespace host
