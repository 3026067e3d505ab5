/*
 * Passes each lookup straight to the host's own code page converter.
 */
#include "machine/code_page.h"

#include "host/cp437.h"

namespace cp {

int Code_Of(char32_t c) { return host::Unicode_To_Cp437(c); }

}  // namespace cp
