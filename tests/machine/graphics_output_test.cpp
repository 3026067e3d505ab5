// A graphics mode's frame as the terminal gets it: the block and sixel
// output decoded by small model terminals and held against video memory
// and the DAC, pixel by pixel after scaling; only changed parts sent again;
// the terminal's answers that choose the protocol.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/graphics_output.h"
#include "machine/interrupts.h"
#include "machine/vga.h"
#include "support/machine_fixture.h"

namespace {

// Goes through the interrupt table as a program's own call would. Setting a mode needs only ax,
// since AH 0 is the set-mode call; registers the call returns are dropped.
void Int10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax; r.bx = bx; r.cx = cx; r.dx = dx;
  ivt::Interrupt(0x10, r);
}

// The source pixel under the centre of destination pixel i of n, over m.
int Under(int i, int n, int m) { return int((i + 0.5) * m / n); }

// The colour of a pixel of video memory through the palette, 6 bits a component.
std::uint32_t Dac_Of_Pixel(int x, int y) {
  std::uint8_t index = vga::Get_Pixel(x, y);
  // In mode 13h the pixel value is itself the DAC index. In the other modes it first goes through
  // the attribute registers, which give a 6-bit DAC index.
  if (vga::Mode() != 0x13) index = vga::Attribute(index) & 0x3F;
  std::uint8_t r, g, b;
  vga::Dac(index, r, g, b);
  return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}
std::uint32_t Six_Bits(std::uint32_t rgb8) {
  // Rounds to the nearest step: 0xAA is 170, and (170 * 63 + 127) / 255 = 42, the DAC's 0x2A.
  // Plain truncation would put some colours one step off.
  auto c = [](std::uint32_t v) { return (v * 63 + 127) / 255; };
  return c(rgb8 >> 16 & 0xFF) << 16 | c(rgb8 >> 8 & 0xFF) << 8 | c(rgb8 & 0xFF);
}

// A picture with every kind of change across it: bands of colours, a
// diagonal, a checkerboard corner.
void Draw_Test_Picture() {
  const int w = vga::Width(), h = vga::Height();
  const int colours = vga::Mode() == 0x13 ? 256 : 16;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Bands are 7 pixels wide and 5 high, so neighbouring bands differ by one colour: pixel (14,
      // 10) gets 2 + 2 = 4.
      int c = (x / 7 + y / 5) % colours;
      if (x == y) c = colours - 1;
      // Comes after the diagonal and overwrites it in the corner: where x equals y the exclusive
      // or is 0, so the colour there is 2. The diagonal shows from (24, 24) on.
      if (x < 24 && y < 24) c = ((x ^ y) & 1) ? 1 : 2;
      vga::Put_Pixel(x, y, std::uint8_t(c));
    }
}

// ---- a model of the terminal for blocks: cells of (top, bottom) colour ----
struct Block_Screen {
  int columns, rows;
  std::vector<std::uint32_t> top, bottom;
  // Runs on over several Feed calls; a test that counts one update sets it to 0 first.
  int cells_written = 0;
  Block_Screen(int c, int r) : columns(c), rows(r), top(std::size_t(c * r), 0xDEAD), bottom(std::size_t(c * r), 0xDEAD) {}

