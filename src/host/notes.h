// A note from a child to the program that started it and holds the
// terminal: the child's machine ended a DOS program with a message of its
// own (the graphics line, a processor fault, the end by Ctrl-Break),
// so the starter lets the user read it before drawing over it. The starter
// hands the child a pipe, DOSNOTE naming its descriptor; the child takes the
// variable out of its environment at its first look there, and keeps the
// descriptor from its own children.
#pragma once

namespace host::notes {

constexpr const char* kVariable = "DOSNOTE";

// Child side: takes DOSNOTE out of the environment (Environment() calls it).
void Take_From_Environment();
// Child side: tells the starter, when there is one.
void Note_Message();

}  // namespace host::notes
