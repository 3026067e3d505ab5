// The machine's configuration from environment variables. Every value is
// checked here, so a mistake is reported in one line before anything starts.
#include "machine/settings.h"

#include <cctype>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "host/environment.h"

namespace machine {

namespace {

// The cast matters: tolower is undefined for a negative char, which a byte above 7Fh can be.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Refuses the empty string, signs and blanks, which strtoull would let through. The limit of 18
// digits keeps the value below 10^18, so the conversion in Number cannot overflow 64 bits.
bool All_Digits(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Keeps empty pieces, so the result has at least one element and parts[0] is valid even for an
// empty string. "a,,b" gives three pieces, and a trailing separator gives an empty last one, which
// the parsers below then refuse.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) { out.push_back(cur); cur.clear(); } else cur += c;
  }
  out.push_back(cur);
  return out;
}

// A value as an error message shows it: control bytes and bytes outside
// ASCII escaped (\xNN), so none reaches the terminal raw, and a long value
// cut, so the message stays one line.
std::string Shown(const std::string& value) {
  // Tested before each character is added, so the text can pass the limit by one escape: 59
  // characters plus "\x1B" make 63 before the dots follow.
  constexpr std::size_t kMaxShown = 60;
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (out.size() >= kMaxShown) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(value[i]);
    // The backslash is escaped too, as \x5C, so that a value holding the four characters \x1B
    // cannot be mistaken for an escaped control byte.
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
      out += hex;
    } else {
      out += char(c);
    }
  }
  return "'" + out + "'";
}

// v is written even when it exceeds max, so a caller may use it only after a true result.
bool Number(const std::string& s, std::uint64_t max, std::uint64_t& v) {
  if (!All_Digits(s)) return false;
  v = std::strtoull(s.c_str(), nullptr, 10);
  return v <= max;
}

