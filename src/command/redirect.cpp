// Redirection and pipes. The standard handles are pointed at the files named
// after <, > and >> for the time the command runs (internal commands write to
// handle 1, programs inherit handles 0 and 1); a pipe runs its stages one
// after the other through temporary files, as DOS does, each made with a
// name of its own and removed when the line ends.
#include <cstring>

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
    // The redirection goes with its name; the blanks around it stay as typed.
    if (c == '<') {
      r.input = name;
    } else {
      r.output = name;
      r.append = append;
    }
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

bool Point_Standard(std::uint16_t target, std::uint16_t handle, Saved_Handles& saved) {
  int& keep = target == kStandardInput ? saved.input : saved.output;
  if (keep < 0) {
    std::uint16_t copy = 0;
    if (dos::Duplicate_Handle(target, copy) != dos::kOk) {
      dos::Close(handle);
      return false;
    }
    keep = copy;
  }
  const bool ok = dos::Force_Duplicate(handle, target) == dos::kOk;
  dos::Close(handle);
  return ok;
}

namespace {

// Appending to a text file writes over its Ctrl-Z end, as DOS does.
void Seek_Past_Text(std::uint16_t h, std::string_view name) {
  std::uint32_t end = 0;
  dos::Seek(h, kFromEnd, 0, end);
  if (end == 0) return;
  char last = 0;
  std::uint16_t done = 0, reader = 0;
  if (dos::Open(name, kReadAccess, reader) == dos::kOk) {
    std::uint32_t at = 0;
    dos::Seek(reader, kFromStart, std::int32_t(end - 1), at);
    dos::Read(reader, &last, 1, done);
    dos::Close(reader);
  }
  if (done == 1 && last == '\x1A') dos::Seek(h, kFromEnd, -1, end);
}

}  // namespace

bool Redirect(const Redirection& r, Saved_Handles& saved) {
  if (!r.input.empty()) {
    std::uint16_t h = 0;
    if (dos::Open(r.input, kReadAccess, h) != dos::kOk) {
      Say_Line("File not found");
      return false;
    }
    if (!Point_Standard(kStandardInput, h, saved)) return false;
  }
  if (!r.output.empty()) {
    std::uint16_t h = 0;
    int e = dos::kOk;
    if (r.append && dos::Open(r.output, kWriteAccess, h) == dos::kOk) {
      Seek_Past_Text(h, r.output);
    } else if ((e = dos::Create(r.output, 0, h)) != dos::kOk) {
      Say_Line(e == dos::kAccessDenied ? "Access denied" : "File creation error");
      return false;
    }
    if (!Point_Standard(kStandardOutput, h, saved)) return false;
  }
  return true;
}

void Undo_Redirect(Saved_Handles& saved) {
  if (saved.output >= 0) {
    dos::Force_Duplicate(std::uint16_t(saved.output), kStandardOutput);
    dos::Close(std::uint16_t(saved.output));
    saved.output = -1;
  }
  if (saved.input >= 0) {
    dos::Force_Duplicate(std::uint16_t(saved.input), kStandardInput);
    dos::Close(std::uint16_t(saved.input));
    saved.input = -1;
  }
}

bool Make_Temporary(std::string& name, std::uint16_t& handle) {
  Shell_State& s = State();
  std::size_t slot = 0;
  while (slot < kTemporaryMax && s.temporary[slot][0]) ++slot;
  if (slot == kTemporaryMax) return false;
  std::string dir = Get_Var("TEMP");
  if (dir.empty() || !Is_Directory(dir)) dir = std::string{char('A' + dos::Current_Drive()), ':', '\\'};
  if (dos::Create_Temporary(dir, 0, name, handle) != dos::kOk) return false;
  if (name.size() >= kNameMax) {
    dos::Close(handle);
    dos::Delete(name);
    return false;
  }
  std::strncpy(s.temporary[slot], name.c_str(), kNameMax - 1);
  return true;
}

void Remove_Temporary(const std::string& name) {
  dos::Delete(name);
  for (char* slot : State().temporary)
    if (name == slot) slot[0] = 0;
}

void Remove_All_Temporary() {
  for (char* slot : State().temporary)
    if (slot[0]) {
      dos::Delete(slot);
      slot[0] = 0;
    }
}

}  // namespace cmd
