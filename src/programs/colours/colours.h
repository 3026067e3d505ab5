// The colour scheme (23 colour numbers and the menu box style, one 25-byte
// record of MENUCOLS.DAT) and the screen colours that the screens read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "toolkit/toolkit.h"

// Byte order as in the file. The pairs at bytes 0-1 and 11-12 store the
// background first, every other pair the foreground first.
struct Colour_Scheme {
  Byte main_bg, main_fg;                      // 0-1   background fill
  Byte highlight_fg, highlight_bg;            // 2-3   highlighted menu topic
  Byte normal_fg, normal_bg;                  // 4-5   other menu topics
  Byte box_fg;                                // 6     menu box, on normal_bg
  Byte text_fg, text_bg;                      // 7-8   banner and date
  Byte info_text_fg, info_text_bg;            // 9-10  program information labels
  Byte info_window_bg, info_window_fg;        // 11-12 program information window
  Byte info_help_fg, info_help_bg;            // 13-14 stored, read by no screen
  Byte info_field_hi_fg, info_field_hi_bg;    // 15-16 stored, read by no screen
  Byte info_field_fg, info_field_bg;          // 17-18 stored, read by no screen
  Byte help_window_fg, help_window_bg;        // 19-20 help and error windows
  Byte help_text_fg, help_text_bg;            // 21-22 their text lines
  Byte box_style_low, box_style_high;         // 23-24 box style, low byte first
};
static_assert(sizeof(Colour_Scheme) == 25);
static_assert(offsetof(Colour_Scheme, help_window_fg) == 19);
static_assert(offsetof(Colour_Scheme, box_style_low) == 23);

constexpr int kSchemeSize = 25;

Colour_Scheme& Scheme();                      // module state
Byte& Scheme_Byte(int i);                     // byte i (0 to 24) of the scheme
std::uint16_t Box_Style();                    // bytes 23-24 as one number
void Set_Box_Style(std::uint16_t style);

// The box styles that have a name, 0 to kBoxStyles - 1, and the names the
// colour set-up lists them under; a style past them is drawn as "No Box".
constexpr int kBoxStyles = 10;
constexpr const char* Box_Style_Name(int style) {
  constexpr const char* kNames[kBoxStyles] = {
      "No Box",
      "Single Box",
      "Double Box",
      "Box Style 1",
      "Box Style 2",
      "No Box with Drop Shadow",
      "Single Box with Drop Shadow",
      "Double Box with Drop Shadow",
      "Style 1 with Drop Shadow",
      "Style 2 Drop Shadow",
  };
  return kNames[style];
}

struct Colour_Pair {
  Byte fg, bg;
};

// What Apply_Colours copies out of the scheme; nothing else writes these.
struct Screen_Colours {
  Colour_Pair main_screen;        // fill of rows 3 to 25
  Colour_Pair main_text;          // banner and date
  Byte menu[5];                   // highlight fg, highlight bg, normal fg, normal bg, frame fg
  Colour_Pair info_window;        // frame and inside of the editing screens
  Colour_Pair info_text;          // their labels
  Colour_Pair help_window;        // frame and inside of help and error windows
  Colour_Pair help_text;          // their text lines
};

Screen_Colours& Colours();        // module state

void Reset_Colours();             // every colour 0, box style 5
void Ensure_Colour_File();        // MENUCOLS.DAT created empty when missing
void Load_Colours();              // the last record of MENUCOLS.DAT, if any
void Save_Colours();              // the first record rewritten, the rest kept
void Apply_Colours();             // scheme -> screen colours
