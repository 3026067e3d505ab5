// Framed, titled pop-up windows on a stack. Opening one saves the cells under
// it, draws a double frame with the title centred on the top edge (the
// window below it gets a single frame) and narrows the console's text window
// to the inside, so that ordinary console output stays inside the frame.
// Closing it puts back the cells and the console state. Video memory is
// written directly, with the console's snow check honoured.
#pragma once
#include <cstdint>
#include <string_view>

#include "toolkit/toolkit.h"

// Frame characters: top-left, top, top-right, left, right, bottom-left,
// bottom, bottom-right (code page 437).
struct Frame_Chars {
  Byte c[8];
};
inline constexpr Frame_Chars kSingleFrame{{218, 196, 191, 179, 179, 192, 196, 217}};
inline constexpr Frame_Chars kDoubleFrame{{201, 205, 187, 186, 186, 200, 205, 188}};

// Screen columns and rows from 1. Afterwards the console window is the inside
// of the frame, the text attribute is unchanged and the cursor stands on the
// frame's top-left corner.
void Open_Popup(int left, int top, int right, int bottom, std::string_view title, Byte title_attr,
                Byte frame_attr);
// Black on light grey frame and title; the inside cleared light grey on black.
void Open_Titled_Popup(int column, int row, int width, int height, std::string_view title);
// Pops the top window; nothing when none is open.
void Close_Popup();

// ---- The parts they are built of ------------------------------------------------------
// These work on the console window as they find it. Columns and rows of the
// writes count from 1 within the console window; a write is cut at its right
// edge and dropped outside it, and the cursor does not move.
void Reframe_Top(bool active);
void Frame_Window(std::string_view title, const Frame_Chars& frame, Byte title_attr, Byte frame_attr);
void Unframe_Window();
std::uint32_t Window_Bytes();
void Save_Cells(std::uint32_t buffer);       // linear address of Window_Bytes bytes
void Restore_Cells(std::uint32_t buffer);
void Window_Write(int column, int row, std::string_view text, Byte attr);
void Window_Repeat(int column, int row, int count, Byte ch, Byte attr);
