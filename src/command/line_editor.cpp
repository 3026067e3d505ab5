// Line input at the DOS prompt: typing, Backspace, Esc to drop the line, F3
// for the rest of the last line, Up and Down through the earlier lines,
// Ctrl-C to drop the line and begin a new one. From a redirected standard
// input the line is read as it stands and shown, as DOS echoes it.
#include <cstring>

#include "command/command.h"

namespace cmd {

namespace {

constexpr int kF3 = 0x13D, kUp = 0x148, kDown = 0x150;

std::string History(std::size_t i) { return State().history[i]; }

void Remember(const std::string& line) {
  Shell_State& s = State();
  if (line.empty() || (s.history_count > 0 && History(s.history_count - 1) == line)) return;
  if (s.history_count == kHistoryMax) {
    std::memmove(s.history[0], s.history[1], sizeof s.history[0] * (kHistoryMax - 1));
    --s.history_count;
  }
  std::strncpy(s.history[s.history_count], line.c_str(), kLineMax);
  s.history[s.history_count][kLineMax] = 0;
  ++s.history_count;
}

void Erase(std::string& line) {
  std::string wipe;
  for (std::size_t i = 0; i < line.size(); ++i) wipe += "\b \b";
  Say(wipe);
  line.clear();
}

void Show(std::string& line, const std::string& text) {
  Erase(line);
  line = text.substr(0, kLineMax);
  Say_Name(line);
}

}  // namespace

bool Edit_Line(std::string& line) {
  line.clear();
  if (Input_Redirected()) {
    if (!Read_Line(line)) return false;
    Say_Name(line);
    Say("\r\n");
    return true;
  }
  std::size_t recalled = State().history_count;
  for (;;) {
    const int key = Read_Key();
    if (key < 0) return false;
    if (key == '\r' || key == '\n') {
      Say("\r\n");
      Remember(line);
      return true;
    }
    const std::size_t count = State().history_count;
    if (key == 8 || key == 127) {
      if (!line.empty()) {
        line.pop_back();
        Say("\b \b");
      }
    } else if (key == 27) {
      Say("\\\r\n");   // the line is dropped; typing goes on below it
      line.clear();
    } else if (key == 3) {
      Say("^C\r\n");
      line.clear();
      return true;
    } else if (key == 26) {   // Ctrl-Z: the end of what COPY CON takes
      line += '\x1A';
      Say("^Z");
    } else if (key == kF3) {
      if (count > 0 && History(count - 1).size() > line.size()) {
        const std::string rest = History(count - 1).substr(line.size());
        line += rest;
        Say_Name(rest);
      }
    } else if (key == kUp) {
      if (recalled > 0) Show(line, History(--recalled));
    } else if (key == kDown) {
      if (recalled + 1 < count) Show(line, History(++recalled));
      else {
        recalled = count;
        Erase(line);
      }
    } else if (key >= 32 && key < 256 && line.size() < kLineMax) {
      line += char(key);
      Say_Name(std::string(1, char(key)));
    }
  }
}

}  // namespace cmd
