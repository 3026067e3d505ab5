// The handler for DOS critical errors (INT 24h): a write-protected disk, a
// drive that is not ready, a printer off line or out of paper. It names the
// problem in a framed window, waits for one key and has DOS retry the
// operation or lets it fail through the previous handler.
#pragma once
#include <string_view>

#include "machine/interrupts.h"
#include "machine/str.h"
#include "toolkit/toolkit.h"

// A routine the handler calls with (retry, error code, device name).
using Critical_Routine = void (*)(bool& retry, Byte code, const Str<8>& name);

// Start-up: routine slot filled, the INT 24h vector found kept as the previous
// handler, INT 24h pointed at Critical_Error_Handler, removal on the exit chain.
void Install_Critical_Handler();
// Puts the previous INT 24h vector back (on the exit chain).
void Remove_Critical_Handler();

// The interrupt entry that DOS calls.
void Critical_Error_Handler(Regs& r);

// Asks the user: any key but 'A', 'Q', Esc and Ctrl-C / Ctrl-Break retries.
void Critical_Error_Routine(bool& retry, Byte code, const Str<8>& name);

// The framed window with up to four centred lines.
void Show_Error_Window(std::string_view line1, std::string_view line2, std::string_view line3,
                       std::string_view line4);
