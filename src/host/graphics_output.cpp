// Which way a graphics frame is drawn, where the picture goes, and the
// terminal's answers that choose it.
#include "host/graphics_output.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace host {

namespace {
// The kitty graphics query: a 1 x 1 image of id 31 that is only checked.
constexpr char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

// The numbers of a CSI answer's parameters between `from` and `to`.
std::vector<int> Numbers(const std::string& s, std::size_t from, std::size_t to) {
  std::vector<int> out;
  int n = 0;
  bool any = false;
  for (std::size_t i = from; i < to; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      // The cap keeps a long run of digits from overflowing int: n is at most 100000 before each
      // step, so n * 10 + 9 is at most 1000009.
      n = std::min(n * 10 + (s[i] - '0'), 100000);
      any = true;
    } else if (s[i] == ';') {
      out.push_back(any ? n : 0);
      n = 0;
      any = false;
    }
  }
  // No semicolon follows the last parameter, so it is stored here. A parameter without digits
  // counts as 0, and an empty range gives one 0, so the result is never empty.
  out.push_back(any ? n : 0);
  return out;
}
}  // namespace

// Case does not matter; on false, protocol keeps the value it came with.
bool Parse_Graphics_Protocol(std::string_view text, Graphics_Protocol& protocol) {
  std::string l(text);
  for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (l == "sixel") protocol = Graphics_Protocol::Sixel;
  else if (l == "kitty") protocol = Graphics_Protocol::Kitty;
  else if (l == "blocks") protocol = Graphics_Protocol::Blocks;
  else if (l == "off") protocol = Graphics_Protocol::Off;
  else return false;
  return true;
}

std::string Graphics_Queries() { return std::string(kKittyQuery) + "\x1b[16t\x1b[c"; }

// Can be called again as more bytes arrive: whole answers are cut out, an unfinished one stays in
// bytes for the next call, and what was found adds up in a.
void Take_Graphics_Answers(std::string& bytes, Graphics_Answers& a) {
  for (std::size_t at = 0; (at = bytes.find('\x1b', at)) != std::string::npos;) {
    if (bytes.compare(at, 3, "\x1b_G") == 0) {
      const std::size_t end = bytes.find("\x1b\\", at);
      if (end == std::string::npos) break;   // the rest is still on its way
      const std::string body = bytes.substr(at + 3, end - at - 3);
      if (body.rfind("i=31;", 0) == 0 && body.find(";OK") != std::string::npos) a.kitty = true;
      bytes.erase(at, end + 2 - at);
      // The erase moved the following bytes down to at, so the search goes on from the same index.
      continue;
    }
    if (bytes.compare(at, 2, "\x1b[") == 0) {
      std::size_t i = at + 2;
      const bool private_mark = i < bytes.size() && bytes[i] == '?';
      if (private_mark) ++i;
      const std::size_t params = i;
      while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
      // The final byte has not come yet, so the sequence is left whole for a later call.
      if (i >= bytes.size()) break;
      const std::vector<int> n = Numbers(bytes, params, i);
      if (private_mark && bytes[i] == 'c') {
        // DA1: the class, then the attributes; 4 is sixel.
        for (std::size_t k = 1; k < n.size(); ++k)
          if (n[k] == 4) a.sixel = true;
        a.done = true;
        bytes.erase(at, i + 1 - at);
        continue;
      }
      // The size answer gives height before width: 6;16;8 means cells 16 pixels high and 8 wide.
      if (!private_mark && bytes[i] == 't' && n.size() == 3 && n[0] == 6) {
        a.cell_height = n[1];
        a.cell_width = n[2];
        bytes.erase(at, i + 1 - at);
        continue;
      }
    }
    // Some other escape sequence, such as an arrow key's: only its ESC is stepped over and its
    // bytes stay for the caller.
    ++at;
  }
}

Graphics_Protocol Choose_Protocol(const Graphics_Answers& a) {
  if (a.kitty) return Graphics_Protocol::Kitty;
  if (a.sixel) return Graphics_Protocol::Sixel;
  return Graphics_Protocol::Blocks;
}