  // Cell contents last from one call to the next, but the cursor and colours start afresh. Each
  // piece of output must therefore place itself and set its own colours. A failed ASSERT leaves
  // only this function, not the test that called it.
  void Feed(const std::string& s) {
    int row = 0, column = 0;
    // All ones lies outside the 24-bit colours, so it marks a colour that has not been set.
    std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        std::size_t j = i + 2;
        // Starts with one zero, so a left-out parameter reads as 0 and n[0] can be read for every
        // sequence.
        std::vector<int> n{0};
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?')) {
          if (s[j] == ';') n.push_back(0);
          else if (s[j] != '?') n.back() = n.back() * 10 + (s[j] - '0');
          ++j;
        }
        // If the text ends inside a sequence, s[j] is the string's closing NUL: it matches none of
        // the letters below, and the loop then ends.
        const char f = s[j];
        if (f == 'H') { row = n[0] - 1; column = n.size() > 1 ? n[1] - 1 : 0; }
        // Any erase clears the whole screen to black, whatever its parameter, so the 0xDEAD marks
        // go as well.
        if (f == 'J') for (auto* v : {&top, &bottom}) v->assign(v->size(), 0);
        if (f == 'm') {
          for (std::size_t k = 0; k < n.size(); ++k) {
            if (n[k] == 0) fg = bg = 0xFFFFFFFF;
            else if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() && n[k + 1] == 2) {
              (n[k] == 38 ? fg : bg) = std::uint32_t(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
              // Steps over the 2 and the three components. Otherwise the zeros in 48;2;0;0;0 would
              // be read as resets and lose the colour just set.
              k += 4;
            }
          }
        }
        i = j + 1;
        continue;
      }
      // The three bytes are the upper half block in UTF-8: the foreground paints the top half and
      // the background the bottom. A space shows the background in both halves.
      const bool half = s.compare(i, 3, "\xE2\x96\x80") == 0;
      ASSERT_TRUE(half || s[i] == ' ') << "byte " << int(s[i]) << " at " << i;
      ASSERT_TRUE(row >= 0 && row < rows && column >= 0 && column < columns) << row << "," << column;
      ASSERT_NE(bg, 0xFFFFFFFFu) << "a cell without its background colour";
      const std::size_t at = std::size_t(row * columns + column);
      top[at] = half ? fg : bg;
      bottom[at] = bg;
      ++cells_written;
      ++column;
      i += half ? 3 : 1;
    }
  }
};

// ---- a model of a sixel terminal: pixels, images placed at the cursor's cell ----
struct Sixel_Screen {
  int width, height, cell_w, cell_h;
  // The mark can never pass for a drawn colour: its middle byte, 0xDE, is above 63, the largest
  // 6-bit component.
  std::vector<std::uint32_t> pixels;   // 6 bits a component; 0xDEAD never drawn
  Sixel_Screen(int columns, int rows, int cw, int ch)
      : width(columns * cw), height(rows * ch), cell_w(cw), cell_h(ch), pixels(std::size_t(width * height), 0xDEAD) {}

  // Accepts only cursor moves, erases and sixel images; a byte of plain text between them fails
  // the test. Pixels last from call to call, so an update is laid over the picture already there.
  void Feed(const std::string& s) {
    int row = 0, column = 0;
    for (std::size_t i = 0; i < s.size();) {
      if (s.compare(i, 2, "\x1b[") == 0) {
        std::size_t j = i + 2;
        std::vector<int> n{0};
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?')) {
          if (s[j] == ';') n.push_back(0);
          else if (s[j] != '?') n.back() = n.back() * 10 + (s[j] - '0');
          ++j;
        }
        if (s[j] == 'H') { row = n[0] - 1; column = n.size() > 1 ? n[1] - 1 : 0; }
        if (s[j] == 'J') pixels.assign(pixels.size(), 0);
        i = j + 1;
        continue;
      }
      if (s.compare(i, 2, "\x1bP") == 0) {
        const std::size_t q = s.find('q', i);
        const std::size_t end = s.find("\x1b\\", q);
        ASSERT_NE(end, std::string::npos);
        // The image's top left corner is that of the cursor's cell: row 2, column 3 with cells of
        // 9 by 17 gives pixel (27, 34). What stands between ESC P and q is skipped.
        Image(s.substr(q + 1, end - q - 1), column * cell_w, row * cell_h);
        i = end + 2;
        continue;
      }
      FAIL() << "unexpected byte " << int(s[i]) << " at " << i;
    }
  }

  void Image(const std::string& d, int x0, int y0) {
    // The registers are new for each image, so an update that relied on colours defined in an
    // earlier image would come out black.
    std::uint32_t regs[256] = {};
    int colour = 0, x = 0, y = 0;
    // Moves the caller's index past the digits and gives 0 if there are none; the separators are
    // left for the caller to skip.
    auto number = [&](std::size_t& i) {
      int v = 0;
      while (i < d.size() && d[i] >= '0' && d[i] <= '9') v = v * 10 + (d[i++] - '0');
      return v;
    };
    for (std::size_t i = 0; i < d.size();) {
      const char c = d[i];
      if (c == '"') {   // raster attributes: skipped
        ++i;
        for (int k = 0; k < 4; ++k) { number(i); if (i < d.size() && d[i] == ';') ++i; }
      } else if (c == '#') {
        ++i;
        colour = number(i);
        if (i < d.size() && d[i] == ';') {
          ++i;
          EXPECT_EQ(number(i), 2) << "RGB colours";
          int rgb[3];
          for (int& v : rgb) { ++i; v = number(i); }
          // Sixel components are percentages. A DAC value of 42 is 66.7 percent, sent as 67, and
          // (67 * 63 + 50) / 100 brings back 42.
          auto six = [](int p) { return std::uint32_t((p * 63 + 50) / 100); };
          regs[colour] = six(rgb[0]) << 16 | six(rgb[1]) << 8 | six(rgb[2]);
        }
      } else if (c == '$') { x = 0; ++i; }
      else if (c == '-') { x = 0; y += 6; ++i; }
      else {
        int repeat = 1;
        if (c == '!') { ++i; repeat = number(i); }
        // The character less 63 holds six pixels, the lowest bit on top: B is 66, which gives 3,
        // the two top rows. Clear bits leave the pixel alone, which lets several colours share a
        // band.
        const int bits = d[i++] - 63;
        ASSERT_TRUE(bits >= 0 && bits < 64);
        for (int k = 0; k < repeat; ++k, ++x)
          for (int b = 0; b < 6; ++b)
            if (bits >> b & 1) {
              const int px = x0 + x, py = y0 + y + b;
              ASSERT_TRUE(px < width && py < height) << px << "," << py;
              pixels[std::size_t(py * width + px)] = regs[colour];
            }
      }
    }
  }
};

