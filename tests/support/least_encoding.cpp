#include "support/least_encoding.h"

#include <algorithm>

namespace {

std::string Number(int v) { return std::to_string(v); }

std::string Colour(bool background, int c) {
  if (c < 0) return background ? "49" : "39";
  if (c < 8) return Number((background ? 40 : 30) + c);
  if (c < 16) return Number((background ? 100 : 90) + c - 8);
  if (c < 0x1000000) return std::string(background ? "48;5;" : "38;5;") + Number(c - 256);
  return std::string(background ? "48;2;" : "38;2;") + Number((c >> 16) & 255) + ";" + Number((c >> 8) & 255) + ";" +
         Number(c & 255);
}

// The shortest SGR from `from` (null: unknown) to `to`: only what changes,
// or a reset (the empty first parameter) and what `to` has.
std::string Sgr(const Model_Pen* from, const Model_Pen& to) {
  if (from && *from == to) return {};
  std::vector<std::string> reset{""};
  if (to.fg >= 0) reset.push_back(Colour(false, to.fg));
  if (to.bg >= 0) reset.push_back(Colour(true, to.bg));
  if (to.bold) reset.push_back("1");
  if (to.underline) reset.push_back("4");
  if (to.blink) reset.push_back("5");
  if (to.reverse) reset.push_back("7");
  auto join = [](const std::vector<std::string>& parts) {
    std::string s = "\x1b[";
    for (std::size_t i = 0; i < parts.size(); ++i) s += (i ? ";" : "") + parts[i];
    return s + "m";
  };
  std::string best = join(reset);
  if (reset.size() == 1) best = "\x1b[m";
  if (!from) return best;
  std::vector<std::string> change;
  if (from->fg != to.fg) change.push_back(Colour(false, to.fg));
  if (from->bg != to.bg) change.push_back(Colour(true, to.bg));
  if (from->bold != to.bold) change.push_back(to.bold ? "1" : "22");
  if (from->underline != to.underline) change.push_back(to.underline ? "4" : "24");
  if (from->blink != to.blink) change.push_back(to.blink ? "5" : "25");
  if (from->reverse != to.reverse) change.push_back(to.reverse ? "7" : "27");
  const std::string inc = join(change);
  return inc.size() < best.size() ? inc : best;
}

struct Encoder {
  const Screen_Cells& after;
  Least_Terminal term;
  std::vector<bool> need;
  int row = -1, column = -1;   // -1: unknown; a column of `columns` is past the last one
  bool late_wrap = true;       // from past the last column the next glyph goes on at the next row
  bool pen_known = false;
  Model_Pen pen;
  int last_glyph_at = -1;      // the cell whose glyph was the last one written (for a repeat)
  std::string out;

  int Cols() const { return after.columns; }
  int Cells() const { return after.rows * after.columns; }
  const Model_Cell& Cell(int i) const { return after.cells[std::size_t(i)]; }

  // The shortest way from where the cursor is to (r, c), for a glyph to follow.
  std::string Move(int r, int c) const {
    if (r == row && c == column) return {};
    if (term.autowrap && late_wrap && column == Cols() && r == row + 1 && c == 0) return {};
    std::string best = "\x1b[" + (r > 0 || c > 0 ? Number(r + 1) : "") + (c > 0 ? ";" + Number(c + 1) : "") + "H";
    auto consider = [&best](const std::string& s) { if (s.size() < best.size()) best = s; };
    if (row >= 0 && column >= 0) {
      const auto forward = [](int n) { return n == 0 ? std::string() : "\x1b[" + (n > 1 ? Number(n) : "") + "C"; };
      const std::string absolute_column = "\x1b[" + (c > 0 ? Number(c + 1) : "") + "G";
      if (r == row) {
        if (c == 0) consider("\r");
        if (c > column && column < Cols()) consider(forward(c - column));
        if (c < column && column < Cols()) {
          consider("\x1b[" + (column - c > 1 ? Number(column - c) : "") + "D");
          consider(std::string(std::size_t(column - c), '\b'));
        }
        consider(absolute_column);
        consider("\r" + forward(c));
      } else if (r == row + 1) {
        consider("\r\n" + forward(c));
        if (column < Cols() && c >= column) consider("\n" + forward(c - column));
        consider("\n" + absolute_column);
      }
    }
    return best;
  }

