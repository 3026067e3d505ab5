// Attribute bit 7 on the terminal: blinking, or with the adapter's intensity
// setting a bright background.
#include <gtest/gtest.h>

#include <string>

#include "host/presenter.h"
#include "support/model_terminal.h"

namespace {

TEST(Presenter_Bright, BitSevenBlinksOrBrightensTheBackground) {
  host::Presenter p;
  p.Configure(host::Colour_Depth::True_Colour, host::Cursor_Control::None);
  Model_Terminal t;
  host::Screen_Image s;
  for (int i = 0; i < 25 * 80; ++i) { s.cells[2 * i] = ' '; s.cells[2 * i + 1] = 0x07; }
  s.cells[0] = 'B';
  s.cells[1] = 0xCE;   // yellow on red, bit 7 set
  std::string out;
  p.Render(s, out);
  t.Feed(out);
  EXPECT_TRUE(t.At(0, 0).pen.blink);
  EXPECT_EQ(t.At(0, 0).pen.bg, 0x1000000 + 0xAA0000) << "red";

  // The same cells with bright backgrounds: that cell changes on its own.
  s.bright_backgrounds = true;
  out.clear();
  p.Render(s, out);
  t.Feed(out);
  EXPECT_FALSE(t.At(0, 0).pen.blink);
  EXPECT_EQ(t.At(0, 0).pen.bg, 0x1000000 + 0xFF5555) << "light red";
  EXPECT_EQ(t.At(0, 0).pen.fg, 0x1000000 + 0xFFFF55);
  EXPECT_EQ(t.At(0, 1).pen.bg, 0x1000000) << "black stays black";
  EXPECT_EQ(t.faults, 0);
}

}  // namespace