Image_Cells Fit_Image(int ax, int ay, int term_columns, int term_rows, int cw, int ch) {
  Image_Cells c;
  if (term_columns < 1 || term_rows < 1 || ax < 1 || ay < 1 || cw < 1 || ch < 1) return c;
  for (int rows = term_rows; rows >= 1; --rows) {
    // The width in columns that gives the shape at this height, rounded to nearest by adding half
    // the divisor. With 4:3 and 8 x 16 cells in 40 x 24, 24 rows need 64 columns, too many; the
    // loop comes down to 15 rows, where 1944 / 48 gives 40.
    const int columns = int((std::int64_t(rows) * ch * ax * 2 + std::int64_t(ay) * cw) / (2LL * ay * cw));
    if (columns <= term_columns) {
      c.rows = rows;
      c.columns = std::max(columns, 1);
      break;
    }
  }
  // Even one row was too wide for the terminal, so the shape gives way and the picture takes one
  // full row.
  if (c.rows == 0) { c.rows = 1; c.columns = term_columns; }
  c.column = (term_columns - c.columns) / 2;
  c.row = (term_rows - c.rows) / 2;
  return c;
}

void Graphics_Output::Configure(Graphics_Protocol protocol, int term_columns, int term_rows, int cw, int ch) {
  const int columns = std::max(term_columns, 1), rows = std::max(term_rows, 1);
  // The two sizes are taken together: if either is missing, both fall back to 8 x 16.
  const int width = cw > 0 && ch > 0 ? cw : 8, height = cw > 0 && ch > 0 ? ch : 16;
  if (protocol == protocol_ && columns == term_columns_ && rows == term_rows_ && width == cell_width_ &&
      height == cell_height_)
    return;   // the terminal still shows what was sent
  protocol_ = protocol;
  term_columns_ = columns;
  term_rows_ = rows;
  cell_width_ = width;
  cell_height_ = height;
  // Nothing is sent here; the next Render clears the screen and draws whole.
  valid_ = false;
}

void Graphics_Output::Render(const Graphics_Frame& frame, std::string& out) {
  // The renderers index pixels by width and height without checks of their own, so a frame whose
  // pixel count does not match is dropped here.
  if (frame.width < 1 || frame.height < 1 || frame.pixels.size() != std::size_t(frame.width) * std::size_t(frame.height))
    return;
  if (frame.width != frame_width_ || frame.height != frame_height_) valid_ = false;
  frame_width_ = frame.width;
  frame_height_ = frame.height;
  // A sixel image must end above the last row, where it would scroll the screen.
  const int usable_rows = protocol_ == Graphics_Protocol::Sixel && term_rows_ > 1 ? term_rows_ - 1 : term_rows_;
  const Image_Cells place = Fit_Image(frame.aspect_x, frame.aspect_y, term_columns_, usable_rows, cell_width_, cell_height_);
  if (place.columns != place_.columns || place.rows != place_.rows || place.row != place_.row ||
      place.column != place_.column)
    valid_ = false;
  place_ = place;
  if (!valid_) {
    // Resets the colours, hides the cursor and clears the screen. The records of what was sent
    // must go with it, or the renderers would skip cells or a frame that the terminal no longer
    // shows.
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    cells_.clear();
    scaled_.clear();
    sent_.clear();
  }
  switch (protocol_) {
    case Graphics_Protocol::Blocks: Render_Blocks(frame, out); break;
    case Graphics_Protocol::Sixel: Render_Sixel(frame, out); break;
    case Graphics_Protocol::Kitty: Render_Kitty(frame, out); break;
    case Graphics_Protocol::Off: return;
  }
  valid_ = true;
  shown_ = true;
}

void Graphics_Output::Leave(std::string& out) {
  if (!shown_) return;
  // Clearing text need not remove a kitty image, so it is deleted by the id 1 that Render_Kitty
  // gave it.
  if (protocol_ == Graphics_Protocol::Kitty) out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
  out += "\x1b[0m\x1b[2J";
  shown_ = false;
  valid_ = false;
}

}  // namespace host
