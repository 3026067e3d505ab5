// The host's standard input when it is no terminal (a file, a pipe, the null
// device): what a program of the machine reads as typed input, byte by byte,
// so that a program it starts finds the rest where it was.
#pragma once
#include <cstddef>

namespace host {

bool Standard_Input_Redirected();
// Reads at most `count` bytes; `done` 0 at the end of input. 0 or an errno value.
int Read_Standard_Input(void* buf, std::size_t count, std::size_t& done);
// Whether a read would give a byte now, without waiting: bytes in a pipe,
// or a file not yet read to its end. False at the end of input.
bool Standard_Input_Waiting();

}  // namespace host