// Reads LETTER=/folder[:option[=argument]]... items separated by commas, for example
// "C=/dos,A=/disk:floppy1440:ro". Since comma and colon separate, a folder name can contain
// neither. On failure `why` holds the reason and c.drives may be half filled.
bool Parse_Drives(const std::string& value, Settings& c, std::string& why) {
  for (auto& d : c.drives) d = Drive_Settings{};
  if (value.empty()) { why = "no drive given"; return false; }
  for (const std::string& item : Split(value, ',')) {
    if (item.size() < 3 || item[1] != '=' || !std::isalpha(static_cast<unsigned char>(item[0]))) {
      why = "expected LETTER=/folder, got " + Shown(item);
      return false;
    }
    // Either case of the letter gives the same index: 'c' and 'C' are 2, so "C=/a,c=/b" is caught
    // as a duplicate just below.
    int n = std::toupper(static_cast<unsigned char>(item[0])) - 'A';
    char letter = char('A' + n);
    Drive_Settings& d = c.drives[n];
    if (d.mapped) { why = std::string("drive ") + letter + " given twice"; return false; }
    std::vector<std::string> parts = Split(item.substr(2), ':');
    std::string root = parts[0];
    if (root.empty() || root[0] != '/') { why = std::string("drive ") + letter + ": the folder must be an absolute path"; return false; }
    while (!root.empty() && root.back() == '/') root.pop_back();
    // The trailing slashes are gone by now: "/dos/" is stored as "/dos", and "/" alone as the
    // empty string, which stands for the host's root. Read_Settings turns it back into "/" for its
    // folder check.
    d.mapped = true;
    d.root = root;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string& o = parts[i];
      // Without '=' find gives npos, and substr then takes the whole option as the key. Only the
      // key is lowered; the argument keeps its case.
      std::string key = Lower(o.substr(0, o.find('=')));
      std::string arg = o.find('=') == std::string::npos ? std::string() : o.substr(o.find('=') + 1);
      // Tells "ro" from "ro=": an option that takes no argument matches only without the '=', and
      // otherwise ends as unknown.
      bool has_arg = o.find('=') != std::string::npos;
      std::uint64_t v = 0;
      // Returns false itself, so that a branch can set the message and leave in one statement.
      auto bad = [&](const char* expect) {
        why = std::string("drive ") + letter + ": option " + Shown(o) + " needs " + expect;
        return false;
      };
      if (key == "floppy360" && !has_arg) d.kind = Drive_Kind::Floppy360;
      else if (key == "floppy720" && !has_arg) d.kind = Drive_Kind::Floppy720;
      else if (key == "floppy1200" && !has_arg) d.kind = Drive_Kind::Floppy1200;
      else if (key == "floppy1440" && !has_arg) d.kind = Drive_Kind::Floppy1440;
      else if (key == "floppy" && !has_arg) d.kind = Drive_Kind::Floppy_Other;
      else if (key == "ro" && !has_arg) d.read_only = true;
      else if (key == "notready" && !has_arg) d.not_ready = true;
      else if (key == "free") {
        if (!Number(arg, UINT64_MAX, v)) return bad("a number of bytes");
        d.free_bytes = v;
      } else if (key == "subst") {
        // Only the form of the letter is checked here. Whether that drive is mapped has to wait
        // until the whole list is read.
        if (arg.size() != 1 || !std::isalpha(static_cast<unsigned char>(arg[0])) ||
            std::toupper(static_cast<unsigned char>(arg[0])) == letter)
          return bad("another drive letter");
        d.subst = char(std::toupper(static_cast<unsigned char>(arg[0])));
      } else if (key == "media") {
        char* end = nullptr;
        unsigned long m = std::strtoul(arg.c_str(), &end, 16);
        // The empty argument needs its own test, because strtoul stops at the terminator there and
        // *end is 0 as after a good number. "-1" wraps to a huge value and fails the 255 limit.
        // "F8" gives 248.
        if (arg.empty() || arg.size() > 2 || *end || m > 255) return bad("two hex digits");
        d.media = std::uint8_t(m);
      } else if (key == "fats") {
        if (!Number(arg, 255, v) || v == 0) return bad("a number 1 to 255");
        d.fats = std::uint8_t(v);
      } else if (key == "spf") {
        if (!Number(arg, 255, v)) return bad("a number 0 to 255");
        d.sectors_per_fat = std::uint8_t(v);
      } else if (key == "clusters") {
        if (!Number(arg, 65535, v)) return bad("a number 0 to 65535");
        d.highest_cluster = std::uint16_t(v);
      } else {
        why = std::string("drive ") + letter + ": unknown option " + Shown(o);
        return false;
      }
    }
  }
  // A second pass, so that the order of the items does not matter: "D=/x:subst=C,C=/y" names C
  // before it is mapped and is still accepted.
  for (int n = 0; n < 26; ++n) {
    char s = c.drives[n].subst;
    if (s && !c.drives[s - 'A'].mapped) {
      why = std::string("drive ") + char('A' + n) + ": subst=" + s + " names a drive that is not mapped";
      return false;
    }
  }
  return true;
}

// Splits at the first dot, so "5.0.1" leaves "0.1" as the minor part and fails the digit test. The
// major version must be 2 to 99 and the minor one or two digits.
bool Parse_Version(const std::string& v, Settings& c) {
  auto dot = v.find('.');
  if (dot == std::string::npos) return false;
  std::string ma = v.substr(0, dot), mi = v.substr(dot + 1);
  std::uint64_t a = 0, b = 0;
  if (!Number(ma, 99, a) || a < 2 || !Number(mi, 99, b) || mi.size() > 2) return false;
  // "3.3" and "3.30" both give 30, while "3.05" gives 5 and "5.0" stays 0.
  if (mi.size() == 1) b *= 10;  // 3.1 is DOS 3.10, as DOS counts its minor version
  c.dos_major = std::uint8_t(a);
  c.dos_minor = std::uint8_t(b);
  return true;
}

