// Running a line: its pipe stages, each with its redirections, and then the
// command word: a drive change, a command of the table, a program found by
// look-up, a program of the host's PATH through the host shell, or else
// DOS's "Bad command or file name".
#include <cctype>

#include "command/command.h"
#include "machine/dos.h"
#include "machine/runtime.h"

namespace cmd {

namespace {

// The command word (up to a separator, outside quotes) and what follows it.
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

bool Has_Program_Extension(const std::string& word) {
  const std::string ext = Extension(word);
  return ext == "COM" || ext == "EXE" || ext == "BAT";
}

// As DOS: ERRORLEVEL stays what the last program left.
Outcome Bad_Command() { return Say_Only("Bad command or file name"); }

// A word that is no command of the table: a program DOS finds, one the host
// PATH has (through the host shell, as typed), or DOS's message.
Outcome Run_Program_Word(std::string_view command, const std::string& word, const std::string& rest) {
  Outcome out;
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
  // EXEC takes a program name of up to 127 characters; a longer one is
  // not cut to some other program's name: there is no such file.
  if (word.size() > kLineMax && word.find_first_of("\\:") != std::string::npos) {
    Say_Line("File not found");
    State().last_code = 1;
    return out;
  }
  // A DOS name (a drive, a directory, a wildcard, a program's extension)
  // means nothing to the host shell; nor does a word its PATH lacks.
  if (word.find_first_of("\\:") != std::string::npos || Has_Wildcards(word) || Has_Program_Extension(word) ||
      !Host_Has(word))
    return Bad_Command();
  State().last_code = Run_Host_Shell(command);
  return out;
}

// One command; Then is handed back for the caller's loop.
Outcome Run_One(std::string_view command) {
  // Also where a signal ends COMMAND when nothing else looks for one: a batch
  // file's loop without a terminal, the lines of a pipe on standard input.
  rt::Check_Signal();
  std::string_view args;
  if (Handler handler = Find_Command(command, args)) return handler(args);
  std::string word, rest;
  Split_Command(command, word, rest);
  if (word.empty()) return {};
  if (Is_Drive_Change(word) && Trimmed(rest).empty()) {
    Change_Drive(word[0]);
    return {};
  }
  return Run_Program_Word(command, word, rest);
}

Outcome Run_Stage(std::string stage, Saved_Handles& saved) {
  const Redirection r = Take_Redirections(stage);
  // The blanks before a redirection stay with the command, as DOS keeps
  // them ("ECHO hello > F" writes "hello ").
  std::string_view command = stage;
  while (!command.empty() && Is_Blank(command.front())) command.remove_prefix(1);
  Outcome out;
  if (Redirect(r, saved)) out = Run_Command(command);
  return out;
}

// Stage by stage, as DOS runs a pipe: each writes a temporary file that the
// next one reads. COMMAND holds none of them open while a stage runs (the
// file is in the stage's slot 0 or 1 alone), so a program in a pipe has the
// handles it has anywhere else.
Outcome Run_Pipe(const std::vector<std::string>& stages) {
  for (const std::string& stage : stages)
    if (Trim(stage).empty()) return Say_Only("Syntax error");
  Outcome out;
  std::string previous;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    Saved_Handles saved;
    bool ready = true;
    if (!previous.empty()) {
      std::uint16_t from = 0;
      ready = dos::Open(previous, kReadAccess, from) == dos::kOk && Point_Standard(kStandardInput, from, saved);
    }
    std::string next;
    if (ready && i + 1 < stages.size()) {
      std::uint16_t to = 0;
      ready = Make_Temporary(next, to) && Point_Standard(kStandardOutput, to, saved);
    }
    if (ready) out = Run_Stage(stages[i], saved);
    Undo_Redirect(saved);
    if (!previous.empty()) Remove_Temporary(previous);
    previous = next;
    if (!ready) {
      Say_Line("Intermediate file error during pipe");
      break;
    }
    if (out.flow != Flow::Next) break;
  }
  if (!previous.empty()) Remove_Temporary(previous);
  return out;
}

}  // namespace

Outcome Run_Line(std::string_view raw) {
  std::string line = Trim(raw);
  while (!line.empty() && line[0] == '@') line = Trim(std::string_view(line).substr(1));
  if (line.empty() || line[0] == ':') return {};   // a label is no command
  // REM takes its line as it stands: no pipes, no redirection.
  std::string_view rest;
  if (Find_Command(line, rest) == Rem) return {};
  const std::vector<std::string> stages = Pipe_Stages(line);
  Outcome out;
  if (stages.size() == 1) {
    Saved_Handles saved;
    out = Run_Stage(line, saved);
    Undo_Redirect(saved);
  } else {
    out = Run_Pipe(stages);
  }
  return out;
}

Outcome Run_Command(std::string_view command) {
  // IF, CALL and the like hand their rest back instead of running it
  // themselves, so a chain of any length takes no depth of the host stack.
  // The rest is a part of `command` throughout: no copy per link.
  std::string_view now = command;
  for (;;) {
    Outcome out = Run_One(now);
    if (out.flow != Flow::Then) return out;
    now = out.then;
  }
}

}  // namespace cmd
