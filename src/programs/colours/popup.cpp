#include "programs/colours/popup.h"

#include <algorithm>
#include <cstring>

#include "machine/bios.h"
#include "machine/console.h"
#include "machine/memory.h"
#include "machine/runtime.h"

namespace {

constexpr std::size_t kMaxTitle = 63;
constexpr std::uint32_t kBiosVideoMode = 0x449, kBiosColumns = 0x44A;

// One open pop-up window, on the heap. Addresses are linear, 0 for none.
struct Popup_Node {
  std::uint32_t next;
  // The console state just before the window opened: window corners from 0,
  // cursor within the window from 1, text attribute.
  Byte win_left, win_top, win_right, win_bottom;
  Byte cursor_column, cursor_row;
  Byte text_attr;
  std::uint32_t title;          // length byte and the characters, length + 1 bytes
  Byte title_attr, frame_attr;
  std::uint32_t cells;          // the screen under the whole window
  std::uint32_t cell_bytes;     // its size as allocated
  Byte left, top, right, bottom;  // the whole window on the screen, from 1
};

struct Popup_State {
  std::uint32_t top;            // the top node, 0 when no window is open
};
rt::Module_State<Popup_State> S;

Popup_Node& Node(std::uint32_t p) { return *rt::Heap_Object<Popup_Node>(p); }

std::string_view Title_Of(const Popup_Node& n) {
  const std::uint8_t* t = mem::Ptr(n.title);
  return std::string_view(reinterpret_cast<const char*>(t + 1), t[0]);
}

// ---- Video memory, page 0 -----------------------------------------------------------------

std::uint16_t Video_Segment() { return mem::Peek_Byte(kBiosVideoMode) == 7 ? 0xB000 : 0xB800; }
int Screen_Columns() { return mem::Peek_Byte(kBiosColumns); }

// Linear address of the cell at screen column and row from 0.
std::uint32_t Cell_Address(int column, int row) {
  return mem::Linear(Video_Segment(), 0) + std::uint32_t((row * Screen_Columns() + column) * 2);
}

// A colour adapter shows snow when the processor and the display reach its
// memory at once; with the check on, each word waits for a horizontal
// retrace (bit 0 of the status port) to begin. A monochrome adapter has no
// such port and no snow. The machine has no interrupts that could cut into
// the retrace, so nothing is disabled around the move.
bool Snow_Check() { return con::Check_Snow() && Video_Segment() == 0xB800; }

void Wait_For_Retrace() {
  while (bios::Read_Status_Port() & 1) {}
  while (!(bios::Read_Status_Port() & 1)) {}
}

// Moves `words` words between video memory and a buffer (both linear).
void Move_Words(std::uint32_t to, std::uint32_t from, int words) {
  if (words <= 0) return;
  if (!Snow_Check()) {
    std::memmove(mem::Ptr(to), mem::Ptr(from), std::size_t(words) * 2);
    return;
  }
  for (int i = 0; i < words; ++i) {
    Wait_For_Retrace();
    mem::Poke_Word(to + 2u * i, mem::Peek_Word(from + 2u * i));
  }
}

void Put_Words(std::uint32_t at, const std::uint16_t* words, int count) {
  const bool snow = Snow_Check();
  for (int i = 0; i < count; ++i) {
    if (snow) Wait_For_Retrace();
    mem::Poke_Word(at + 2u * i, words[i]);
  }
}

// ---- The console window ---------------------------------------------------------------------

struct Rect {
  int left, top, right, bottom;   // screen, from 1
};

Rect Console_Window() {
  Rect r;
  con::Get_Window(r.left, r.top, r.right, r.bottom);
  return r;
}

// Where a write at (column, row) of the console window starts, and how many
// of `count` cells fit before its right edge; 0 when none does.
int Clip(int column, int row, int count, std::uint32_t& at) {
  if (column < 1 || row < 1 || count <= 0) return 0;
  const Rect w = Console_Window();
  const int x = w.left + column - 1, y = w.top + row - 1;
  if (x > w.right || y > w.bottom) return 0;
  at = Cell_Address(x - 1, y - 1);
  return std::min(count, w.right - x + 1);
}

}  // namespace

// ---- The parts ------------------------------------------------------------------------------

void Window_Write(int column, int row, std::string_view text, Byte attr) {
  std::uint32_t at = 0;
  const int n = Clip(column, row, int(std::min<std::size_t>(text.size(), 255)), at);
  std::uint16_t words[80];
  for (int i = 0; i < n; ++i) words[i] = std::uint16_t(Byte(text[std::size_t(i)]) | (attr << 8));
  Put_Words(at, words, n);
}

void Window_Repeat(int column, int row, int count, Byte ch, Byte attr) {
  std::uint32_t at = 0;
  const int n = Clip(column, row, count, at);
  std::uint16_t words[80];
  std::fill(words, words + n, std::uint16_t(ch | (attr << 8)));
  Put_Words(at, words, n);
}

std::uint32_t Window_Bytes() {
  const Rect w = Console_Window();
  return std::uint32_t((w.right - w.left + 1) * (w.bottom - w.top + 1)) * 2;
}

void Save_Cells(std::uint32_t buffer) {
  const Rect w = Console_Window();
  const int width = w.right - w.left + 1;
  for (int row = w.top; row <= w.bottom; ++row, buffer += 2u * width)
    Move_Words(buffer, Cell_Address(w.left - 1, row - 1), width);
}

