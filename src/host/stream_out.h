// Standard output of a program in the stream presentation. To a terminal
// every piece goes out as it comes, as the user watches it. To a pipe or a
// file the pieces are gathered and written in large blocks, so a program
// that writes one character a call costs no more than one that writes its
// text whole; the gathered bytes go out whenever order with anything else
// matters: before a read of standard input or a wait for a key, before a
// child process starts, before this process reads, writes or moves in the
// same host file through another descriptor, once they are a timer tick old,
// and on every way out.
#pragma once
#include <string_view>

namespace host {

// Appends `bytes` to standard output (written at once to a terminal).
void Stream_Out(std::string_view bytes);

// Writes every byte gathered so far, in order. The machine's timer tick
// calls it too, so a slow DOS program's text shows within a tick; text
// gathered while no DOS program runs goes out with the first write after
// it is a tick old.
void Stream_Flush();

// Before descriptor `fd` is read, written or moved: what is gathered goes out
// first when `fd` is the file standard output writes to.
void Stream_Flush_Before(int fd);

}  // namespace host
