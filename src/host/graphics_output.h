// A graphics mode's frame drawn in the terminal: as a sixel image, a kitty
// graphics image, or, where the terminal shows no images, in colour blocks
// (upper half blocks, 24-bit foreground and background: two pixels a
// cell). The picture keeps its monitor's shape (4:3) and is as large as the
// terminal allows, centred; only what changed since the last frame is sent
// where the protocol allows it (the cells for blocks, the rectangle of
// cells for sixel).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen_host.h"

namespace host {

enum class Graphics_Protocol { Off, Blocks, Sixel, Kitty };

// DOSGRAPHICS: sixel, kitty, blocks or off; false for anything else.
bool Parse_Graphics_Protocol(std::string_view text, Graphics_Protocol& protocol);

// What the terminal answered to Graphics_Queries: the kitty graphics
// query, XTWINOPS 16t (the cell's size in pixels) and DA1 (sixel is
// attribute 4), DA1 last, as every terminal answers it.
struct Graphics_Answers {
  bool done = false;           // DA1's answer came
  bool sixel = false, kitty = false;
  int cell_width = 0, cell_height = 0;
};
std::string Graphics_Queries();
// Takes the answers out of `bytes`, leaving the rest (keys typed meanwhile).
void Take_Graphics_Answers(std::string& bytes, Graphics_Answers& answers);
// Kitty where it answered, else sixel where DA1 says so, else blocks.
Graphics_Protocol Choose_Protocol(const Graphics_Answers& answers);

// The cells a picture of shape aspect_x:aspect_y fills at most, centred, in
// a terminal of that many cells of that many pixels.
struct Image_Cells {
  int column = 0, row = 0, columns = 0, rows = 0;
};
Image_Cells Fit_Image(int aspect_x, int aspect_y, int term_columns, int term_rows, int cell_width, int cell_height);

// Scaling by the nearest pixel: the source pixel at the centre of
// destination pixel `i` of `to`, over `from` source pixels.
inline int Nearest(int i, int to, int from) { return int((2LL * i + 1) * from / (2LL * to)); }

// Sixel of the rectangle [x_from, x_to) x [y_from, y_to) of an image of
// palette indices (`image_width` a row) with its colours, as one DCS string
// (transparent where no pixel is, so a last band of fewer than six rows
// leaves the rows below alone).
void Sixel_Encode(const std::vector<std::uint8_t>& image, int image_width, int x_from, int x_to, int y_from, int y_to,
                  const std::uint32_t (&palette)[256], std::string& out);

class Graphics_Output {
 public:
  // The cell size 0 x 0 when the terminal did not tell (taken as 8 x 16).
  // The same terminal again keeps what it shows; another draws whole.
  void Configure(Graphics_Protocol protocol, int term_columns, int term_rows, int cell_width, int cell_height);
  Graphics_Protocol Protocol() const { return protocol_; }
  // The terminal's screen is unknown (a resize, text drawn over it): the
  // next frame is sent whole.
  void Invalidate() { valid_ = false; }
  // Appends what brings the terminal to `frame`; nothing when nothing changed.
  void Render(const Graphics_Frame& frame, std::string& out);
  // Text comes back: what takes the image away; the next frame is whole.
  void Leave(std::string& out);
  bool Shown() const { return shown_; }
  Image_Cells Place() const { return place_; }

 private:
  void Render_Blocks(const Graphics_Frame& frame, std::string& out);
  void Render_Sixel(const Graphics_Frame& frame, std::string& out);
  void Render_Kitty(const Graphics_Frame& frame, std::string& out);

  Graphics_Protocol protocol_ = Graphics_Protocol::Blocks;
  int term_columns_ = 80, term_rows_ = 24, cell_width_ = 8, cell_height_ = 16;
  bool valid_ = false, shown_ = false;
  Image_Cells place_;
  int frame_width_ = 0, frame_height_ = 0;
  // What the terminal shows: blocks' top << 32 | bottom colour a cell; the
  // scaled image of sixel; the frame kitty was sent.
  std::vector<std::uint64_t> cells_;
  std::vector<std::uint8_t> scaled_;
  std::vector<std::uint32_t> sent_;
};

}  // namespace host
