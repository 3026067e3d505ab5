// Redirection and pipes. The standard handles are pointed at the files named
// after <, > and >> for the time the command runs (internal commands write to
// handle 1, programs inherit handles 0 and 1); a pipe runs its stages one
// after the other through temporary files, as DOS does, each made with a
// name of its own and removed when the line ends.
//
// As DOS's COMMAND does, a redirection moves entries of the job file table
// rather than duplicating handles: the file's entry goes into slot 0 or 1,
// the slot it was opened in is free again, and what slot 0 or 1 held is kept
// aside, in no slot. So a program started redirected finds handles 0-4 as
// the standard ones and its first free handle is 5, as it is unredirected.
#include <cstring>

#include "command/command.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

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

namespace {

constexpr std::uint8_t kSlotClosed = 0xFF;

// Slot `h` of COMMAND's own job file table (PSP:34h points at it; PSP:32h
// gives its size), or null past its end.
std::uint8_t* Jft_Slot(std::uint16_t h) {
  Regs r;
  r.ax = 0x6200;  // the current PSP
  ivt::Interrupt(0x21, r);
  const std::uint32_t psp = mem::Linear(r.bx, 0);
  if (h >= mem::Peek_Word(psp + 0x32)) return nullptr;
  const mem::Far_Ptr table{mem::Peek_Word(psp + 0x34), mem::Peek_Word(psp + 0x36)};
  return mem::Ptr(table.Linear() + h);
}

}  // namespace

bool Point_Standard(std::uint16_t target, std::uint16_t handle, Saved_Handles& saved) {
  int& keep = target == kStandardInput ? saved.input : saved.output;
  std::uint8_t* const to = Jft_Slot(target);
  std::uint8_t* const from = Jft_Slot(handle);
  if (!to || !from || handle == target || *from == kSlotClosed) {
    dos::Close(handle);
    return false;
  }
  // The first redirection of the handle keeps what it held (with its
  // reference); a second one in the same command drops the first.
  if (keep < 0) keep = *to;
  else dos::Close(target);
  *to = *from;
  *from = kSlotClosed;
  return true;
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
  // The redirected file is closed; the slot gets back what it held.
  auto put_back = [](std::uint16_t target, int& keep) {
    if (keep < 0) return;
    dos::Close(target);
    if (std::uint8_t* slot = Jft_Slot(target)) *slot = std::uint8_t(keep);
    keep = -1;
  };
  put_back(kStandardOutput, saved.output);
  put_back(kStandardInput, saved.input);
}

bool Note_Temporary(std::string_view name) {
  if (name.size() >= kNameMax) return false;
  for (char* slot : State().temporary)
    if (!slot[0]) {
      std::memcpy(slot, name.data(), name.size());
      slot[name.size()] = 0;
      return true;
    }
  return false;
}

void Forget_Temporary(std::string_view name) {
  for (char* slot : State().temporary)
    if (name == slot) slot[0] = 0;
}

bool Make_Temporary(std::string& name, std::uint16_t& handle) {
  std::string dir = Get_Var("TEMP");
  if (dir.empty() || !Is_Directory(dir)) dir = std::string{char('A' + dos::Current_Drive()), ':', '\\'};
  if (dos::Create_Temporary(dir, 0, name, handle) != dos::kOk) return false;
  if (!Note_Temporary(name)) {
    dos::Close(handle);
    dos::Delete(name);
    return false;
  }
  return true;
}

void Remove_Temporary(const std::string& name) {
  dos::Delete(name);
  Forget_Temporary(name);
}

void Remove_All_Temporary() {
  for (char* slot : State().temporary)
    if (slot[0]) {
      dos::Delete(slot);
      slot[0] = 0;
    }
}

}  // namespace cmd