// Reads video memory and the DAC as they are now, so it must run before the next drawing or mode
// change. Each cell is checked as two samples, one above the other, hence twice the rows. Only the
// first four wrong cells are reported one by one.
void Expect_Blocks_Show_Memory(const Block_Screen& s, const host::Image_Cells& p) {
  const int w = vga::Width(), h = vga::Height();
  int wrong = 0;
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.columns; ++c) {
      const std::size_t at = std::size_t((p.row + r) * s.columns + p.column + c);
      const int x = Under(c, p.columns, w);
      if (Six_Bits(s.top[at]) != Dac_Of_Pixel(x, Under(2 * r, 2 * p.rows, h)) ||
          Six_Bits(s.bottom[at]) != Dac_Of_Pixel(x, Under(2 * r + 1, 2 * p.rows, h)))
        if (++wrong < 5) ADD_FAILURE() << "cell " << c << "," << r;
    }
  EXPECT_EQ(wrong, 0);
}

void Expect_Sixel_Shows_Memory(const Sixel_Screen& s, const host::Image_Cells& p) {
  const int w = vga::Width(), h = vga::Height();
  const int iw = p.columns * s.cell_w, ih = p.rows * s.cell_h;
  int wrong = 0;
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x) {
      // Both sides are already 6 bits a component, so they are compared without Six_Bits.
      const std::uint32_t shown = s.pixels[std::size_t((p.row * s.cell_h + y) * s.width + p.column * s.cell_w + x)];
      if (shown != Dac_Of_Pixel(Under(x, iw, w), Under(y, ih, h)))
        if (++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Graphics_Output, BlocksShowVideoMemoryAndThenOnlyWhatChanged) {
  Test_Machine m;
  for (const std::uint8_t mode : {0x13, 0x12}) {
    SCOPED_TRACE(int(mode));
    Int10(mode);
    Draw_Test_Picture();
    // DH, CH and CL carry red, green and blue: DAC register 7 becomes red 0x20, green 0x3F, blue
    // 0, which shows that the output follows the DAC and not a fixed palette.
    Int10(0x1010, 7, 0x3F00, 0x2000);   // a colour of its own, through the DAC
    host::Graphics_Frame f;
    vga::Capture(f);
    host::Graphics_Output out;
    out.Configure(host::Graphics_Protocol::Blocks, 100, 30, 0, 0);
    std::string bytes;
    out.Render(f, bytes);
    Block_Screen screen(100, 30);
    screen.Feed(bytes);
    Expect_Blocks_Show_Memory(screen, out.Place());
    EXPECT_EQ(out.Place().rows, 30) << "as large as the terminal allows";
    // One pixel changes: one cell goes out.
    const host::Image_Cells p = out.Place();
    // Many source pixels lie under no cell's sample point, so the one to change is picked with the
    // same scaling: the upper half of row 12. In mode 13h with 30 rows, y is 24.5 * 200 / 60, cut
    // to 81.
    const int x = Under(10, p.columns, vga::Width()), y = Under(2 * 12, 2 * p.rows, vga::Height());
    vga::Put_Pixel(x, y, std::uint8_t(vga::Get_Pixel(x, y) ^ 1));
    vga::Capture(f);
    bytes.clear();
    out.Render(f, bytes);
    screen.cells_written = 0;
    screen.Feed(bytes);
    EXPECT_EQ(screen.cells_written, 1);
    // Checks the whole picture, so it also fails if the single cell sent was the wrong one.
    Expect_Blocks_Show_Memory(screen, p);
    bytes.clear();
    out.Configure(host::Graphics_Protocol::Blocks, 100, 30, 0, 0);   // the same terminal, asked again
    out.Render(f, bytes);
    EXPECT_EQ(bytes, "") << "nothing changed, nothing sent";
  }
}

TEST(Graphics_Output, SixelShowsVideoMemoryAndThenTheCellsThatChanged) {
  Test_Machine m;
  for (const std::uint8_t mode : {0x13, 0x12, 0x04}) {
    SCOPED_TRACE(int(mode));
    Int10(mode);
    if (mode == 0x04) {
      // Mode 4 has four colours, hence the mask of 3 in place of the common test picture.
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) vga::Put_Pixel(x, y, std::uint8_t((x / 9 + y / 4) & 3));
    } else {
      Draw_Test_Picture();
    }
    host::Graphics_Frame f;
    vga::Capture(f);
    host::Graphics_Output out;
    out.Configure(host::Graphics_Protocol::Sixel, 80, 24, 9, 17);   // cells of an odd size
    std::string bytes;
    out.Render(f, bytes);
    Sixel_Screen screen(80, 24, 9, 17);
    screen.Feed(bytes);
    const host::Image_Cells p = out.Place();
    EXPECT_EQ(p.rows, 23) << "the last row stays free: an image there would scroll";
    if (mode == 0x04) {
      // The CGA's colours are no DAC's: held against the frame's palette.
      for (int y = 0; y < p.rows * 17; y += 5)
        for (int x = 0; x < p.columns * 9; x += 3) {
          const int sx = Under(x, p.columns * 9, 320), sy = Under(y, p.rows * 17, 200);
          ASSERT_EQ(screen.pixels[std::size_t((p.row * 17 + y) * screen.width + p.column * 9 + x)],
                    Six_Bits(f.palette[vga::Get_Pixel(sx, sy)]));
        }
      continue;
    }
    Expect_Sixel_Shows_Memory(screen, p);
    // A change in one text row: only its cells are sent, where they belong.
    const int y = Under(10 * 17 + 3, p.rows * 17, vga::Height());
    for (int x = 0; x < 40; ++x) vga::Put_Pixel(x, y, 3);
    vga::Capture(f);
    const std::size_t whole = bytes.size();
    bytes.clear();
    out.Render(f, bytes);
    // Searching backwards from position 0 tests for a prefix: the update must open with the cursor
    // move. Row 10 counted from 0 is the 11th, and terminals count from 1.
    EXPECT_EQ(bytes.rfind("\x1b[" + std::to_string(p.row + 11) + ";" + std::to_string(p.column + 1) + "H\x1bP", 0), 0u)
        << bytes.substr(0, 10);
    // The raster attributes end with the image's height, 17 pixels, and the first colour follows
    // at once.
    EXPECT_NE(bytes.find(";17#"), std::string::npos) << "one row of cells high";
    EXPECT_LT(bytes.size() * 20, whole);
    screen.Feed(bytes);
    Expect_Sixel_Shows_Memory(screen, p);
    // New colours: the whole picture again.
    Int10(0x1010, 3, 0x0102, 0x3F00);
    vga::Capture(f);
    bytes.clear();
    out.Render(f, bytes);
    screen.Feed(bytes);
    // The model stores finished colours, so pixels drawn before do not change with the DAC; any
    // part using colour 3 that was not sent again would show up here.
    Expect_Sixel_Shows_Memory(screen, p);
  }
}

