// Text for standard error that no byte of it can take over the terminal.
#pragma once
#include <string>
#include <string_view>

namespace cli {

// Every control byte (ESC, BEL, CR ...) and DEL as \xNN, and with `ascii`
// every byte outside ASCII too (code page 437 text, whose bytes are no
// characters to the terminal); line ends ('\n') are kept.
std::string Escaped(std::string_view text, bool ascii);

}  // namespace cli
