// The DOS prompt: PROMPT's text with its $ codes, and the interactive
// session that shows it, reads a line and runs it until EXIT.
#include <cctype>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

void Show_Prompt() {
  std::string p = Get_Var("PROMPT");
  if (p.empty()) p = "$P$G";
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '$' || i + 1 >= p.size()) {
      out += p[i];
      continue;
    }
    const char c = char(std::toupper(static_cast<unsigned char>(p[++i])));
    switch (c) {
      case 'P': {
        // The directory's names as names are shown; the codes' own bytes
        // ($E, $H) stay what they are.
        Say(out);
        out.clear();
        std::string dir;
        if (dos::Get_Current_Directory(0, dir) == dos::kOk) Say_Name(Current_Directory());
        else Say(std::string{char('A' + dos::Current_Drive()), ':'});
        break;
      }
      case 'N': out += char('A' + dos::Current_Drive()); break;
      case 'G': out += '>'; break;
      case 'L': out += '<'; break;
      case 'B': out += '|'; break;
      case 'Q': out += '='; break;
      case '$': out += '$'; break;
      case '_': out += "\r\n"; break;
      case 'E': out += '\x1B'; break;
      case 'H': out += '\b'; break;
      case 'T': {
        const dos::Time t = dos::Get_Time();
        out += Decimal(t.hour, 2) + ":" + Two(t.minute) + ":" + Two(t.second) + "." + Two(t.hundredths);
        break;
      }
      case 'D': {
        const dos::Date d = dos::Get_Date();
        out += std::string(kDays[d.weekday % 7]) + " " + Two(d.month) + "-" + Two(d.day) + "-" + std::to_string(d.year);
        break;
      }
      case 'V': {
        const dos::Version_Info v = dos::Version();
        out += "MS-DOS Version " + std::to_string(v.major) + "." + Two(v.minor);
        break;
      }
      default: break;   // an unknown code shows nothing
    }
  }
  Say(out);
}

void Interactive() {
  bool blank_before = false;
  while (!State().exit_asked) {
    if (State().echo) {
      if (blank_before) Say("\r\n");
      Show_Prompt();
    }
    std::string line;
    if (!Edit_Line(line)) {
      Say("\r\n");
      break;
    }
    blank_before = !Trim(line).empty();
    const Outcome o = Run_Line(line);
    if (o.flow == Flow::Chain) {
      Run_Batch(o.target, o.args);
      State().echo = true;   // a batch file's ECHO OFF ends with it
    }
  }
}

}  // namespace cmd
