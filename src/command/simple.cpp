// The small internal commands: ECHO, CLS, SET, PATH, PROMPT, VER, VOL, DATE,
// TIME, PAUSE, REM and EXIT.
#include <cctype>

#include "command/command.h"
#include "machine/console.h"
#include "machine/dos.h"

namespace cmd {

namespace {
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
}  // namespace

Outcome Echo(std::string_view args) {
  const std::string trimmed = Trim(args);
  // This looks at the untrimmed text, so the dot must directly follow the command: "ECHO." prints
  // an empty line, while "ECHO ." prints a dot.
  if (!args.empty() && (args[0] == '.' || args[0] == ':')) return Say_Only(args.substr(1));
  const std::string word = Upper(trimmed);
  // Returning here also guarantees that `args` has at least one character for the substr(1) below.
  if (word.empty()) return Say_Only(State().echo ? "ECHO is on" : "ECHO is off");
  if (word == "ON") State().echo = true;
  else if (word == "OFF") State().echo = false;
  else Say_Line(args.substr(1));   // everything after the one separator
  return {};
}

Outcome Cls(std::string_view) {
  con::Clr_Scr();
  return {};
}

Outcome Set(std::string_view args) {
  const std::string a = Trim(args);
  if (a.empty()) {
    for (const std::string& v : Variables()) Say_Line_With("", v);
    return {};
  }
  // The name is everything before "=", blanks included: SET A = 1 names "A ".
  const std::size_t eq = a.find('=');
  // Only the first "=" divides, so "X=a=b" gives X the value "a=b". Text without one, or with no
  // name before it, is refused.
  if (eq == std::string::npos || eq == 0) return Say_Only("Syntax error");
  if (!Set_Var(std::string_view(a).substr(0, eq), std::string_view(a).substr(eq + 1)))
    Say_Line("Out of environment space");
  return {};
}

Outcome Path(std::string_view args) {
  std::string a = Trim(args);
  if (!a.empty() && a[0] == '=') a = Trim(std::string_view(a).substr(1));
  if (a.empty()) {
    const std::string path = Get_Var("PATH");
    if (path.empty()) return Say_Only("No Path");
    Say_Line_With("PATH=", path);
    return {};
  }
  // A lone ";" is the way to empty the path, since PATH without arguments shows it instead.
  if (!Set_Var("PATH", a == ";" ? "" : Upper(a))) Say_Line("Out of environment space");
  return {};
}

// Without arguments this stores an empty text, which Show_Prompt replaces with $P$G.
Outcome Prompt(std::string_view args) {
  std::string a = Trim(args);
  if (!a.empty() && a[0] == '=') a.erase(0, 1);
  if (!Set_Var("PROMPT", a)) Say_Line("Out of environment space");
  return {};
}

Outcome Ver(std::string_view) {
  const dos::Version_Info v = dos::Version();
  Say("\r\nMS-DOS Version " + std::to_string(v.major) + "." + Two(v.minor) + "\r\n");
  return {};
}

Outcome Vol(std::string_view args) {
  const std::string a = Trim(args);
  char drive = char('A' + dos::Current_Drive());
  if (!a.empty()) {
    if (a.size() != 2 || a[1] != ':') return Say_Only("Invalid parameter");
    drive = char(std::toupper(static_cast<unsigned char>(a[0])));
  }
  if (!Valid_Drive_Letter(drive)) return Say_Only("Invalid drive specification");
  Say(std::string("\r\n Volume in drive ") + drive + " has no label\r\n");
  return {};
}

Outcome Date(std::string_view) {
  const dos::Date d = dos::Get_Date();
  // The remainder keeps the index within the seven names of kDays.
  return Say_Only(std::string("Current date is ") + kDays[d.weekday % 7] + " " + Two(d.month) + "-" + Two(d.day) +
                  "-" + std::to_string(d.year));
}

Outcome Time(std::string_view) {
  const dos::Time t = dos::Get_Time();
  // Hours 0 and 12 both show as 12, told apart by the letter at the end: 0:05 is 12:05 with "a",
  // 13:05 is 1:05 with "p".
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return Say_Only("Current time is " + Decimal(std::uint64_t(h12), 2) + ":" + Two(t.minute) + ":" + Two(t.second) +
                  "." + Two(t.hundredths) + (t.hour < 12 ? "a" : "p"));
}

Outcome Pause_Command(std::string_view) {
  Pause();
  return {};
}

Outcome Rem(std::string_view) { return {}; }

Outcome Exit(std::string_view) {
  // Interactive ends its loop on this flag; of the flow values it looks only at Chain, so
  // Flow::Stop alone would not end the session.
  State().exit_asked = true;
  Outcome out;
  out.flow = Flow::Stop;
  return out;
}

}  // namespace cmd
