// INT 33h, the mouse driver of a DOS program, over the terminal's mouse.
// Positions are the driver's virtual screen of a text mode: 640 x 200, one
// character cell 8 x 8 (16 x 8 in 40 columns). The terminal tells when a
// button goes down but not when it comes up, so a press is a click: the
// button reads as down until the program has seen it down once, or until the
// next report, and then comes up where it was.
#include <utility>

#include "machine/bios.h"
#include "machine/bios_internal.h"
#include "machine/dos_state.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/vga.h"

namespace bios::hw {

namespace {
// Event mask bits of 0Ch: moved, then down and up for left, right, middle.
constexpr std::uint16_t kMoved = 0x01, kLeftDown = 0x02, kLeftUp = 0x04, kRightDown = 0x08, kRightUp = 0x10;

struct Button_Counts {
  std::uint16_t presses = 0, releases = 0;
  std::uint16_t press_x = 0, press_y = 0, release_x = 0, release_y = 0;
};

struct Driver {
  int shown = -1;                 // the cursor shows at 0
  int x = 320, y = 100;           // virtual screen
  int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
  std::uint16_t buttons = 0;      // bit 0 left, bit 1 right
  std::uint16_t seen = 0;         // down buttons the program has read since they went down
  Button_Counts counts[3];
  int mickeys_x = 0, mickeys_y = 0;
  std::uint16_t screen_mask = 0x77FF, cursor_mask = 0x7700;
  std::uint16_t event_mask = 0;
  mem::Far_Ptr handler{};
  std::uint16_t handler_psp = 0;  // the program that set it: its handler dies with it
  // The software text cursor in video memory: where, what was under it, what it drew.
  bool drawn = false;
  std::uint32_t drawn_at = 0;
  std::uint16_t under = 0, drawn_word = 0;
};
Driver D;

int Cell_Width() { return Columns() <= 40 ? 16 : 8; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The software cursor: the cell under the pointer ANDed with the screen mask
// and XORed with the cursor mask; taken away by putting the cell back,
// unless the program wrote that cell in the meantime.
void Erase_Cursor() {
  if (!D.drawn) return;
  if (mem::Peek_Word(D.drawn_at) == D.drawn_word) mem::Poke_Word(D.drawn_at, D.under);
  D.drawn = false;
  Note_Drawing();
}

void Draw_Cursor() {
  Erase_Cursor();
  // In a graphics mode the terminal's own pointer is the cursor.
  if (D.shown < 0 || vga::Graphics()) return;
  const int column = D.x / Cell_Width(), row = D.y / 8;
  if (column >= Columns() || row >= kRows) return;
  D.drawn_at = std::uint32_t(Shown_Memory() - mem::Base()) + std::uint32_t((row * Columns() + column) * 2);
  D.under = mem::Peek_Word(D.drawn_at);
  D.drawn_word = std::uint16_t((D.under & D.screen_mask) ^ D.cursor_mask);
  mem::Poke_Word(D.drawn_at, D.drawn_word);
  D.drawn = true;
  Note_Drawing();
}

void Move_To(int x, int y) {
  D.x = Clamp(x, D.min_x, D.max_x);
  D.y = Clamp(y, D.min_y, D.max_y);
  Draw_Cursor();
}

void Call_Handler(std::uint16_t condition) {
  if (!(condition & D.event_mask) || D.handler.Null()) return;
  if (dos::St().psp != D.handler_psp) {   // its program has ended
    D.event_mask = 0;
    D.handler = {};
    return;
  }
  Regs r;
  r.ax = condition;
  r.bx = D.buttons;
  r.cx = std::uint16_t(D.x);
  r.dx = std::uint16_t(D.y);
  r.si = std::uint16_t(D.mickeys_x);
  r.di = std::uint16_t(D.mickeys_y);
  ivt::Call(D.handler, r);
}

void Press(int button) {
  Button_Counts& c = D.counts[button];
  ++c.presses;
  c.press_x = std::uint16_t(D.x);
  c.press_y = std::uint16_t(D.y);
  D.buttons = std::uint16_t(D.buttons | (1 << button));
  D.seen = std::uint16_t(D.seen & ~(1 << button));
  Call_Handler(button == 0 ? kLeftDown : kRightDown);
}

void Release(int button) {
  if (!(D.buttons & (1 << button))) return;
  Button_Counts& c = D.counts[button];
  ++c.releases;
  c.release_x = std::uint16_t(D.x);
  c.release_y = std::uint16_t(D.y);
  D.buttons = std::uint16_t(D.buttons & ~(1 << button));
  Call_Handler(button == 0 ? kLeftUp : kRightUp);
}

// The program read the buttons: a click it has now seen down comes up.
std::uint16_t Read_Buttons() {
  for (int b = 0; b < 2; ++b)
    if (D.seen & (1 << b)) Release(b);
  D.seen = D.buttons;
  return D.buttons;
}

void Reset() {
  Erase_Cursor();
  D = Driver{};
  if (vga::Graphics()) D.max_y = vga::Height() - 1;
}

void Counts(Regs& r, bool presses) {
  const int button = r.bx < 3 ? r.bx : 0;
  Button_Counts& c = D.counts[button];
  r.ax = Read_Buttons();
  if (presses) {
    r.bx = c.presses; r.cx = c.press_x; r.dx = c.press_y;
    c.presses = 0;
  } else {
    r.bx = c.releases; r.cx = c.release_x; r.dx = c.release_y;
    c.releases = 0;
  }
}

void Mouse_Service(Regs& r) {
  switch (r.ax) {
    case 0x0000: case 0x0021:   // reset: FFFFh and two buttons when a mouse is there
      if (!Mouse_Present()) { r.ax = 0; break; }
      Reset();
      Move_To(Columns() * Cell_Width() / 2, (D.max_y + 1) / 2 / 8 * 8);
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0001: if (D.shown < 0 && ++D.shown == 0) Draw_Cursor(); break;
    case 0x0002: if (D.shown-- == 0) Erase_Cursor(); break;
    case 0x0003:
      r.bx = Read_Buttons();
      r.cx = std::uint16_t(D.x);
      r.dx = std::uint16_t(D.y);
      break;
    case 0x0004: Move_To(std::int16_t(r.cx), std::int16_t(r.dx)); break;
    case 0x0005: Counts(r, true); break;
    case 0x0006: Counts(r, false); break;
    case 0x0007: case 0x0008: {
      int lo = std::int16_t(r.cx), hi = std::int16_t(r.dx);
      if (lo > hi) std::swap(lo, hi);
      if (r.ax == 0x0007) { D.min_x = lo; D.max_x = hi; } else { D.min_y = lo; D.max_y = hi; }
      Move_To(D.x, D.y);
      break;
    }
    case 0x000A:
      if (r.bx == 0) {   // the software cursor's masks; a hardware cursor is the terminal's own
        D.screen_mask = r.cx;
        D.cursor_mask = r.dx;
        if (D.drawn) Draw_Cursor();
      }
      break;
    case 0x000B:
      r.cx = std::uint16_t(D.mickeys_x);
      r.dx = std::uint16_t(D.mickeys_y);
      D.mickeys_x = D.mickeys_y = 0;
      break;
    case 0x000C: case 0x0014: {
      const mem::Far_Ptr old = D.handler;
      const std::uint16_t old_mask = D.event_mask;
      D.event_mask = r.cx;
      D.handler = mem::Far_Ptr{r.dx, r.es};
      D.handler_psp = dos::St().psp;
      if (r.ax == 0x0014) { r.cx = old_mask; r.dx = old.ofs; r.es = old.seg; }
      break;
    }
    case 0x0024:   // driver version 6.26, a PS/2 mouse
      r.bx = 0x0626;
      r.cx = 0x0400;
      break;
    default: break;   // sensitivity, pages, light pen emulation: nothing to do
  }
}
}  // namespace

void Mouse_Driver_Report(std::uint16_t what, int column, int row) {
  // A click the program has not read yet comes up before anything new happens.
  for (int b = 0; b < 2; ++b)
    if (D.buttons & (1 << b)) Release(b);
  D.seen = 0;
  if (column > 0 && row > 0) {
    const int width = Columns() <= 40 ? 2 : 1;   // a 40-column cell is two terminal cells
    int x = (column - 1) / width * Cell_Width(), y = (row - 1) * 8;
    if (vga::Graphics()) {
      // The host gives the pointer over the picture as 80 x 25 cells of it.
      x = (column - 1) * 8;
      y = (row - 1) * vga::Height() / kRows;
    }
    if (x != D.x || y != D.y) {
      D.mickeys_x += x - D.x;
      D.mickeys_y += (y - D.y) * 2;
      Move_To(x, y);
      Call_Handler(kMoved);
    }
  }
  if (what & host::kMouseLeft) Press(0);
  if (what & host::kMouseRight) Press(1);
}

void Reset_Mouse_Driver() { Reset(); }

void Install_Mouse_Service() {
  D = Driver{};
  ivt::Set_Vector(0x33, ivt::Entry_Point(Mouse_Service));
}

}  // namespace bios::hw
