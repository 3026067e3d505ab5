// COPY: one file or many (a mask), several joined with "+", into a file, a
// directory or a name pattern; "N file(s) copied". It never destroys: a file
// is not copied onto itself (by any of its names), every source is open
// before the destination is touched, and a destination is written beside
// itself and put in place whole, or left as it was.
//
// /A and /B as DOS applies them: a switch holds for the name before it and
// every name after it, until the other one. An ASCII (/A) source ends at its
// first Ctrl-Z, and an ASCII destination gets a Ctrl-Z at its end; a binary
// (/B) file is taken and written whole. Unswitched, a join is ASCII and a
// plain copy binary.
#include <algorithm>
#include <cstring>

#include "command/command.h"
#include "machine/dos.h"
#include "machine/runtime.h"

namespace cmd {

namespace {

enum class Mode : std::uint8_t { Unset, Ascii, Binary };

struct Name {
  std::string text;
  Mode mode = Mode::Unset;
};

struct Copy_Line {
  std::vector<Name> parts;   // the sources as typed
  Name dest;
  bool plus = false;         // parts joined with "+"
};

struct Source {
  std::string path;   // as typed, directory included
  Mode mode;
};

// ---- The line --------------------------------------------------------------------------------

// The words and switches of the line in the order typed ("A/B" is "A" "/B").
std::vector<std::string> Tokens(std::string_view args) {
  std::string spaced;
  for (char c : args) {
    if (c == '+') spaced += " + ";
    else spaced += c;
  }
  std::vector<std::string> out;
  for (const std::string& w : Words(spaced)) {
    std::size_t at = 0;
    while (at < w.size()) {
      const std::size_t slash = w.find('/', at + 1);
      const std::string piece = w.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
      out.push_back(piece[0] == '/' ? Upper(piece) : piece);
      at = slash == std::string::npos ? w.size() : slash;
    }
  }
  return out;
}

// False (said) for a bad switch or too many names.
bool Parse(std::string_view args, Copy_Line& line) {
  Mode current = Mode::Unset;
  Name* last = nullptr;   // the name a switch that follows it also holds for
  bool after_plus = false;
  for (const std::string& t : Tokens(args)) {
    if (t == "/A" || t == "/B") {
      current = t == "/A" ? Mode::Ascii : Mode::Binary;
      if (last) last->mode = current;
      continue;
    }
    if (t == "/V" || t == "/Y" || t == "/-Y") continue;
    if (t[0] == '/') {
      Invalid_Switch(t);
      return false;
    }
    if (t == "+") {
      line.plus = true;
      after_plus = true;
      continue;
    }
    if (line.parts.empty() || after_plus) {
      line.parts.push_back({t, current});
      last = nullptr;   // the vector may move; found again below
    } else if (line.dest.text.empty()) {
      line.dest = {t, current};
      last = &line.dest;
    } else {
      Say_Line_With("Too many parameters - ", t);
      return false;
    }
    if (!last) last = &line.parts.back();
    after_plus = false;
  }
  return true;
}

// ---- Sources -----------------------------------------------------------------------------------

// The files a part stands for: what its mask finds, or the name itself when
// it opens (a device such as CON).
std::vector<Source> Expand(const Name& part) {
  std::vector<Source> out;
  std::string mask = part.text;
  if (Is_Directory(mask)) mask = In(mask, "*.*");
  const std::string dir = Directory_Part(mask);
  for (const std::string& n : Find_Names(mask)) out.push_back({dir + n, part.mode});
  if (out.empty() && !Has_Wildcards(mask)) {
    std::uint16_t h = 0;
    if (dos::Open(mask, kReadAccess, h) == dos::kOk) {
      dos::Close(h);
      out.push_back({mask, part.mode});
    }
  }
  return out;
}

// ---- Writing a destination whole -------------------------------------------------------------

// The destination being written: a file beside it, put in its place when
// done (a device, or a link whose file must stay where it is, is written
// directly).
struct Output {
  std::string target, beside;
  std::uint16_t handle = 0;
  bool direct = false;    // written in place: a device, or through a symlink
  bool unnamed = false;   // a new file that gets its name once written
};

bool Is_Device_Handle(std::uint16_t h) {
  std::uint16_t info = 0;
  return dos::Ioctl_Device_Info(h, info) == dos::kOk && (info & kIsDevice);
}

constexpr std::string_view kHex = "0123456789ABCDEF";

// A new name in the destination's directory with the destination's
// extension (the host marks .COM and .EXE files as programs by it), which
// `take` takes (its answer is 80 for a name that is taken). The name is one
// of COPY's temporaries, so that one a killed COMMAND left is known again.
template <typename Take>
int Take_Beside(const std::string& target, std::string& beside, Take take) {
  const std::string ext = Extension(target);
  const dos::Time t = dos::Get_Time();
  std::uint32_t n = (std::uint32_t(t.minute) * 6000u + t.second * 100u + t.hundredths) * 2654435761u;
  for (int tries = 0; tries < 1000; ++tries, n = n * 1103515245u + 12345u) {
    std::string name = "$";
    for (int i = 6; i >= 0; --i) name += kHex[(n >> (4 * i)) & 15];
    beside = Directory_Part(target) + name + (ext.empty() ? "" : "." + ext);
    const int e = take(beside);
    if (e != dos::kFileExists) return e;
  }
  return dos::kAccessDenied;
}

// The file beside is noted, so that an ending COMMAND removes it; those an
// earlier COMMAND was killed with are removed first, once a run for each
// directory.
int Create_Beside(const std::string& target, std::string& beside, std::uint16_t& h) {
  std::string full;
  const std::string dir = Directory_Part(Full_Path(target, full) ? full : target);
  Shell_State& s = State();
  if (dir != s.copy_swept) {
    Remove_Stale_Copies(dir);
    if (dir.size() < sizeof s.copy_swept) std::memcpy(s.copy_swept, dir.c_str(), dir.size() + 1);
  }
  const int e = Take_Beside(target, beside, [&](const std::string& name) { return dos::Create_New(name, 0, h); });
  if (e == dos::kOk) Note_Temporary(beside);
  return e;
}

// Put in place or given up: the file beside no longer needs removing.
void Drop_Beside(const std::string& beside, bool deleted) {
  if (deleted) dos::Delete(beside);
  Forget_Temporary(beside);
}

// What stands at a destination's name before the copy writes it.
struct Target_State {
  bool exists = false;
  bool link = false;   // a symlink (inside the drive) to the file
  dos::File_Id id;
};

Target_State Look_At(const std::string& target) {
  Target_State t;
  t.exists = dos::Identify(target, t.id, &t.link) == dos::kOk;
  return t;
}

// Whether the file at `path` is the one at the destination, by any name.
bool Is_Target(const std::string& path, const Target_State& t) {
  dos::File_Id id;
  return t.exists && dos::Identify(path, id) == dos::kOk && id == t.id;
}

int Open_Output(const std::string& target, const Target_State& t, Output& out) {
  out = Output{};
  out.target = target;
  if (Is_Device(target) || t.link) {
    out.direct = true;
    return dos::Create(target, 0, out.handle);
  }
  if (t.exists) {
    std::uint16_t attributes = 0;
    if (dos::Get_Attributes(target, attributes) == dos::kOk && (attributes & (dos::kReadOnly | dos::kDirectory)))
      return dos::kAccessDenied;
    // A file another program holds open and will not share for writing is
    // not replaced under it, as DOS would not write it.
    std::uint16_t probe = 0;
    const int e = dos::Open(target, kWriteAccess | kDenyNone, probe);
    if (e != dos::kOk) return e == dos::kSharingViolation ? dos::kAccessDenied : e;
    dos::Close(probe);
  }
  const int e = Create_Beside(target, out.beside, out.handle);
  // A file that was its owner's alone (a menu with passwords) stays so.
  if (e == dos::kOk && t.exists && dos::Is_Owner_Only(target)) dos::Set_Owner_Only(out.handle);
  return e;
}

// A name no file has: the copy is written into a file with no name, which
// takes the name once it is whole. 80 when a file (or a link, or a device)
// stands there, 1 where the host has no such files.
int Open_New_Output(const std::string& target, Output& out) {
  out = Output{};
  out.target = target;
  if (Is_Device(target)) return dos::kFileExists;
  out.unnamed = true;
  return dos::Create_Unnamed(target, out.handle);
}

// Puts the finished file in place; on failure the old destination stays.
int Finish_Output(Output& out, bool ok) {
  if (out.unnamed) {
    // Named, the file is closed; a name taken meanwhile by another program
    // is replaced whole, as a destination that was there.
    int e = dos::kAccessDenied;
    bool named = false;
    if (ok) {
      e = dos::Name_Unnamed(out.handle, out.target);
      if (e == dos::kFileExists)
        e = Take_Beside(out.target, out.beside,
                        [&](const std::string& name) { return dos::Name_Unnamed(out.handle, name); });
      named = e == dos::kOk;
      if (named && !out.beside.empty()) {
        Note_Temporary(out.beside);
        e = dos::Replace(out.beside, out.target);
        Drop_Beside(out.beside, e != dos::kOk);
      }
    }
    if (!named) {
      // Given up: what it held no longer counts against the drive.
      std::uint32_t at = 0;
      std::uint16_t none = 0;
      if (dos::Seek(out.handle, 0, 0, at) == dos::kOk) dos::Write(out.handle, "", 0, none);
      dos::Close(out.handle);
    }
    return e;
  }
  dos::Close(out.handle);
  if (out.direct) return ok ? dos::kOk : dos::kAccessDenied;
  if (!ok) {
    Drop_Beside(out.beside, true);
    return dos::kAccessDenied;
  }
  const int e = dos::Replace(out.beside, out.target);
  Drop_Beside(out.beside, e != dos::kOk);
  return e;
}

void Say_Create_Error(int e) { Say_Line(e == dos::kAccessDenied ? "Access denied" : "File creation error"); }

// ---- Copying bytes -------------------------------------------------------------------------

// What the user types for CON: lines until one with Ctrl-Z (or the end of
// redirected input).
bool Append_Typed(std::uint16_t to) {
  std::string line;
  while (Read_Line(line)) {
    const std::size_t eof = line.find('\x1A');
    const std::string text = eof == std::string::npos ? line + "\r\n" : line.substr(0, eof);
    std::uint16_t put = 0;
    if (!text.empty() && (dos::Write(to, text.data(), std::uint16_t(text.size()), put) != dos::kOk ||
                          put != text.size())) {
      Say_Line("Insufficient disk space");
      return false;
    }
    if (eof != std::string::npos) break;
  }
  return true;
}

// Appends the bytes of the open `from` to `to`; an ASCII source stops at Ctrl-Z.
bool Append(std::uint16_t from, std::uint16_t to, Mode mode) {
  char buf[8192];
  for (;;) {
    rt::Check_Signal();   // a long copy still ends on a signal, its file beside removed
    std::uint16_t got = 0, put = 0;
    if (dos::Read(from, buf, sizeof buf, got) != dos::kOk) return false;
    if (got == 0) return true;
    std::uint16_t keep = got;
    if (mode == Mode::Ascii) keep = std::uint16_t(std::find(buf, buf + got, '\x1A') - buf);
    if (keep && (dos::Write(to, buf, keep, put) != dos::kOk || put != keep)) {
      Say_Line("Insufficient disk space");
      return false;
    }
    // A short read is the file's end, as DOS gives it.
    if (keep < got || got < sizeof buf) return true;
  }
}

bool Is_Console_Name(const std::string& path) { return Device_Of(path) == "CON"; }

// Opens a source for reading; CON needs no handle (it is read as typed).
bool Open_Source(const Source& s, std::uint16_t& h) {
  if (Is_Console_Name(s.path)) return true;
  const int e = dos::Open(s.path, kReadAccess, h);
  if (e == dos::kOk) return true;
  if (e == dos::kAccessDenied) Say_Line_With("Access denied - ", Upper(s.path));
  else Say_Line_With("File not found - ", Upper(s.path));
  return false;
}

bool Append_Source(const Source& s, std::uint16_t h, std::uint16_t to) {
  return Is_Console_Name(s.path) ? Append_Typed(to) : Append(h, to, s.mode);
}

void Close_Source(const Source& s, std::uint16_t h) {
  if (!Is_Console_Name(s.path)) dos::Close(h);
}

void End_Ascii(const Output& out, Mode dest) {
  std::uint16_t put = 0;
  if (dest == Mode::Ascii && !Is_Device_Handle(out.handle)) dos::Write(out.handle, "\x1A", 1, put);
}

// ---- The two kinds of copy ------------------------------------------------------------------

// One source to one destination; true when copied. The source is open
// before the destination is looked at, and what is open is compared with it.
bool Copy_One(const Source& src, const std::string& target, Mode dest) {
  std::uint16_t in = 0;
  if (!Open_Source(src, in)) return false;
  Output out;
  int e = Open_New_Output(target, out);
  if (e == dos::kFileExists || e == dos::kInvalidFunction) {
    const Target_State t = Look_At(target);
    dos::File_Id id;
    if (t.exists && !Is_Console_Name(src.path) && dos::Identify_Handle(in, id) == dos::kOk && id == t.id) {
      Close_Source(src, in);
      Say_Line("File cannot be copied onto itself");
      return false;
    }
    e = Open_Output(target, t, out);
  }
  if (e != dos::kOk) {
    Close_Source(src, in);
    Say_Create_Error(e);
    return false;
  }
  bool ok = Append_Source(src, in, out.handle);
  if (ok) End_Ascii(out, dest);
  // A file copied alone keeps its date and time.
  std::uint16_t time = 0, date = 0;
  if (ok && !Is_Console_Name(src.path) && dos::Get_File_Time(in, time, date) == dos::kOk && date != 0 &&
      !Is_Device_Handle(out.handle))
    dos::Set_File_Time(out.handle, time, date);
  Close_Source(src, in);
  const int done = Finish_Output(out, ok);
  if (ok && done != dos::kOk) Say_Create_Error(done);
  return ok && done == dos::kOk;
}

// Every source, in turn, into one destination. The destination may be one
// of the sources (COPY A+B A): its old bytes are read from where they are
// until the joined file takes its place.
bool Copy_Join(const std::vector<Source>& sources, const std::string& target, Mode dest) {
  const Target_State t = Look_At(target);
  if (sources.size() == 1 && Is_Target(sources[0].path, t)) {
    Say_Line_With("", Upper(sources[0].path));
    Say_Line("File cannot be copied onto itself");
    return false;
  }
  Output out;
  if (int e = Open_Output(target, t, out); e != dos::kOk) {
    Say_Create_Error(e);
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    Say_Line_With("", Upper(s.path));
    std::uint16_t in = 0;
    // As DOS: the destination among the later parts is what it held before
    // the copy, which DOS has emptied by then; the first part is appended to.
    if ((i > 0 || out.direct) && Is_Target(s.path, t)) {
      Say_Line("Content of destination lost before copy");
      continue;
    }
    if (!Open_Source(s, in)) {
      ok = false;
      break;
    }
    ok = Append_Source(s, in, out.handle);
    Close_Source(s, in);
    if (!ok) break;
  }
  if (ok) End_Ascii(out, dest);
  const int e = Finish_Output(out, ok);
  if (ok && e != dos::kOk) Say_Create_Error(e);
  return ok && e == dos::kOk;
}

// Where a source goes; `dest_is_directory` as the line's destination is.
std::string Target_For(const std::string& dest, bool dest_is_directory, const std::string& src) {
  const std::string name = Name_Part(src);
  if (dest.empty()) return name;
  if (dest_is_directory) return In(dest, name);
  if (Has_Wildcards(Name_Part(dest))) return Directory_Part(dest) + Apply_Pattern(name, Name_Part(dest));
  return dest;
}

}  // namespace

Outcome Copy(std::string_view args) {
  Copy_Line line;
  if (!Parse(args, line)) return {};
  if (line.parts.empty()) return Say_Only("Required parameter missing");

  std::vector<Source> sources;
  for (const Name& p : line.parts) {
    const std::vector<Source> found = Expand(p);
    sources.insert(sources.end(), found.begin(), found.end());
  }
  if (sources.empty()) {
    Say_Line_With("File not found - ", Upper(line.parts[0].text));
    return Say_Only(Decimal(0, 9) + " file(s) copied");
  }
  const std::string& first = line.parts[0].text;
  const bool many = line.plus || Has_Wildcards(first) || Is_Directory(first);
  const std::string& dest = line.dest.text;
  const bool dest_is_directory = !dest.empty() && Is_Directory(dest);
  // Into one file: parts joined, or a mask copied onto a plain file name.
  const bool join = line.plus || (many && !dest.empty() && !dest_is_directory && !Has_Wildcards(Name_Part(dest)));
  const Mode fallback = join ? Mode::Ascii : Mode::Binary;
  for (Source& s : sources)
    if (s.mode == Mode::Unset) s.mode = fallback;
  const Mode dest_mode = line.dest.mode == Mode::Unset ? fallback : line.dest.mode;

  int copied = 0;
  if (join) {
    if (Copy_Join(sources, dest.empty() ? sources[0].path : dest, dest_mode)) copied = 1;
  } else {
    for (const Source& src : sources) {
      if (many) Say_Line_With("", Upper(src.path));
      if (Copy_One(src, Target_For(dest, dest_is_directory, src.path), dest_mode)) ++copied;
    }
  }
  return Say_Only(Decimal(std::uint64_t(copied), 9) + " file(s) copied");
}

bool Is_Copy_Temporary(std::string_view name, std::string_view) {
  const std::size_t dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  if (stem.size() != 8 || stem[0] != '$') return false;
  for (char c : stem.substr(1))
    if (kHex.find(char(c >= 'a' && c <= 'f' ? c - 32 : c)) == std::string_view::npos) return false;
  return dot == std::string_view::npos || name.size() - dot <= 4;
}

void Remove_Stale_Copies(std::string_view directory) {
  rt::Remove_Stale_Files(std::string(directory) + "$*.*", Is_Copy_Temporary);
}

}  // namespace cmd
