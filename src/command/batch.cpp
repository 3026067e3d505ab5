// The batch language: batch files read through DOS and run line by line with
// their arguments (%0-%9, SHIFT), the environment (%NAME%), GOTO and labels,
// IF, FOR, CALL (which returns) and chaining (a batch file named without CALL
// takes the place of the running one), the echo of each line with the
// prompt, the Ctrl-Z end, and Ctrl-C asking whether to end the batch job.
#include <cctype>
#include <cstring>

#include "command/command.h"
#include "machine/dos.h"

namespace cmd {

namespace {

Batch_Frame* Top() {
  Shell_State& s = State();
  return s.depth ? &s.frames[s.depth - 1] : nullptr;
}

void Store_Args(Batch_Frame& f, const std::vector<std::string>& args) {
  f.count = 0;
  f.shift = 0;
  std::size_t at = 0;
  for (const std::string& a : args) {
    if (at + a.size() + 1 > kArgBytes) break;   // past what a DOS line can hold
    std::memcpy(f.args + at, a.c_str(), a.size() + 1);
    at += a.size() + 1;
    ++f.count;
  }
}

std::string Arg(const Batch_Frame& f, std::size_t n) {
  const char* p = f.args;
  for (std::size_t i = 0; i < n; ++i) p += std::strlen(p) + 1;
  return p;
}

bool Read_Text(const std::string& name, std::string& text) {
  std::uint16_t h = 0;
  if (dos::Open(name, kReadAccess, h) != dos::kOk) return false;
  char buf[4096];
  for (;;) {
    std::uint16_t done = 0;
    if (dos::Read(h, buf, sizeof buf, done) != dos::kOk || done == 0) break;
    text.append(buf, done);
  }
  dos::Close(h);
  return true;
}

// The offset of the line after ":label" (the first eight characters count), or npos.
std::size_t Find_Label(const std::string& text, const std::string& label) {
  const std::string want = label.substr(0, 8);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(at, end - at));
    if (!line.empty() && line[0] == ':') {
      line = Upper(Trim(std::string_view(line).substr(1)));
      line = line.substr(0, line.find_first_of(" \t"));
      if (line.substr(0, 8) == want) return end + 1;
    }
    at = end + 1;
  }
  return std::string::npos;
}

bool Terminate_Asked() {
  for (;;) {
    Say("\r\nTerminate batch job (Y/N)?");
    const int key = Read_Key();
    const char c = char(std::toupper(key & 0xFF));
    if (key < 0 || c == 'Y') {
      Say(key < 0 ? "\r\n" : "Y\r\n");
      return true;
    }
    if (c == 'N') {
      Say("N\r\n");
      return false;
    }
  }
}

Outcome Syntax_Error() { return Say_Only("Syntax error"); }

// The rest of the command, to be run by the caller (a part of the handler's
// arguments, so a chain of them is never copied).
Outcome Then(std::string_view rest) {
  Outcome out;
  out.flow = Flow::Then;
  out.then = rest;
  return out;
}

// The next blank-separated word of `rest`, taken off it.
std::string_view Take_Word(std::string_view& rest) {
  std::size_t end = 0;
  while (end < rest.size() && !Is_Blank(rest[end])) ++end;
  const std::string_view w = rest.substr(0, end);
  rest = Trimmed(rest.substr(end));
  return w;
}

// Runs the lines of one batch file text from `at`; what ended it.
Outcome Run_Text(const std::string& text) {
  Shell_State& s = State();
  std::size_t at = 0;
  while (at < text.size()) {
    if (Break_Pressed()) Break_In_Batch();
    if (s.abandon) break;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t eof = line.find('\x1A');
    const bool last = eof != std::string::npos;
    if (last) line.resize(eof);
    const std::string shown = Trim(Expand(line));
    if (s.echo && !shown.empty() && shown[0] != '@' && shown[0] != ':') Echo_Command(shown);
    Outcome o = Run_Line(shown);
    if (o.flow == Flow::Chain || o.flow == Flow::Stop) return o;
    if (o.flow == Flow::Go_To) {
      at = Find_Label(text, o.target);
      if (at == std::string::npos) {
        Say_Line("Label not found");
        break;
      }
      continue;
    }
    if (last || s.abandon || s.exit_asked) break;
  }
  return {};
}

}  // namespace

bool In_Batch() { return State().depth > 0; }

void Break_In_Batch() {
  if (In_Batch() && Terminate_Asked()) State().abandon = true;
}

void Echo_Command(std::string_view command) {
  Say("\r\n");
  Show_Prompt();
  Say_Name(command);
  Say("\r\n");
}

