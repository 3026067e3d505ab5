// The least encoding of a change of the screen: a reference encoder that
// brings a terminal from one screen to the next in as few bytes as it can
// find (the shortest move to each changed cell or the rewrite of the cells
// between, the shortest colour change, a repeat where the terminal has one,
// on across rows where it wraps late), for the benchmarks to measure the
// presenter against. Its output is replayed on the model terminal: the
// figure counts only when the replay shows every cell right.
#pragma once
#include <string>
#include <vector>

#include "support/model_terminal.h"

struct Least_Terminal {
  bool rep = false;        // CSI n b (terminfo's rep)
  bool autowrap = false;   // am with xenl
  // tmux's repeat: ASCII characters only, stopped at the row's end, and no
  // wrap relied on after it (as the model terminal takes it there).
  bool rep_ascii_only = false, rep_within_row = false;
};

struct Screen_Cells {
  int rows = 25, columns = 80;
  std::vector<Model_Cell> cells;   // row after row
  bool cursor_visible = false;
  int cursor_row = 0, cursor_column = 0;
  Model_Pen pen;   // what the next glyph is written with
};

// What the model terminal shows in its first `rows` rows.
Screen_Cells Cells_Of(const Model_Terminal& t, int rows = 25, int columns = 80);

// The bytes from `before` (null: a terminal whose content, colours and
// cursor are unknown) to `after`.
std::string Least_Encoding(const Screen_Cells* before, const Screen_Cells& after, Least_Terminal terminal);

// A model terminal that behaves as `terminal` says.
void Behave_As(Model_Terminal& t, Least_Terminal terminal);

// Replays `bytes` on a model terminal showing `before` (a blank one when
// null), behaving as `terminal` says, and gives how many cells then differ
// from `after` (faults count as wrong cells too).
int Wrong_Cells_After(const Model_Terminal* before, const std::string& bytes, const Screen_Cells& after,
                      Least_Terminal terminal);
