/*
 * Holds the one Loop_State and hands every caller a reference to it.
 */
#include "programs/menu/loop_state.h"

#include "machine/runtime.h"

namespace {
rt::Module_State<Loop_State> S;
}  // namespace

Loop_State& Loop() { return *S; }
