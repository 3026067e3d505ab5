// Reads a byte log of what a program sent to its terminal (from a byte
// offset on) into the model terminal and prints what it saw:
//   clears N restarts N writes N faults N
// A frame draws its cells in reading order, so every write that goes back
// to an earlier cell starts another frame; row 25 (the clock) is left out.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/model_terminal.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: frame_count LOG [OFFSET [END]]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t from = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  const std::size_t to = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : bytes.size();
  Model_Terminal term;
  term.ignore_from_row = 24;
  if (from < bytes.size()) term.Feed(std::string_view(bytes).substr(from, to > from ? to - from : 0));
  std::printf("clears %d restarts %d writes %d faults %d\n", term.clears, term.restarts, term.writes, term.faults);
  return 0;
}