void Restore_Cells(std::uint32_t buffer) {
  const Rect w = Console_Window();
  const int width = w.right - w.left + 1;
  for (int row = w.top; row <= w.bottom; ++row, buffer += 2u * width)
    Move_Words(Cell_Address(w.left - 1, row - 1), buffer, width);
}

void Frame_Window(std::string_view title, const Frame_Chars& f, Byte title_attr, Byte frame_attr) {
  const Rect r = Console_Window();
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  Window_Repeat(1, 1, 1, f.c[0], frame_attr);
  Window_Repeat(2, 1, w - 2, f.c[1], frame_attr);
  Window_Repeat(w, 1, 1, f.c[2], frame_attr);
  if (int(title.size()) > w - 2) title = title.substr(0, std::size_t(std::max(w - 2, 0)));
  Window_Write((w - int(title.size())) / 2 + 1, 1, title, title_attr);
  for (int row = 2; row <= h - 1; ++row) {
    Window_Repeat(1, row, 1, f.c[3], frame_attr);
    Window_Repeat(w, row, 1, f.c[4], frame_attr);
  }
  Window_Repeat(1, h, 1, f.c[5], frame_attr);
  Window_Repeat(2, h, w - 2, f.c[6], frame_attr);
  Window_Repeat(w, h, 1, f.c[7], frame_attr);
  // The console keeps a window it cannot accept (one cell or two wide) as it was.
  con::Window(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
}

void Unframe_Window() {
  const Rect r = Console_Window();
  con::Window(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
}

namespace {
// The console window back to the whole of the top window, frame included. A
// window too small to have been narrowed (one or two cells across) is taken
// from the node, so neither the frame nor the restore reaches past it.
void Unframe_Top(const Popup_Node& n) {
  Unframe_Window();
  const Rect r = Console_Window();
  if (r.left != n.left || r.top != n.top || r.right != n.right || r.bottom != n.bottom)
    con::Window(n.left, n.top, n.right, n.bottom);
}
}  // namespace

void Reframe_Top(bool active) {
  if (S->top == 0) return;
  const Popup_Node& n = Node(S->top);
  // Setting the window moves the cursor; the caller's place inside is kept.
  const int x = con::Where_X(), y = con::Where_Y();
  Unframe_Top(n);
  Frame_Window(Title_Of(n), active ? kDoubleFrame : kSingleFrame, n.title_attr, n.frame_attr);
  con::Go_To_XY(x, y);
}

// ---- Opening and closing ------------------------------------------------------------------------

void Open_Popup(int left, int top, int right, int bottom, std::string_view title, Byte title_attr,
                Byte frame_attr) {
  title = title.substr(0, std::min(title.size(), kMaxTitle));
  Reframe_Top(false);

  const std::uint32_t p = rt::Get_Mem(sizeof(Popup_Node));
  Popup_Node& n = Node(p);
  n.next = S->top;
  const Rect was = Console_Window();
  n.win_left = Byte(was.left - 1);
  n.win_top = Byte(was.top - 1);
  n.win_right = Byte(was.right - 1);
  n.win_bottom = Byte(was.bottom - 1);
  n.cursor_column = Byte(con::Where_X());
  n.cursor_row = Byte(con::Where_Y());
  n.text_attr = con::Text_Attr();

  n.title = rt::Get_Mem(std::uint32_t(title.size() + 1));
  mem::Poke_Byte(n.title, Byte(title.size()));
  if (!title.empty()) std::memcpy(mem::Ptr(n.title + 1), title.data(), title.size());
  n.title_attr = title_attr;
  n.frame_attr = frame_attr;

  con::Window(left, top, right, bottom);
  const Rect r = Console_Window();
  bios::Set_Cursor_Position(std::uint8_t(r.top - 1), std::uint8_t(r.left - 1));
  n.left = Byte(r.left);
  n.top = Byte(r.top);
  n.right = Byte(r.right);
  n.bottom = Byte(r.bottom);

  n.cell_bytes = Window_Bytes();
  n.cells = rt::Get_Mem(n.cell_bytes);
  Save_Cells(n.cells);
  Frame_Window(title, kDoubleFrame, title_attr, frame_attr);
  bios::Set_Cursor_Position(std::uint8_t(r.top - 1), std::uint8_t(r.left - 1));
  S->top = p;
}

void Open_Titled_Popup(int column, int row, int width, int height, std::string_view title) {
  Open_Popup(column, row, column + width - 1, row + height - 1, title, 0x70, 0x70);
  con::Set_Text_Attr(0x07);
  con::Clr_Scr();
}

void Close_Popup() {
  if (S->top == 0) return;
  const std::uint32_t p = S->top;
  const Popup_Node n = Node(p);
  Unframe_Top(n);
  Restore_Cells(n.cells);
  rt::Free_Mem(n.cells, n.cell_bytes);
  rt::Free_Mem(n.title, std::uint32_t(mem::Peek_Byte(n.title)) + 1);

  con::Window(n.win_left + 1, n.win_top + 1, n.win_right + 1, n.win_bottom + 1);
  con::Go_To_XY(n.cursor_column, n.cursor_row);
  con::Set_Text_Attr(n.text_attr);

  S->top = n.next;
  rt::Free_Mem(p, sizeof(Popup_Node));
  Reframe_Top(true);
}
