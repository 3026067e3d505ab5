// The table of internal commands and the small ones: ECHO, CLS, SET, PATH,
// PROMPT, VER, VOL, DATE, TIME, PAUSE and the directory commands CD, MD, RD.
#include <cctype>
#include <cstring>

#include "command/command.h"
#include "machine/console.h"
#include "machine/dos.h"

namespace cmd {

namespace {

// Picks the handler for an internal command and carries it out. The look-up splits the leading
// letters off the line, finds them in a table of names and functions, and gives back the function
// together with the untouched remainder. That remainder still begins with its separator, so
// handlers trim it or skip one character themselves. ECHO keeps its setting in the shared shell
// state, while SET, PATH and PROMPT work on the environment block; the rest mostly ask DOS and
// print the answer.
void Echo(std::string_view args) {
  const std::string trimmed = Trim(args);
  // "ECHO.ON" prints ON instead of switching, and "ECHO." prints an empty line; this test must
  // therefore come before the one for ON and OFF.
  if (!args.empty() && (args[0] == '.' || args[0] == ':')) {
    Say_Line(args.substr(1));
    return;
  }
  const std::string word = Upper(trimmed);
  if (word.empty()) {
    Say_Line(State().echo ? "ECHO is on" : "ECHO is off");
  } else if (word == "ON") {
    State().echo = true;
  } else if (word == "OFF") {
    State().echo = false;
  } else {
    Say_Line(args.substr(1));   // everything after the one separator
  }
}

void Cls(std::string_view) { con::Clr_Scr(); }

void Set(std::string_view args) {
  const std::string a = Trim(args);
  if (a.empty()) {
    for (const std::string& v : Variables()) Say_Line(v);
    return;
  }
  const std::size_t eq = a.find('=');
  // A name is required before the equals sign: both "SET X" and "SET =X" end here.
  if (eq == std::string::npos || eq == 0) {
    Say_Line("Syntax error");
    return;
  }
  // The name is trimmed but blanks after the equals sign stay: "SET A = b" gives A the value " b".
  // An empty value removes the variable.
  if (!Set_Var(Trim(std::string_view(a).substr(0, eq)), std::string_view(a).substr(eq + 1)))
    Say_Line("Out of environment space");
}

void Path(std::string_view args) {
  std::string a = Trim(args);
  // "PATH=C:\DOS" arrives as "=C:\DOS", because the equals sign is a separator that stays with the
  // rest.
  if (!a.empty() && a[0] == '=') a = Trim(std::string_view(a).substr(1));
  if (a.empty()) {
    const std::string path = Get_Var("PATH");
    Say_Line(path.empty() ? "No Path" : "PATH=" + path);
    return;
  }
  // A lone semicolon becomes an empty value, which deletes PATH.
  if (!Set_Var("PATH", a == ";" ? "" : Upper(a))) Say_Line("Out of environment space");
}

void Prompt(std::string_view args) {
  std::string a = Trim(args);
  // Blanks after the equals sign are kept, as they belong to the prompt text.
  if (!a.empty() && a[0] == '=') a.erase(0, 1);
  if (!Set_Var("PROMPT", a)) Say_Line("Out of environment space");
}

void Ver(std::string_view) {
  const dos::Version_Info v = dos::Version();
  // The minor number is padded to two digits: 5 and 0 print as 5.00, 3 and 30 as 3.30.
  Say("\r\nMS-DOS Version " + std::to_string(v.major) + "." + (v.minor < 10 ? "0" : "") + std::to_string(v.minor) +
      "\r\n\r\n");
}

void Vol(std::string_view args) {
  const std::string a = Trim(args);
  // DOS counts drives from 0, so 0 is A and 2 is C.
  char drive = char('A' + dos::Current_Drive());
  if (!a.empty()) {
    if (a.size() != 2 || a[1] != ':') {
      Say_Line("Invalid parameter");
      return;
    }
    drive = char(std::toupper(static_cast<unsigned char>(a[0])));
  }
  if (!Valid_Drive_Letter(drive)) {
    Say_Line("Invalid drive specification");
    return;
  }
  Say(std::string("\r\n Volume in drive ") + drive + " has no label\r\n");
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The last two decimal digits of a number that is not negative: 7 gives "07", 123 gives "23".
std::string Two(int n) { return std::string{char('0' + n / 10 % 10), char('0' + n % 10)}; }

void Date(std::string_view) {
  const dos::Date d = dos::Get_Date();
  // The remainder keeps the index inside the seven names, with 0 as Sunday.
  Say_Line(std::string("Current date is ") + kDays[d.weekday % 7] + " " + Two(d.month) + "-" + Two(d.day) + "-" +
           std::to_string(d.year));
}

void Time(std::string_view) {
  const dos::Time t = dos::Get_Time();
  // Hours 0 and 12 both show as 12, and 13 shows as 1; the letter at the end tells them apart, so
  // 00:05 is 12:05 with "a".
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  Say_Line("Current time is " + Decimal(std::uint64_t(h12), 2) + ":" + Two(t.minute) + ":" + Two(t.second) + "." +
           Two(t.hundredths) + (t.hour < 12 ? "a" : "p"));
}

// Gives Pause the argument that the table's function type calls for.
void Pause_Command(std::string_view) { Pause(); }

struct Entry {
  const char* name;
  Internal run;
};
// Names are in capitals because the look-up compares in capitals; a second spelling is simply
// another row with the same function.
const Entry kCommands[] = {
    {"CD", Cd},       {"CHDIR", Cd},  {"MD", Md},       {"MKDIR", Md},          {"RD", Rd},      {"RMDIR", Rd},
    {"DIR", Dir},     {"COPY", Copy}, {"DEL", Del},     {"ERASE", Del},         {"REN", Ren},    {"RENAME", Ren},
    {"TYPE", Type},   {"ECHO", Echo}, {"CLS", Cls},     {"SET", Set},           {"PATH", Path},  {"PROMPT", Prompt},
    {"VER", Ver},     {"VOL", Vol},   {"DATE", Date},   {"TIME", Time},         {"PAUSE", Pause_Command},
};

}  // namespace

// Returns null when the word is not in the table, and sets rest only on a match.
Internal Find_Internal(std::string_view command, std::string& rest) {
  std::size_t n = 0;
  while (n < command.size() && std::isalpha(static_cast<unsigned char>(command[n]))) ++n;
  // These characters may follow a command without a blank: "CD\DOS" gives CD and "\DOS", "CD.."
  // gives CD and "..". A digit may not, so "DIR2" is not DIR.
  if (n < command.size() && !Is_Separator(command[n]) && !std::strchr("/\\.+:\"", command[n])) return nullptr;
  const std::string name = Upper(std::string(command.substr(0, n)));
  for (const Entry& e : kCommands)
    if (name == e.name) {
      rest = std::string(command.substr(n));
      return e.run;
    }
  return nullptr;
}

void Invalid_Switch(std::string_view sw) { Say_Line("Invalid switch - " + std::string(sw)); }

void Cd(std::string_view args) {
  const std::string a = Trim(args);
  // With nothing or only a drive, the directory is shown and not changed.
  if (a.empty() || (a.size() == 2 && a[1] == ':')) {
    std::string dir;
    const char drive = a.empty() ? char('A' + dos::Current_Drive()) : char(std::toupper(static_cast<unsigned char>(a[0])));
    // The letter test comes first because the subtraction makes sense for letters alone: A becomes
    // 1 and C becomes 3, as 0 means the current drive to DOS.
    if (!std::isalpha(static_cast<unsigned char>(drive)) ||
        dos::Get_Current_Directory(std::uint8_t(drive - 'A' + 1), dir) != 0) {
      Say_Line("Invalid drive specification");
      return;
    }
    Say_Line(std::string{drive, ':', '\\'} + dir);
    return;
  }
  // A bad drive is caught here so that it gets its own message and not "Invalid directory".
  if (a.size() >= 2 && a[1] == ':' && !Valid_Drive_Letter(a[0])) {
    Say_Line("Invalid drive specification");
    return;
  }
  if (dos::Change_Directory(a) != 0) Say_Line("Invalid directory");
}

void Md(std::string_view args) {
  const std::string a = Trim(args);
  if (a.empty()) {
    Say_Line("Required parameter missing");
    return;
  }
  if (dos::Make_Directory(a) != 0) Say_Line("Unable to create directory");
}

void Rd(std::string_view args) {
  const std::string a = Trim(args);
  if (a.empty()) {
    Say_Line("Required parameter missing");
    return;
  }
  std::string full, here;
  // Comparing full paths catches the current directory however it is spelled, "." included. If
  // either path cannot be resolved, the decision is left to DOS.
  if (Full_Path(a, full) && Full_Path(".", here) && full == here) {
    Say_Line("Attempt to remove current directory - " + a);
    return;
  }
  if (dos::Remove_Directory(a) != 0) Say_Line("Invalid path, not directory,\r\nor directory not empty");
}

}  // namespace cmd
