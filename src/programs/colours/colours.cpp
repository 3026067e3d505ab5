/*
 * Keeps the colour scheme in module state, moves it to and from its file, and copies it into the
 * grouped colours that screens read. Loading, resetting or editing the scheme leaves those screen
 * colours as they were until Apply_Colours runs. Load_Colours does not check that the file exists,
 * so Ensure_Colour_File belongs before it.
 */
#include "programs/colours/colours.h"

#include <cstring>

#include "machine/runtime.h"

namespace {
struct Colours_State {
  Colour_Scheme scheme;
  Screen_Colours screen;
};
rt::Module_State<Colours_State> S;

constexpr const char* kColourFile = "MENUCOLS.DAT";
constexpr std::uint8_t kReadAccess = 0, kReadWriteAccess = 2;
}  // namespace

Colour_Scheme& Scheme() { return S->scheme; }
Screen_Colours& Colours() { return S->screen; }

Byte& Scheme_Byte(int i) { return reinterpret_cast<Byte*>(&S->scheme)[i]; }

std::uint16_t Box_Style() {
  return std::uint16_t(S->scheme.box_style_low | (S->scheme.box_style_high << 8));
}

void Set_Box_Style(std::uint16_t style) {
  S->scheme.box_style_low = Byte(style & 0xFF);
  S->scheme.box_style_high = Byte(style >> 8);
}

void Reset_Colours() {
  std::memset(&S->scheme, 0, sizeof(Colour_Scheme));
  Set_Box_Style(5);
}

void Ensure_Colour_File() {
  if (File_Exists(kColourFile)) return;
  rt::File f;
  rt::Assign(f, kColourFile);
  rt::Rewrite(f, kSchemeSize);
  rt::Close(f);
}

void Load_Colours() {
  rt::File f;
  rt::Assign(f, kColourFile);
  rt::Set_File_Mode(kReadAccess);
  // Byte-sized records: the loop runs while the byte position is below the
  // file's length, so a trailing partial record is a short read (error 100).
  rt::Reset(f, 1);
  rt::Set_File_Mode(kReadWriteAccess);
  const std::uint32_t size = rt::File_Size(f);
  Colour_Scheme record;
  // An empty file skips the loop and the scheme keeps what it held. With 50 bytes, records at
  // positions 0 and 25 are read and the second one wins.
  while (rt::File_Pos(f) < size) {
    rt::Block_Read(f, &record, kSchemeSize);
    S->scheme = record;
  }
  rt::Close(f);
}

void Save_Colours() {
  // Opened without truncating: a longer file keeps every byte after the
  // first record.
  rt::File f;
  rt::Assign(f, kColourFile);
  rt::Set_File_Mode(kReadWriteAccess);
  rt::Reset(f, kSchemeSize);
  // Reset set the record size to 25 here, so a count of 1 writes the whole scheme; Load_Colours
  // uses 1-byte records and counts 25.
  rt::Block_Write(f, &S->scheme, 1);
  rt::Close(f);
}

void Apply_Colours() {
  const Colour_Scheme& c = S->scheme;
  Screen_Colours& s = S->screen;
  // Copied by field name, since the scheme stores this pair background first while Colour_Pair
  // takes the foreground first.
  s.main_screen = {c.main_fg, c.main_bg};
  s.main_text = {c.text_fg, c.text_bg};
  s.menu[0] = c.highlight_fg;
  s.menu[1] = c.highlight_bg;
  s.menu[2] = c.normal_fg;
  s.menu[3] = c.normal_bg;
  s.menu[4] = c.box_fg;
  s.info_window = {c.info_window_fg, c.info_window_bg};
  s.info_text = {c.info_text_fg, c.info_text_bg};
  s.help_window = {c.help_window_fg, c.help_window_bg};
  s.help_text = {c.help_text_fg, c.help_text_bg};
}