  // Writes the cell at `i` and the run of equal cells after it that ends at
  // the last one needed; gives the index after what it covered.
  int Write(int i, std::string& s, bool commit) {
    const Model_Cell& cell = Cell(i);
    s += Sgr(pen_known ? &pen : nullptr, cell.pen);
    s += cell.glyph;
    const int row_end = (i / Cols() + 1) * Cols();
    const int limit = term.autowrap ? Cells() : row_end;
    int run = 0;
    for (int k = i + 1; k < limit && Cell(k) == cell; ++k)
      if (need[std::size_t(k)]) run = k - i;
    const bool can_repeat = term.rep && (!term.rep_ascii_only || cell.glyph.size() == 1);
    auto plain = [&cell](int n) { std::string p; for (int k = 0; k < n; ++k) p += cell.glyph; return p; };
    auto repeat = [](int n) { return "\x1b[" + (n > 1 ? Number(n) : "") + "b"; };
    bool repeated = false;
    if (run > 0) {
      // A repeat that stops at the row's end (tmux) covers the row's part,
      // and is then followed by CR LF where the run goes on; the next row
      // is written on its own.
      const bool stops = can_repeat && term.rep_within_row && i + run >= row_end;
      if (stops) {
        run = 0;
        for (int k = row_end - 1; k > i && run == 0; --k)
          if (need[std::size_t(k)]) run = k - i;
      }
      const std::size_t then = stops && i + run == row_end - 1 ? 2 : 0;
      repeated = can_repeat && run > 0 && repeat(run).size() + then < plain(run).size();
      // Written out, the run stops before the first cell that needs no
      // writing: whether to write over those or move past them is the
      // caller's choice, which weighs both.
      if (!repeated)
        for (int k = 1; k <= run; ++k)
          if (!need[std::size_t(i + k)]) { run = k - 1; break; }
      s += repeated ? repeat(run) : plain(run);
    }
    if (commit) {
      pen = cell.pen;
      pen_known = true;
      const int last = i + run;
      row = last / Cols();
      column = last % Cols() + 1;
      late_wrap = !(repeated && term.rep_within_row && column == Cols());
      last_glyph_at = last;
    }
    return i + run + 1;
  }

  void Run() {
    for (int i = 0; i < Cells();) {
      if (!need[std::size_t(i)]) { ++i; continue; }
      const int r = i / Cols(), c = i % Cols();
      std::string move = Move(r, c);
      // Or write the cells between again (they show what they should).
      const int at = row >= 0 ? row * Cols() + column : -1;
      const bool same_row = row == r && column <= c;
      // Each way counted up to the cell's own colour; the gap's cells alone
      // (the run from `i` on is the same either way).
      if (!move.empty() && at >= 0 && at < i && (same_row || term.autowrap) && (late_wrap || column < Cols()) &&
          i - at <= 8) {
        std::string gap;
        Encoder dry = *this;
        std::fill(dry.need.begin() + at, dry.need.begin() + i, true);
        std::fill(dry.need.begin() + i, dry.need.end(), false);
        for (int k = at; k < i;) k = dry.Write(k, gap, true);
        gap += Sgr(&dry.pen, Cell(i).pen);
        const std::string moved = move + Sgr(pen_known ? &pen : nullptr, Cell(i).pen);
        if (gap.size() < moved.size()) {
          for (int k = at; k < i; ++k) need[std::size_t(k)] = true;
          i = at;   // the gap's cells are written as needed ones
          continue;
        }
      }
      out += move;
      row = r;
      column = c;
      i = Write(i, out, true);
    }
  }

  void Cursor(const Screen_Cells* before) {
    if (after.cursor_visible) {
      out += Move(after.cursor_row, after.cursor_column);
      if (!before || !before->cursor_visible) out += "\x1b[?25h";
    } else if (!before || before->cursor_visible) {
      out += "\x1b[?25l";
    }
  }
};

}  // namespace

Screen_Cells Cells_Of(const Model_Terminal& t, int rows, int columns) {
  Screen_Cells s;
  s.rows = rows;
  s.columns = columns;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) s.cells.push_back(t.At(r, c));
  s.cursor_visible = t.Cursor_Visible();
  s.cursor_row = t.Cursor_Row();
  s.cursor_column = t.Cursor_Column();
  s.pen = t.Pen();
  return s;
}

std::string Least_Encoding(const Screen_Cells* before, const Screen_Cells& after, Least_Terminal terminal) {
  Encoder e{after, terminal, {}, -1, -1, true, false, {}, -1, {}};
  e.need.assign(after.cells.size(), before == nullptr);
  if (before) {
    for (std::size_t i = 0; i < after.cells.size(); ++i) e.need[i] = !(after.cells[i] == before->cells[i]);
    // What the terminal had: the cursor and the pen where they were.
    e.row = before->cursor_row;
    e.column = before->cursor_column;
    e.pen = before->pen;
    e.pen_known = true;
  }
  e.Run();
  e.Cursor(before);
  return e.out;
}

void Behave_As(Model_Terminal& t, Least_Terminal terminal) {
  t.autowrap = terminal.autowrap;
  t.rep = terminal.rep;
  t.rep_ascii_only = terminal.rep_ascii_only;
  t.rep_within_row = terminal.rep_within_row;
}

int Wrong_Cells_After(const Model_Terminal* before, const std::string& bytes, const Screen_Cells& after,
                      Least_Terminal terminal) {
  Model_Terminal t = before ? *before : Model_Terminal();
  Behave_As(t, terminal);
  const int faults = t.faults;
  t.Feed(bytes);
  int wrong = t.faults - faults;
  for (int r = 0; r < after.rows; ++r)
    for (int c = 0; c < after.columns; ++c)
      if (!(t.At(r, c) == after.cells[std::size_t(r * after.columns + c)])) ++wrong;
  return wrong;
}