TEST(Graphics_Output, KittySendsTheFrameWhenItChanged) {
  Test_Machine m;
  Int10(0x0013);
  vga::Put_Pixel(0, 0, 4);
  host::Graphics_Frame f;
  vga::Capture(f);
  host::Graphics_Output out;
  out.Configure(host::Graphics_Protocol::Kitty, 80, 24, 0, 0);
  std::string bytes;
  out.Render(f, bytes);
  // The base64 text qgAA is the bytes AA 00 00. The frame's 192,000 bytes make 256,000 characters,
  // thus 63 chunks: m=1 says that more follow, and m=0 marks the last.
  EXPECT_NE(bytes.find("\x1b_Ga=T,f=24,i=1,p=1,q=2,C=1,s=320,v=200,c=64,r=24,m=1;qgAA"), std::string::npos)
      << "the first pixel red (AA0000)";
  // 64,000 pixels of 3 bytes in base64, in chunks of 4,096.
  EXPECT_NE(bytes.find("m=0;"), std::string::npos);
  bytes.clear();
  out.Render(f, bytes);
  EXPECT_EQ(bytes, "");
  bytes.clear();
  out.Leave(bytes);
  EXPECT_NE(bytes.find("\x1b_Ga=d,d=I,i=1"), std::string::npos) << "the image is deleted on the way back to text";
}

