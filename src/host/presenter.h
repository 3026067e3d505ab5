// The presenter: brings the terminal from the last frame it was sent to what
// video memory shows now, as one string of bytes holding only the changed
// cells, with cursor moves and colour codes only where they change.
#pragma once
#include <cstdint>
#include <string>

namespace host {

enum class Colour_Depth { True_Colour, Colours_256, Colours_16, Colours_8 };
enum class Cursor_Control { Decscusr, Linux_Console, None };

constexpr int kScreenRows = 25, kScreenColumns = 80;

struct Screen_Image {
  std::uint8_t cells[kScreenRows * kScreenColumns * 2]{};  // character, attribute; row after row
  int columns = 80;
  bool mono = false;                 // mode 7: attributes as intensity, underline, reverse
  int cursor_row = 0, cursor_column = 0;    // from 0
  std::uint8_t cursor_start = 6, cursor_end = 7;   // scan lines; start bit 5 hides
};

// Reads video memory and the BIOS cursor of the booted machine.
void Capture_Screen(Screen_Image& image);

class Presenter {
 public:
  void Configure(Colour_Depth depth, Cursor_Control cursor);
  // The terminal's content is unknown (first frame, after a resize or a
  // hand-over): the next frame is drawn whole.
  void Invalidate() { valid_ = false; }
  // Appends what the terminal needs to show `now`; nothing when nothing changed.
  void Render(const Screen_Image& now, std::string& out);

 private:
  void Move_To(int row, int column, std::string& out);
  void Set_Attribute(std::uint8_t attr, bool mono, std::string& out);
  void Colour_Param(std::string& params, bool background, int colour);
  void Put_Cell(const Screen_Image& now, int row, int column, std::string& out);
  void Cursor(const Screen_Image& now, std::string& out);

  Colour_Depth depth_ = Colour_Depth::Colours_256;
  Cursor_Control cursor_control_ = Cursor_Control::Decscusr;
  Screen_Image last_{};
  bool valid_ = false;
  // What the terminal is known to have; -1 unknown.
  int row_ = -1, column_ = -1;
  int attr_ = -1;
  bool attr_mono_ = false;
  int cursor_visible_ = -1, cursor_shape_ = -1;
};

}  // namespace host
