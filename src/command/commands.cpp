// The command table: every command COMMAND knows by name, internal and batch
// language alike, each handler saying what comes next.
#include <cctype>
#include <cstring>

#include "command/command.h"

namespace cmd {

namespace {

// One row of the table: a spelling in capitals and the handler it runs. Two spellings may share a
// handler, as CD and CHDIR do.
struct Entry {
  const char* name;
  Handler run;
};
const Entry kCommands[] = {
    {"CD", Cd},         {"CHDIR", Cd},   {"MD", Md},         {"MKDIR", Md},     {"RD", Rd},
    {"RMDIR", Rd},      {"DIR", Dir},    {"COPY", Copy},     {"DEL", Del},      {"ERASE", Del},
    {"REN", Ren},       {"RENAME", Ren}, {"TYPE", Type},     {"ECHO", Echo},    {"CLS", Cls},
    {"SET", Set},       {"PATH", Path},  {"PROMPT", Prompt}, {"VER", Ver},      {"VOL", Vol},
    {"DATE", Date},     {"TIME", Time},  {"PAUSE", Pause_Command},              {"REM", Rem},
    {"IF", If},         {"FOR", For},    {"CALL", Call},     {"GOTO", Goto},    {"SHIFT", Shift},
    {"EXIT", Exit},
};

}  // namespace

Handler Find_Command(std::string_view command, std::string_view& rest) {
  std::size_t n = 0;
  while (n < command.size() && std::isalpha(static_cast<unsigned char>(command[n]))) ++n;
  // The letters end the name, and what follows must be a separator or one of these marks. So
  // "CD\DOS" finds CD with "\DOS" left over, while "DIR2" is refused at the "2" and not taken for
  // DIR.
  if (n < command.size() && !Is_Separator(command[n]) && !std::strchr("/\\.+:\"", command[n])) return nullptr;
  const std::string name = Upper(std::string(command.substr(0, n)));
  for (const Entry& e : kCommands)
    if (name == e.name) {
      // The rest keeps the mark that ended the name, since a handler may need it. It is set only
      // when a command is found.
      rest = command.substr(n);
      return e.run;
    }
  return nullptr;
}

Outcome Say_Only(std::string_view message) {
  Say_Line(message);
  return {};
}

Outcome Invalid_Switch(std::string_view sw) { return Say_Only("Invalid switch - " + std::string(sw)); }

}  // namespace cmd