// "off" must stand alone: in "off:noframe" the first part is no number and the value is refused.
// Otherwise the size comes first and the flags follow in any order, as in "2048:noframe:remote".
bool Parse_Ems(const std::string& v, Settings& c) {
  std::string l = Lower(v);
  if (l == "off") { c.ems_on = false; return true; }
  std::vector<std::string> parts = Split(l, ':');
  std::uint64_t kib = 0;
  if (!Number(parts[0], 32768, kib)) return false;
  c.ems_on = true;
  c.ems_kib = std::uint32_t(kib);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "noframe") c.ems_noframe = true;
    else if (parts[i] == "remote") c.ems_remote = true;
    else return false;
  }
  return true;
}

bool Parse_Clock(const std::string& v, Settings& c) {
  // YYYY-MM-DDTHH:MM:SS
  if (v.size() != 19 || v[4] != '-' || v[7] != '-' || (v[10] != 'T' && v[10] != 't') || v[13] != ':' || v[16] != ':')
    return false;
  // Number takes digits only, so a sign or blank inside a field fails. The chain of calls below
  // stops at the first bad field, and the six variables are read only once each has been set.
  auto num = [&](int at, int len, int lo, int hi, int& out) {
    std::uint64_t x = 0;
    if (!Number(v.substr(at, len), 9999, x) || int(x) < lo || int(x) > hi) return false;
    out = int(x);
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!num(0, 4, 1980, 2099, y) || !num(5, 2, 1, 12, mo) || !num(8, 2, 1, 31, d) || !num(11, 2, 0, 23, h) ||
      !num(14, 2, 0, 59, mi) || !num(17, 2, 0, 59, s))
    return false;
  // February has 29 here; the test below refuses the 29th in a year that is not a leap year.
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // timegm takes the fields as UTC, so the host's time zone and summer time cannot shift the hour
  // that was given. 1980-01-01T00:00:00 becomes 315532800.
  c.clock_start = std::int64_t(timegm(&t));
  return true;
}

// Giving both a value first is what marks the keys as decided here rather than by the terminal.
// "caps" therefore also means num off, and an empty value means both off.
bool Parse_Locks(const std::string& v, Settings& c) {
  c.caps = false;
  c.num = false;
  if (v.empty()) return true;
  for (const std::string& w : Split(Lower(v), ',')) {
    if (w == "caps") c.caps = true;
    else if (w == "num") c.num = true;
    else return false;
  }
  return true;
}

}  // namespace

