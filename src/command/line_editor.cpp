// Line input at the DOS prompt: typing, Backspace, Esc to drop the line, F3
// for the rest of the last line, Up and Down through the earlier lines,
// Ctrl-C to drop the line and begin a new one.
#include "command/command.h"

namespace cmd {

namespace {

constexpr int kF3 = 0x13D, kUp = 0x148, kDown = 0x150;
constexpr std::size_t kLineMax = 127, kHistoryMax = 50;
std::vector<std::string> history;

void Erase(std::string& line) {
  std::string wipe;
  for (std::size_t i = 0; i < line.size(); ++i) wipe += "\b \b";
  Say(wipe);
  line.clear();
}

void Show(std::string& line, const std::string& text) {
  Erase(line);
  line = text.substr(0, kLineMax);
  Say(line);
}

}  // namespace

bool Edit_Line(std::string& line) {
  line.clear();
  std::size_t recalled = history.size();
  for (;;) {
    const int key = Read_Key();
    if (key < 0) return false;
    if (key == '\r' || key == '\n') {
      Say("\r\n");
      if (!line.empty() && (history.empty() || history.back() != line)) {
        history.push_back(line);
        if (history.size() > kHistoryMax) history.erase(history.begin());
      }
      return true;
    }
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
      if (!history.empty() && history.back().size() > line.size()) {
        const std::string rest = history.back().substr(line.size());
        line += rest;
        Say(rest);
      }
    } else if (key == kUp) {
      if (recalled > 0) Show(line, history[--recalled]);
    } else if (key == kDown) {
      if (recalled + 1 < history.size()) Show(line, history[++recalled]);
      else {
        recalled = history.size();
        Erase(line);
      }
    } else if (key >= 32 && key < 256 && line.size() < kLineMax) {
      line += char(key);
      Say(std::string(1, char(key)));
    }
  }
}

}  // namespace cmd
