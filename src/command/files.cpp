// TYPE, DEL (ERASE) and REN (RENAME): files by name and by mask.
#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

void Type(std::string_view args) {
  std::vector<std::string> words = Words(args);
  const std::vector<std::string> switches = Take_Switches(words);
  if (!switches.empty()) {
    Invalid_Switch(switches[0]);
    return;
  }
  if (words.empty()) {
    Say_Line("Required parameter missing");
    return;
  }
  if (Has_Wildcards(words[0])) {
    Say_Line("Invalid filename or file not found");
    return;
  }
  std::uint16_t h = 0;
  const int e = dos::Open(words[0], 0x00, h);
  if (e != 0) {
    Say_Line(e == 5 ? "Access denied" : "File not found - " + Upper(words[0]));
    return;
  }
  char buf[4096];
  for (;;) {
    std::uint16_t done = 0;
    if (dos::Read(h, buf, sizeof buf, done) != 0 || done == 0) break;
    const std::string_view chunk(buf, done);
    const std::size_t eof = chunk.find('\x1A');   // a text file ends at Ctrl-Z
    Say(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  dos::Close(h);
}

namespace {

// DEL's question before a whole directory goes: true for yes.
bool Sure() {
  for (int tries = 0; tries < 10; ++tries) {
    Say("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
    std::string answer;
    const bool got = Read_Line(answer);
    if (!State().interactive || !got) Say("\r\n");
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

void Del(std::string_view args) {
  std::vector<std::string> words = Words(args);
  const std::vector<std::string> switches = Take_Switches(words);
  bool ask_each = false;
  for (const std::string& sw : switches) {
    if (sw == "/P") ask_each = true;
    else return Invalid_Switch(sw);
  }
  if (words.empty()) {
    Say_Line("Required parameter missing");
    return;
  }
  std::string mask = words[0];
  if (Is_Directory(mask)) mask += (mask.back() == '\\' || mask.back() == ':') ? "*.*" : "\\*.*";
  else if (mask.back() == '\\') mask += "*.*";
  if (!ask_each && Whole_Directory(mask) && !Sure()) return;
  const std::string dir = Directory_Part(mask);
  const std::vector<std::string> names = Find_Names(mask);
  if (names.empty()) {
    Say_Line("File not found");
    return;
  }
  for (const std::string& n : names) {
    if (ask_each) {
      Say(dir + n + ",    Delete (Y/N)?");
      std::string answer;
      if (!Read_Line(answer)) Say("\r\n");
      if (Upper(Trim(answer)) != "Y") continue;
    }
    const int e = dos::Delete(dir + n);
    if (e == 5) Say_Line("Access denied - " + dir + n);
    else if (e != 0) Say_Line("File not found");
  }
}

void Ren(std::string_view args) {
  std::vector<std::string> words = Words(args);
  const std::vector<std::string> switches = Take_Switches(words);
  if (!switches.empty()) return Invalid_Switch(switches[0]);
  if (words.size() < 2) {
    Say_Line("Required parameter missing");
    return;
  }
  if (words.size() > 2) {
    Say_Line("Too many parameters - " + words[2]);
    return;
  }
  if (words[1].find_first_of("\\/:") != std::string::npos) {
    Say_Line("Invalid parameter");
    return;
  }
  const std::string dir = Directory_Part(words[0]);
  const std::vector<std::string> names = Find_Names(words[0]);
  bool failed = names.empty();
  for (const std::string& n : names) {
    const std::string to = Apply_Pattern(n, words[1]);
    if (to.empty() || dos::Rename(dir + n, dir + to) != 0) failed = true;
  }
  if (failed) Say_Line("Duplicate file name or file not found");
}

}  // namespace cmd