// Stops at the first malformed variable, with c partly filled, so c is usable only after a true
// result.
bool Parse_Settings(const std::vector<std::string>& environment, const std::string& cwd, Settings& c,
                  std::string& error) {
  c = Settings{};
  c.host_cwd = cwd;
  for (const auto& e : environment) {
    // These five are taken out of the environment kept in c; the other variables, the DOS settings
    // below included, stay in it. The compared length includes the '=', so DOSDIRS= does not match
    // DOSDIRSOUT=. A variable set to nothing still gives its optional a value, unlike one that is
    // not set.
    if (e.compare(0, 8, "DOSTAIL=") == 0) c.command_tail = e.substr(8);
    else if (e.compare(0, 10, "DOSSCREEN=") == 0) c.caller_screen = e.substr(10);
    else if (e.compare(0, 8, "DOSKEYS=") == 0) c.typed_ahead = e.substr(8);
    else if (e.compare(0, 8, "DOSDIRS=") == 0) c.caller_directories = e.substr(8);
    else if (e.compare(0, 11, "DOSDIRSOUT=") == 0) c.directories_out = e.substr(11);
    else c.environment.push_back(e);
  }
  // Goes through the whole list, so the last of several equal names wins. When the name is
  // missing, `out` keeps its old content, here often the previous variable's value, so the result
  // must be tested first.
  auto get = [&](const char* name, std::string& out) {
    std::string prefix = std::string(name) + "=";
    bool found = false;
    for (const auto& e : environment)
      if (e.compare(0, prefix.size(), prefix) == 0) { out = e.substr(prefix.size()); found = true; }
    return found;
  };
  std::string v;
  if (get("DOSDRIVES", v)) {
    std::string why;
    if (!Parse_Drives(v, c, why)) { error = "DOSDRIVES: " + why; return false; }
  } else {
    // Index 2 is C, laid over the host's root. This applies only when DOSDRIVES is not set; set
    // but empty, it is an error.
    c.drives[2].mapped = true;
    c.drives[2].root = "";
  }
  if (get("DOSVER", v) && !Parse_Version(v, c)) {
    error = "DOSVER: expected a DOS version as major.minor (for example 5.0), got " + Shown(v);
    return false;
  }
  if (get("DOSEMS", v) && !Parse_Ems(v, c)) {
    error = "DOSEMS: expected off, or a size in KiB up to 32768 with :noframe or :remote, got " + Shown(v);
    return false;
  }
  std::string no_colour;
  // Comes before DOSVIDEO, so that an explicit choice there replaces this one.
  if (get("NO_COLOR", no_colour) && !no_colour.empty()) c.video = Video_Choice::Mono;
  if (get("DOSVIDEO", v)) {
    std::string l = Lower(v);
    std::uint64_t mode = 0;
    if (l == "colour" || l == "color") c.video = Video_Choice::Colour;
    else if (l == "mono") c.video = Video_Choice::Mono;
    else if (Number(l, 255, mode)) { c.video = Video_Choice::Mode; c.video_mode = std::uint8_t(mode); }
    else { error = "DOSVIDEO: expected colour, mono or a video mode number, got " + Shown(v); return false; }
  }
  if (get("DOSCLOCK", v) && !Parse_Clock(v, c)) {
    error = "DOSCLOCK: expected a time as YYYY-MM-DDTHH:MM:SS, got " + Shown(v);
    return false;
  }
  if (get("DOSLOCKS", v) && !Parse_Locks(v, c)) {
    error = "DOSLOCKS: expected lock keys as caps,num (or empty for none), got " + Shown(v);
    return false;
  }
  if (get("DOSGRAPHICS", v)) {
    const std::string l = Lower(v);
    if (l != "sixel" && l != "kitty" && l != "blocks" && l != "off") {
      error = "DOSGRAPHICS: expected sixel, kitty, blocks or off, got " + Shown(v);
      return false;
    }
    c.graphics = l != "off";
  }
  if (get("DOSRUNNER", v)) {
    // A relative path would name a different program in every directory.
    if (v.find('/') != std::string::npos && v[0] != '/') {
      error = "DOSRUNNER: expected a program name or an absolute path, got '" + v + "'";
      return false;
    }
    // An empty value passes the test above and replaces the default name, which turns DOS programs
    // off.
    c.dos_runner = v;
  }
  return true;
}

// Parsing comes first because it copies the handed-over values into c before they are dropped from
// the process. A variable added to that group in Parse_Settings needs its own drop here.
bool Read_Settings(Settings& c, std::string& error) {
  if (!Parse_Settings(host::Environment(), host::Working_Directory(), c, error)) return false;
  // The tail was for this program alone: the programs it starts get their own.
  host::Drop_Variable("DOSTAIL");
  host::Drop_Variable("DOSSCREEN");
  host::Drop_Variable("DOSKEYS");
  host::Drop_Variable("DOSDIRS");
  host::Drop_Variable("DOSDIRSOUT");
  // A fixed drive's folder must be there: a drive over nothing would end the
  // program later with a bare run-time error. A floppy drive or one marked
  // not ready may lack its folder (no disk in the drive).
  for (int n = 0; n < 26; ++n) {
    const Drive_Settings& d = c.drives[n];
    if (!d.mapped || d.not_ready || d.kind != Drive_Kind::Fixed) continue;
    const std::string folder = d.root.empty() ? "/" : d.root;
    if (!host::Is_Folder(folder)) {
      error = std::string("DOSDRIVES: drive ") + char('A' + n) + ": no folder " + Shown(folder);
      return false;
    }
  }
  return true;
}

}  // namespace machine
