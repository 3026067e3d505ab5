// Redirection and pipes. The standard handles are pointed at the files named
// after <, > and >> for the time the command runs (internal commands write to
// handle 1, programs inherit handles 0 and 1); a pipe runs its stages one
// after the other through temporary files, as DOS does.
#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

Redirection Take_Redirections(std::string& command) {
  Redirection r;
  std::string rest;
  bool quoted = false;
  for (std::size_t i = 0; i < command.size();) {
    const char c = command[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      rest += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < command.size() && command[i] == '>') {
      append = true;
      ++i;
    }
    while (i < command.size() && Is_Blank(command[i])) ++i;
    std::string name;
    while (i < command.size() && !Is_Blank(command[i]) && command[i] != '<' && command[i] != '>') name += command[i++];
    if (c == '<') {
      r.input = name;
    } else {
      r.output = name;
      r.append = append;
    }
    rest += ' ';
  }
  command = rest;
  return r;
}

std::vector<std::string> Pipe_Stages(std::string_view line) {
  std::vector<std::string> stages(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == '|' && !quoted) stages.emplace_back();
    else stages.back() += c;
  }
  return stages;
}

namespace {

// Points `target` at `handle`, keeping a copy of what it was in `saved`.
bool Point(std::uint16_t target, std::uint16_t handle, int& saved) {
  std::uint16_t copy = 0;
  if (saved < 0) {
    if (dos::Duplicate_Handle(target, copy) != 0) return false;
    saved = copy;
  }
  const bool ok = dos::Force_Duplicate(handle, target) == 0;
  dos::Close(handle);
  return ok;
}

}  // namespace

bool Redirect(const Redirection& r, Saved_Handles& saved) {
  if (!r.input.empty()) {
    std::uint16_t h = 0;
    if (dos::Open(r.input, 0x00, h) != 0) {
      Say_Line("File not found");
      return false;
    }
    if (!Point(0, h, saved.input)) return false;
  }
  if (!r.output.empty()) {
    std::uint16_t h = 0;
    int e = 0;
    if (r.append && (e = dos::Open(r.output, 0x01, h)) == 0) {
      std::uint32_t end = 0;
      dos::Seek(h, 2, 0, end);
      // A text file's Ctrl-Z end is written over, as DOS appends to it.
      if (end > 0) {
        char last = 0;
        std::uint16_t done = 0;
        std::uint16_t reader = 0;
        if (dos::Open(r.output, 0x00, reader) == 0) {
          std::uint32_t at = 0;
          dos::Seek(reader, 0, std::int32_t(end - 1), at);
          dos::Read(reader, &last, 1, done);
          dos::Close(reader);
        }
        if (done == 1 && last == '\x1A') dos::Seek(h, 2, -1, end);
      }
    } else if ((e = dos::Create(r.output, 0, h)) != 0) {
      Say_Line(e == 5 ? "Access denied" : "File creation error");
      return false;
    }
    if (!Point(1, h, saved.output)) return false;
  }
  return true;
}

void Undo_Redirect(Saved_Handles& saved) {
  if (saved.output >= 0) {
    dos::Force_Duplicate(std::uint16_t(saved.output), 1);
    dos::Close(std::uint16_t(saved.output));
    saved.output = -1;
  }
  if (saved.input >= 0) {
    dos::Force_Duplicate(std::uint16_t(saved.input), 0);
    dos::Close(std::uint16_t(saved.input));
    saved.input = -1;
  }
}

std::string Pipe_File(int n) {
  std::string dir = Get_Var("TEMP");
  if (dir.empty() || !Is_Directory(dir)) dir = std::string{char('A' + dos::Current_Drive()), ':', '\\'};
  if (dir.back() != '\\') dir += '\\';
  return dir + "%PIPE" + std::to_string(n) + ".$$$";
}

}  // namespace cmd
