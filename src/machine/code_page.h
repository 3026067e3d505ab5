// The machine's code page (437): which character code a Unicode character
// is, for programs that read text written on the host in UTF-8. The other
// way round, console output already shows every code as its glyph.
#pragma once
#include <cstdint>

namespace cp {

// The code page 437 code whose glyph is `c`; -1 when there is none.
int Code_Of(char32_t c);

}  // namespace cp
