// Running a line: its pipe stages, each with its redirections, and then the
// command word: a drive change, an internal command, the batch language's
// own commands, a program found by look-up, or else the host shell.
#include <cctype>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

namespace {

// The command word and what follows it. DOS ends the word at a blank, at a
// separator, and (for the internal commands) at "/", "\", "." and "+" too, so
// that "CD\", "CD..", "ECHO." and "DIR/W" work.
void Split_Command(std::string_view command, std::string& word, std::string& rest) {
  std::size_t end = 0;
  bool quoted = false;
  while (end < command.size() && (quoted || !Is_Separator(command[end]))) {
    if (command[end] == '"') quoted = !quoted;
    ++end;
  }
  word = std::string(command.substr(0, end));
  rest = std::string(command.substr(end));
}

bool Is_Drive_Change(const std::string& word) {
  return word.size() == 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]));
}

void Change_Drive(char letter) {
  const auto drive = std::uint8_t(std::toupper(static_cast<unsigned char>(letter)) - 'A');
  if (!Valid_Drive_Letter(letter)) {
    Say_Line("Invalid drive specification");
    return;
  }
  dos::Select_Drive(drive);
  if (dos::Current_Drive() != drive) Say_Line("Invalid drive specification");
}

Outcome Run_Stage(std::string stage) {
  const Redirection r = Take_Redirections(stage);
  Saved_Handles saved;
  Outcome out;
  if (Redirect(r, saved)) out = Run_Command(Trim(stage));
  Undo_Redirect(saved);
  return out;
}

}  // namespace

Outcome Run_Line(std::string_view raw) {
  std::string line = Trim(raw);
  while (!line.empty() && line[0] == '@') line = Trim(std::string_view(line).substr(1));
  if (line.empty() || line[0] == ':') return {};   // a label is no command
  {
    // REM takes its line as it stands: no pipes, no redirection.
    std::string word, rest;
    Split_Command(line, word, rest);
    if (Upper(word) == "REM") return {};
  }
  const std::vector<std::string> stages = Pipe_Stages(line);
  if (stages.size() == 1) return Run_Stage(line);
  Outcome out;
  std::string previous;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    std::string stage = stages[i];
    if (Trim(stage).empty()) {
      Say_Line("Syntax error");
      break;
    }
    if (!previous.empty()) stage += " <" + previous;
    std::string next;
    if (i + 1 < stages.size()) {
      next = Pipe_File(int(i % 2) + 1);
      stage += " >" + next;
    }
    out = Run_Stage(stage);
    if (!previous.empty()) dos::Delete(previous);
    previous = next;
    if (out.flow != Flow::Next) break;
  }
  if (!previous.empty()) dos::Delete(previous);
  return out;
}

Outcome Run_Command(std::string_view command) {
  Outcome out;
  std::string word, rest;
  Split_Command(command, word, rest);
  if (word.empty()) return out;
  if (Is_Drive_Change(word) && Trim(rest).empty()) {
    Change_Drive(word[0]);
    return out;
  }

  const std::string upper = Upper(word);
  if (upper == "IF") { If(rest, out); return out; }
  if (upper == "FOR") { For(rest, out); return out; }
  if (upper == "CALL") { Call(rest, out); return out; }
  if (upper == "REM") return out;
  if (upper == "EXIT") {
    State().exit_asked = true;
    out.flow = Flow::Stop;
    return out;
  }
  if (upper == "GOTO") {
    if (!In_Batch()) return out;
    std::string label = Trim(rest);
    while (!label.empty() && (label[0] == ':' || Is_Separator(label[0]))) label.erase(0, 1);
    label = Upper(label.substr(0, label.find_first_of(" \t")));
    out.flow = Flow::Go_To;
    out.target = label;
    return out;
  }
  if (upper == "SHIFT") {
    if (In_Batch()) Shift();
    return out;
  }
  std::string args;
  if (Internal internal = Find_Internal(command, args)) {
    internal(args);
    return out;
  }

  const std::string program = Find_Program(word);
  if (!program.empty()) {
    if (Extension(program) == "BAT") {
      out.flow = Flow::Chain;
      out.target = program;
      out.args = Words(rest);
      out.args.insert(out.args.begin(), word);   // %0: the name as typed
      return out;
    }
    State().last_code = Run_Program(program, rest);
    return out;
  }
  if (word.find_first_of("\\:") != std::string::npos || Has_Wildcards(word)) {
    // A missing D:\PATH\PROG means nothing to the host shell either.
    Say_Line("Bad command or file name");
    State().last_code = 1;
    return out;
  }
  State().last_code = Run_Host_Shell(command);
  return out;
}

}  // namespace cmd
