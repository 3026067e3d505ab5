// TYPE, DEL (ERASE) and REN (RENAME): files by name and by mask.
#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

namespace {
}  // namespace

// Shows the file named by the first word, in pieces of up to 4096 bytes, so its size doesn't
// matter. Wildcards are refused before the open, since one name is opened as it stands.
Outcome Type(std::string_view args) {
  std::vector<std::string> words = Words(args);
  const std::vector<std::string> switches = Take_Switches(words);
  if (!switches.empty()) return Invalid_Switch(switches[0]);
  if (words.empty()) return Say_Only("Required parameter missing");
  if (Has_Wildcards(words[0])) return Say_Only("Invalid filename or file not found");
  std::uint16_t h = 0;
  const int e = dos::Open(words[0], kReadAccess, h);
  if (e == dos::kAccessDenied) return Say_Only("Access denied");
  if (e != dos::kOk) {
    Say_Line_With("File not found - ", Upper(words[0]));
    return {};
  }
  char buf[4096];
  for (;;) {
    std::uint16_t done = 0;
    // A read error ends the output just as the end of the file does, with no message; both still
    // reach the Close below.
    if (dos::Read(h, buf, sizeof buf, done) != dos::kOk || done == 0) break;
    const std::string_view chunk(buf, done);
    const std::size_t eof = chunk.find('\x1A');   // a text file ends at Ctrl-Z
    // With no Ctrl-Z, eof is npos and substr gives the whole chunk; with one at index 5, the five
    // characters before it are shown and reading stops.
    Say(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  dos::Close(h);
  return {};
}

namespace {

// An answer Y or N to a question; false for N, for anything else after ten
// tries, and at the end of input.
bool Yes(std::string_view question) {
  for (int tries = 0; tries < 10; ++tries) {
    Say(question);
    std::string answer;
    const bool got = Read_Line(answer);
    // Redirected input, or its end, leaves no typed Enter on the screen, so the line break after
    // the question is written here, before the return for end of input.
    if (Input_Redirected() || !got) Say("\r\n");
    answer = Upper(Trim(answer));
    if (!got) return false;
    if (answer == "Y") return true;
    if (answer == "N") return false;
  }
  return false;
}

bool Whole_Directory(const std::string& mask) {
  const std::string name = Name_Part(mask);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  auto all = [](const std::string& f) { return !f.empty() && (f[0] == '*' || f.find_first_not_of('?') == std::string::npos); };
  return all(name.substr(0, dot)) && all(name.substr(dot + 1));
}

}  // namespace

Outcome Del(std::string_view args) {
  std::vector<std::string> words = Words(args);
  bool ask_each = false;
  for (const std::string& sw : Take_Switches(words)) {
    if (sw == "/P") ask_each = true;
    else return Invalid_Switch(sw);
  }
  if (words.empty()) return Say_Only("Required parameter missing");
  std::string mask = words[0];
  // A directory's name stands for all its files, so it gets the mask that also brings up the
  // question below.
  if (Is_Directory(mask)) mask = In(mask, "*.*");
  else if (mask.back() == '\\') mask += "*.*";
  if (!ask_each && Whole_Directory(mask) && !Yes("All files in directory will be deleted!\r\nAre you sure (Y/N)?"))
    return {};
  const std::string dir = Directory_Part(mask);
  // The names are gathered before the first deletion, so the loop works from a fixed list.
  const std::vector<std::string> names = Find_Names(mask);
  if (names.empty()) return Say_Only("File not found");
  for (const std::string& n : names) {
    if (ask_each) {
      Say_Name(dir + n);
      std::string answer;
      Say(",    Delete (Y/N)?");
      // At end of input the answer isn't Y, so the file is kept.
      if (!Read_Line(answer)) Say("\r\n");
      if (Upper(Trim(answer)) != "Y") continue;
    }
    const int e = dos::Delete(dir + n);
    if (e == dos::kAccessDenied) Say_Line("Access denied");
    else if (e != dos::kOk) Say_Line("File not found");
  }
  return {};
}

Outcome Ren(std::string_view args) {
  std::vector<std::string> words = Words(args);
  const std::vector<std::string> switches = Take_Switches(words);
  if (!switches.empty()) return Invalid_Switch(switches[0]);
  if (words.size() < 2) return Say_Only("Required parameter missing");
  if (words.size() > 2) {
    Say_Line_With("Too many parameters - ", words[2]);
    return {};
  }
  // The new name is put after the old one's directory, so it may not hold a drive or path of its
  // own.
  if (words[1].find_first_of("\\/:") != std::string::npos) return Say_Only("Invalid parameter");
  const std::string dir = Directory_Part(words[0]);
  // A name without wildcards is the one file it names (of two whose names
  // differ in case, the one typed), not whatever a search lists for it.
  std::vector<std::string> names;
  if (Has_Wildcards(words[0])) names = Find_Names(words[0]);
  else if (Is_File(words[0])) names.push_back(Name_Part(words[0]));
  bool failed = names.empty();
  for (const std::string& n : names) {
    const std::string to = Apply_Pattern(n, words[1]);
    // A failure doesn't stop the loop or undo earlier renames; one message at the end covers them
    // all.
    if (to.empty() || dos::Rename(dir + n, dir + to) != dos::kOk) failed = true;
  }
  if (failed) Say_Line("Duplicate file name or file not found");
  return {};
}

}  // namespace cmd
