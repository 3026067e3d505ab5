/*
 * The hook's empty body leaves key, item and code unchanged.
 */
#include "shell/function_keys.h"

void Function_Key_Hook(Byte&, std::int16_t&, std::int16_t&) {}
