// COPY: one file or many (a mask), several joined with "+", into a file, a
// directory or a name pattern; "N file(s) copied". A single file keeps its
// date and time; a joined file is text, each part ending at its Ctrl-Z.
#include <algorithm>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

namespace {

struct Source {
  std::string dir, name;   // dir as typed, with its separator
  std::string Path() const { return dir + name; }
};

// What the user types for COPY CON: lines until one with Ctrl-Z (or the
// end of redirected input).
bool Append_Typed(std::uint16_t to) {
  std::string line;
  while (Read_Line(line)) {
    const std::size_t eof = line.find('\x1A');
    const std::string text = eof == std::string::npos ? line + "\r\n" : line.substr(0, eof);
    std::uint16_t put = 0;
    if (!text.empty() && (dos::Write(to, text.data(), std::uint16_t(text.size()), put) != 0 || put != text.size())) {
      Say_Line("Insufficient disk space");
      return false;
    }
    if (eof != std::string::npos) break;
  }
  return true;
}

// Appends the bytes of `from` to the open handle `to`; text stops at Ctrl-Z.
bool Append(const std::string& from, std::uint16_t to, bool text) {
  std::string device = Upper(Name_Part(from));
  if (!device.empty() && device.back() == ':') device.pop_back();
  if (device == "CON") return Append_Typed(to);
  std::uint16_t in = 0;
  if (dos::Open(from, 0x00, in) != 0) return false;
  char buf[8192];
  bool ok = true;
  for (;;) {
    std::uint16_t got = 0, put = 0;
    if (dos::Read(in, buf, sizeof buf, got) != 0) { ok = false; break; }
    if (got == 0) break;
    std::uint16_t keep = got;
    if (text) {
      const auto eof = std::find(buf, buf + got, '\x1A');
      keep = std::uint16_t(eof - buf);
    }
    if (keep && (dos::Write(to, buf, keep, put) != 0 || put != keep)) {
      Say_Line("Insufficient disk space");
      ok = false;
      break;
    }
    if (keep < got) break;
  }
  dos::Close(in);
  return ok;
}

// The sources a name stands for: the files a mask finds, or the name itself
// (a device such as CON) when it opens.
std::vector<Source> Expand_Source(const std::string& typed) {
  std::vector<Source> out;
  std::string mask = typed;
  if (Is_Directory(mask)) mask += (mask.back() == '\\' || mask.back() == ':') ? "*.*" : "\\*.*";
  const std::string dir = Directory_Part(mask);
  for (const std::string& n : Find_Names(mask)) out.push_back({dir, n});
  if (out.empty() && !Has_Wildcards(mask)) {
    std::uint16_t h = 0;
    if (dos::Open(mask, 0x00, h) == 0) {
      dos::Close(h);
      out.push_back({dir, Name_Part(mask)});
    }
  }
  return out;
}

std::string Target_For(const std::string& dest, const Source& src) {
  if (dest.empty()) return Name_Part(src.name);
  if (Is_Directory(dest)) return (dest.back() == '\\' || dest.back() == ':') ? dest + src.name : dest + "\\" + src.name;
  if (Has_Wildcards(Name_Part(dest))) return Directory_Part(dest) + Apply_Pattern(src.name, Name_Part(dest));
  return dest;
}

bool Same_File(const std::string& a, const std::string& b) {
  std::string fa, fb;
  return Full_Path(a, fa) && Full_Path(b, fb) && fa == fb;
}

}  // namespace

void Copy(std::string_view args) {
  // "A+B C", "A + B C", "A+B": the parts joined by "+" and the destination.
  std::string joined;
  for (char c : std::string(args)) {
    if (c == '+') joined += " + ";
    else joined += c;
  }
  std::vector<std::string> words = Words(joined);
  for (const std::string& sw : Take_Switches(words))
    if (sw != "/A" && sw != "/B" && sw != "/V" && sw != "/Y" && sw != "/-Y") return Invalid_Switch(sw);
  std::vector<std::string> parts;
  std::string dest;
  bool plus = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "+") {
      plus = true;
      continue;
    }
    const bool continues = i > 0 && words[i - 1] == "+";
    if (parts.empty() || continues) parts.push_back(words[i]);
    else if (dest.empty()) dest = words[i];
    else {
      Say_Line("Too many parameters - " + words[i]);
      return;
    }
  }
  if (parts.empty()) {
    Say_Line("Required parameter missing");
    return;
  }

  std::vector<Source> sources;
  for (const std::string& p : parts) {
    const std::vector<Source> found = Expand_Source(p);
    sources.insert(sources.end(), found.begin(), found.end());
  }
  if (sources.empty()) {
    Say_Line("File not found - " + Upper(parts[0]));
    Say_Line(Decimal(0, 9) + " file(s) copied");
    return;
  }
  const bool many = plus || Has_Wildcards(parts[0]) || Is_Directory(parts[0]);
  // Into one file: parts joined, or a mask copied onto a plain file name.
  const bool join = plus || (many && !dest.empty() && !Is_Directory(dest) && !Has_Wildcards(Name_Part(dest)));
  int copied = 0;
  if (join) {
    const std::string target = dest.empty() ? sources[0].Path() : dest;
    const bool onto_first = Same_File(target, sources[0].Path());
    std::uint16_t out = 0;
    int e = onto_first ? dos::Open(target, 0x02, out) : dos::Create(target, 0, out);
    if (e != 0) {
      Say_Line(e == 5 ? "Access denied" : "File creation error");
      return;
    }
    std::uint32_t end = 0;
    if (onto_first) dos::Seek(out, 2, 0, end);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      Say_Line(Upper(sources[i].Path()));
      if (i == 0 && onto_first) continue;
      if (Same_File(sources[i].Path(), target)) {
        Say_Line("Content of destination lost before copy");
        continue;
      }
      if (!Append(sources[i].Path(), out, true)) break;
    }
    std::uint16_t put = 0, info = 0;
    if (dos::Ioctl_Device_Info(out, info) == 0 && !(info & 0x80)) dos::Write(out, "\x1A", 1, put);   // the joined text's end
    dos::Close(out);
    copied = 1;
  } else {
    for (const Source& src : sources) {
      const std::string target = Target_For(dest, src);
      if (many) Say_Line(Upper(src.Path()));
      if (Same_File(src.Path(), target)) {
        Say_Line("File cannot be copied onto itself");
        continue;
      }
      std::uint16_t out = 0;
      const int e = dos::Create(target, 0, out);
      if (e != 0) {
        Say_Line(e == 5 ? "Access denied" : "File creation error");
        break;
      }
      const bool ok = Append(src.Path(), out, false);
      std::uint16_t in = 0, time = 0, date = 0;
      if (ok && dos::Open(src.Path(), 0x00, in) == 0) {
        if (dos::Get_File_Time(in, time, date) == 0 && date != 0) dos::Set_File_Time(out, time, date);
        dos::Close(in);
      }
      dos::Close(out);
      if (!ok) break;
      ++copied;
    }
  }
  Say_Line(Decimal(std::uint64_t(copied), 9) + " file(s) copied");
}

}  // namespace cmd