std::string Expand(std::string_view line) {
  std::string out;
  const Batch_Frame* f = Top();
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 >= line.size()) break;   // a lone % at the end goes
    const char next = line[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
    } else if (next >= '0' && next <= '9') {
      const std::size_t n = f ? f->shift + std::size_t(next - '0') : 0;
      if (f && n < f->count) out += Arg(*f, n);
      ++i;
    } else {
      const std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;   // DOS drops a % that opens nothing
      out += Get_Var(line.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  return out;
}

void Run_Batch(const std::string& file, std::vector<std::string> args) {
  Shell_State& s = State();
  if (s.depth >= kCallDepth) {
    Say_Line("Batch file nesting too deep");
    return;
  }
  Batch_Frame& frame = s.frames[s.depth++];
  const bool in_for = s.in_for;   // a batch file CALLed from FOR has FOR of its own
  s.in_for = false;
  if (args.empty()) args.push_back(file);
  Store_Args(frame, args);
  std::string name = file;
  while (!name.empty() && !s.abandon && !s.exit_asked) {
    std::string text;
    if (!Read_Text(name, text)) {
      Say_Line("Batch file missing");
      break;
    }
    const Outcome o = Run_Text(text);
    name.clear();
    if (o.flow == Flow::Chain) {
      name = o.target;
      Store_Args(frame, o.args);
    }
  }
  --s.depth;
  s.in_for = in_for;
  if (s.depth == 0) s.abandon = false;
}

Outcome Shift(std::string_view) {
  if (Batch_Frame* f = Top(); f && f->shift < f->count) ++f->shift;
  return {};
}

Outcome Goto(std::string_view args) {
  if (!In_Batch()) return {};
  std::string label = Trim(args);
  while (!label.empty() && (label[0] == ':' || Is_Separator(label[0]))) label.erase(0, 1);
  Outcome out;
  out.flow = Flow::Go_To;
  out.target = Upper(label.substr(0, label.find_first_of(" \t")));
  return out;
}

Outcome Call(std::string_view args) {
  const std::string_view a = Trimmed(args);
  std::size_t end = 0;
  while (end < a.size() && !Is_Separator(a[end])) ++end;
  const std::string word(a.substr(0, end));
  const std::string program = Find_Program(word);
  if (!program.empty() && Extension(program) == "BAT") {
    std::vector<std::string> call_args = Words(a.substr(end));
    call_args.insert(call_args.begin(), word);
    Run_Batch(program, call_args);
    return {};
  }
  return Then(a);
}

Outcome If(std::string_view args) {
  std::string_view rest = Trimmed(args);
  bool negate = false;
  std::string_view word = Take_Word(rest);
  if (Upper(std::string(word)) == "NOT") {
    negate = true;
    word = Take_Word(rest);
  }
  const std::string keyword = Upper(std::string(word));
  bool holds = false;
  if (keyword == "ERRORLEVEL") {
    const std::string number(Take_Word(rest));
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
      return Syntax_Error();
    holds = (State().last_code & 0xFF) >= std::stoi(number);
  } else if (keyword == "EXIST") {
    const std::string name(Take_Word(rest));
    if (name.empty()) return Syntax_Error();
    // "DIR\NUL" is there when DIR is: the old test for a directory.
    if (Is_Device(name))
      holds = Directory_Part(name).empty() || Is_Directory(Directory_Part(name));
    else
      holds = !Find_Names(name).empty();
  } else {
    // a==b: the two strings compared exactly, as they stand; the left one
    // holds no blank, the right one is the word after "==".
    std::string_view from(word.data(), std::size_t(rest.data() + rest.size() - word.data()));
    const std::size_t eq = from.find("==");
    if (eq == std::string_view::npos || eq == 0 || from.substr(0, eq).find_first_of(" \t") != std::string_view::npos)
      return Syntax_Error();
    const std::string_view left = from.substr(0, eq);
    rest = Trimmed(from.substr(eq + 2));
    const std::string_view right = Take_Word(rest);
    if (right.empty()) return Syntax_Error();
    holds = left == right;
  }
  if (rest.empty()) return Syntax_Error();
  if (holds == negate) return {};
  return Then(rest);
}

Outcome For(std::string_view args) {
  const std::string a = Trim(args);
  // %V IN (set) DO command
  if (a.size() < 2 || a[0] != '%' || Is_Blank(a[1])) return Syntax_Error();
  const std::string var = a.substr(0, 2);
  std::string rest = Trim(std::string_view(a).substr(2));
  if (Upper(rest.substr(0, 2)) != "IN") return Syntax_Error();
  rest = Trim(std::string_view(rest).substr(2));
  const std::size_t close = rest.find(')');
  if (rest.empty() || rest[0] != '(' || close == std::string::npos) return Syntax_Error();
  const std::string set = rest.substr(1, close - 1);
  rest = Trim(std::string_view(rest).substr(close + 1));
  if (Upper(rest.substr(0, 2)) != "DO" || (rest.size() > 2 && !Is_Blank(rest[2]))) return Syntax_Error();
  const std::string command = Trim(std::string_view(rest).substr(2));
  if (command.empty()) return Syntax_Error();
  // One FOR at a time, however it is reached (DO IF ... FOR): its command
  // runs within this call, so a second one would take the host stack.
  if (State().in_for) return Say_Only("FOR cannot be nested");
  std::vector<std::string> values;
  for (const std::string& item : Words(set)) {
    if (!Has_Wildcards(item)) {
      values.push_back(item);
      continue;
    }
    const std::string dir = Directory_Part(item);
    for (const std::string& n : Find_Names(item)) values.push_back(dir + n);
  }
  Outcome out;
  State().in_for = true;
  for (const std::string& v : values) {
    std::string line;
    for (std::size_t i = 0; i < command.size();) {
      if (command.compare(i, var.size(), var) == 0) {
        line += v;
        i += var.size();
      } else {
        line += command[i++];
      }
    }
    if (In_Batch() && State().echo) Echo_Command(line);
    out = Run_Command(line);
    if (out.flow != Flow::Next || State().exit_asked || State().abandon) break;
  }
  State().in_for = false;
  return out;
}

}  // namespace cmd
