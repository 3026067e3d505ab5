// The settings file: lines NAME=value for the machine's DOS* variables,
// blank lines and lines starting with # ignored. A variable already in the
// environment wins over the file.
#pragma once
#include <string>

namespace cli {

// Puts the file's settings into the environment where it has none. A missing
// file is no error; one that is no regular file (a folder, a FIFO), or a
// malformed one, gives false and one line in `error`
// naming the file, the line and the variable.
bool Apply_Settings(const std::string& file, std::string& error);

}  // namespace cli
