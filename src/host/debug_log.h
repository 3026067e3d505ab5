// A debug log the user asks for by naming a host file: lines are appended,
// and a log that cannot be written is silently not kept (it is only a help).
#pragma once
#include <string>

namespace host {

void Append_Log_Line(const std::string& path, const std::string& line);

}  // namespace host
