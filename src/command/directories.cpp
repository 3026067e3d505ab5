// CD, MD and RD. Their one argument is the first word after the command,
// DOS's separators (blank , ; =) taken as blanks: "MD=X" makes X.
#include <cctype>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

namespace {

// The one path a directory command takes; false (said) when there are more.
bool One_Path(std::string_view args, std::string& path) {
  const std::vector<std::string> words = Words(args);
  path = words.empty() ? std::string() : words[0];
  if (words.size() > 1) {
    Say_Line_With("Too many parameters - ", words[1]);
    return false;
  }
  return true;
}

}  // namespace

Outcome Cd(std::string_view args) {
  std::string a;
  if (!One_Path(args, a)) return {};
  if (a.empty() || (a.size() == 2 && a[1] == ':')) {
    std::string dir;
    const char drive = a.empty() ? char('A' + dos::Current_Drive()) : char(std::toupper(static_cast<unsigned char>(a[0])));
    if (!std::isalpha(static_cast<unsigned char>(drive)) ||
        dos::Get_Current_Directory(std::uint8_t(drive - 'A' + 1), dir) != dos::kOk)
      return Say_Only("Invalid drive specification");
    Say_Line_With(std::string{drive, ':', '\\'}, dir);
    return {};
  }
  if (a.size() >= 2 && a[1] == ':' && !Valid_Drive_Letter(a[0])) return Say_Only("Invalid drive specification");
  if (dos::Change_Directory(a) != dos::kOk) Say_Line("Invalid directory");
  return {};
}

Outcome Md(std::string_view args) {
  std::string a;
  if (!One_Path(args, a)) return {};
  if (a.empty()) return Say_Only("Required parameter missing");
  if (dos::Make_Directory(a) != dos::kOk) Say_Line("Unable to create directory");
  return {};
}

Outcome Rd(std::string_view args) {
  std::string a;
  if (!One_Path(args, a)) return {};
  if (a.empty()) return Say_Only("Required parameter missing");
  std::string full, here;
  if (Full_Path(a, full) && Full_Path(".", here) && full == here) {
    Say_Line_With("Attempt to remove current directory - ", a);
    return {};
  }
  if (dos::Remove_Directory(a) != dos::kOk) Say_Line("Invalid path, not directory,\r\nor directory not empty");
  return {};
}

}  // namespace cmd