TEST(Graphics_Output, PictureKeepsItsShapeAndIsCentred) {
  struct Case { int columns, rows, cw, ch; host::Image_Cells want; };
  const Case cases[] = {
      {80, 24, 8, 16, {8, 0, 64, 24}},
      {200, 24, 8, 16, {68, 0, 64, 24}},
      {40, 50, 8, 16, {0, 17, 40, 15}},
      {80, 24, 10, 20, {8, 0, 64, 24}},
      {1, 1, 8, 16, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    // At 80 by 24 with cells of 8 by 16, the full height is 384 pixels, so the width is 512, or 64
    // columns, with 8 left free on each side. At 40 by 50 the width is the limit: 320 by 240
    // pixels is 15 rows, starting at row 17.
    const host::Image_Cells got = host::Fit_Image(4, 3, c.columns, c.rows, c.cw, c.ch);
    EXPECT_EQ(got.column, c.want.column) << c.columns << "x" << c.rows;
    EXPECT_EQ(got.row, c.want.row) << c.columns << "x" << c.rows;
    EXPECT_EQ(got.columns, c.want.columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(got.rows, c.want.rows) << c.columns << "x" << c.rows;
  }
}

TEST(Graphics_Output, TerminalAnswersChooseTheProtocol) {
  struct Case {
    const char* what;
    std::string answers;
    host::Graphics_Protocol want;
    int cw, ch;
    std::string left;
  };
  // The cell size comes height first, so 6;17;9 means 9 wide and 17 high. Sixel is a 4 after the
  // first number of the ?...c answer; the first number is the terminal's class.
  const Case cases[] = {
      {"xterm -ti vt340", "\x1b[6;17;9t\x1b[?63;1;2;4;6;9;15;22c", host::Graphics_Protocol::Sixel, 9, 17, ""},
      {"no sixel", "\x1b[?62;1;6;9;15;22c", host::Graphics_Protocol::Blocks, 0, 0, ""},
      {"class 4 is not sixel", "\x1b[?4;6c", host::Graphics_Protocol::Blocks, 0, 0, ""},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", host::Graphics_Protocol::Kitty, 10, 20, ""},
      {"kitty refusing", "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62;4c", host::Graphics_Protocol::Sixel, 0, 0, ""},
      {"keys typed meanwhile stay", "ab\x1b[?62;4cq", host::Graphics_Protocol::Sixel, 0, 0, "abq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.answers;
    host::Graphics_Answers a;
    // Takes the answers out of bytes in place, so the text left over is what the user typed.
    host::Take_Graphics_Answers(bytes, a);
    EXPECT_TRUE(a.done);
    EXPECT_EQ(host::Choose_Protocol(a), c.want);
    EXPECT_EQ(a.cell_width, c.cw);
    EXPECT_EQ(a.cell_height, c.ch);
    EXPECT_EQ(bytes, c.left);
  }
  // Starts at a value other than the expected one, so the check below shows that parsing really
  // stored Blocks.
  host::Graphics_Protocol p = host::Graphics_Protocol::Sixel;
  EXPECT_TRUE(host::Parse_Graphics_Protocol("Blocks", p));
  EXPECT_EQ(p, host::Graphics_Protocol::Blocks);
  EXPECT_FALSE(host::Parse_Graphics_Protocol("iterm", p));
}

}  // namespace
