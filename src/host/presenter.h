// The presenter: brings the terminal from the last frame it was sent to what
// the machine's screen image shows now, as one string of bytes holding only the changed
// cells, with cursor moves and colour codes only where they change.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/damage.h"
#include "host/glyphs.h"
#include "host/screen_host.h"

namespace host {

enum class Colour_Depth { True_Colour, Colours_256, Colours_16, Colours_8 };
enum class Cursor_Control { Decscusr, Linux_Console, None };

// Shorter forms a terminal may offer: repeat the last character (rep, CSI n b),
// erase characters in place (ech, CSI n X) and erase in the current
// background colour (bce). A terminal that wraps late (am with xenl: past the
// last column the cursor waits there, and only the next glyph goes to the
// next row) is written on across rows without a move, and there a repeat
// goes on across rows as the glyphs it stands for would.
// tmux repeats only ASCII characters, stops a repeat at the row's end, and
// where a repeat reached the last column its cursor is not relied on to wrap.
// A terminal whose entry has am without xenl goes to the next row as soon as
// the last column is written (many that say so wait there instead): where it
// is after that is not relied on, and the last row's last cell, which would
// scroll the screen, is not written.
struct Terminal_Caps {
  bool rep = false, ech = false, bce = false;
  bool rep_ascii_only = false;
  bool autowrap = false;
  bool rep_within_row = false;
  bool early_wrap = false;
};

// What a terminal in between (tmux: TMUX set; GNU screen: STY set; or a TERM
// named for either) leaves of the capabilities that TERM's entry gives.
Terminal_Caps Caps_In_Between(Terminal_Caps from_entry, bool tmux_set, bool sty_set, std::string_view term);

class Presenter {
 public:
  void Configure(Colour_Depth depth, Cursor_Control cursor);
  void Set_Caps(Terminal_Caps caps) { caps_ = caps; valid_ = false; }
  // What each code is sent as (the locale's character set); UTF-8 by default.
  void Set_Glyphs(const Glyph_Set& glyphs) { glyphs_ = glyphs; valid_ = false; }
  const Glyph_Set& Glyphs() const { return glyphs_; }
  Colour_Depth Depth() const { return depth_; }
  // The terminal's width: a row wraps into the next only where the screen's
  // rows fill the terminal's (0: taken to).
  void Set_Terminal_Columns(int columns) { terminal_columns_ = columns; }
  // The terminal's content is unknown (first frame, after a resize or a
  // hand-over): the next frame is drawn whole.
  void Invalidate() {
    valid_ = false;
    damage_.Invalidate();
  }
  // Appends what the terminal needs to show `now`; nothing when nothing changed.
  void Render(const Screen_Image& now, std::string& out);

 private:
  // `glyph_follows`: a glyph is written there next (a late wrap may take it there).
  void Move_To(int row, int column, std::string& out, bool glyph_follows = false);
  void Set_Attribute(std::uint8_t attr, bool mono, bool bright, std::string& out);
  void Colour_Param(std::string& params, bool background, int colour);
  void Put_Cell(const Screen_Image& now, int row, int column, std::string& out);
  void Cursor(const Screen_Image& now, std::string& out);
  // After the cell at `at` (row * columns + column) was written: writes the
  // run of equal cells that follows in fewer bytes (repeat, or erase for
  // blanks) when the terminal offers a way; gives how many cells that covered.
  int Shorten_Run(const Screen_Image& now, int at, const std::vector<bool>& changed, std::string& out);

  Colour_Depth depth_ = Colour_Depth::Colours_256;
  Cursor_Control cursor_control_ = Cursor_Control::Decscusr;
  Terminal_Caps caps_{};
  Glyph_Set glyphs_ = Utf8_Glyphs();
  bool alternate_ = false;   // the alternate character set is on
  Damage damage_;
  std::vector<bool> changed_;
  bool valid_ = false;
  int columns_ = kScreenColumns;
  int terminal_columns_ = 0;
  bool wrap_ = false;   // this frame goes on across rows without moves
  bool early_wrap_ = false;   // the terminal may wrap as the last column is written
  // What the terminal is known to have; -1 unknown. A column of `columns_`
  // is past the last one; `late_wrap_` says whether the next glyph then goes
  // to the next row's start (not known after a repeat that stopped there).
  int row_ = -1, column_ = -1;
  bool late_wrap_ = true;
  // The attribute the terminal's pen has; -1 unknown, kDefaultPen just reset.
  static constexpr int kDefaultPen = -2;
  int attr_ = -1;
  bool attr_mono_ = false, attr_bright_ = false;
  int cursor_visible_ = -1, cursor_shape_ = -1;
};

}  // namespace host
