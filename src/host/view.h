// A terminal one row short of the screen (80 x 24, the default window size)
// shows 24 of the 25 rows: the first 24 or the last 24, whichever keeps in
// view what the user must read or act on.
#pragma once
#include <string>

#include "host/screen_host.h"

namespace host {

constexpr int kShortRows = kScreenRows - 1;

// The first row shown (0 or 1). In order: the row of a visible cursor stays
// in view; then the window being drawn; then the clock's row is given up;
// then the row that holds nothing (all its cells alike) is given up; else
// the first row goes, as a prompt at the foot of a screen ("Press ENTER to
// confirm") is more often to be acted on than a title at its head.
int Short_View_Top(const Screen_Image& image);

// `image` as a terminal of kShortRows shows it from row `top`: those rows
// moved up, the cursor with them (hidden when its row is not shown).
Screen_Image Short_View(const Screen_Image& image, int top);

// What a terminal too small for even that shows instead: the size it needs,
// its own size and the key that leaves, in lines (CR LF between them) that
// break between words to fit `columns`.
std::string Too_Small_Notice(int columns, int rows);

}  // namespace host
