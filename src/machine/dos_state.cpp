// DOS's module state, its boot and shut-down, and the load and end of a program.
#include "machine/dos.h"

#include <cstring>

#include "host/process.h"
#include "machine/bios_internal.h"
#include "machine/dos_handle_table.h"
#include "machine/dos_int21.h"
#include "machine/dos_internal.h"
#include "machine/dos_load.h"
#include "machine/dos_state.h"
#include "machine/dos_structures.h"
#include "machine/memory.h"

namespace dos {

State& St() {
  bios::hw::Present_If_Stale();   // every DOS call: long work still shows
  static State s;
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

namespace {

void Close_All_Files() {
  for (auto& h : St().sft)
    if (h.kind == Kind::File) host::files::Close(h.fd);
  for (auto& h : St().sft) h = Handle{};
}

// The devices a program finds open at boot: CON for handles 0 to 2 (one
// entry, three references, as DOS has it), NUL in AUX's place and PRN.
constexpr std::uint8_t kBootJft[5] = {0, 0, 0, 1, 2};

void Set_Standard_Handles() {
  State& s = St();
  Close_All_Files();
  const Dev devices[3] = {Dev::Con, Dev::Nul, Dev::Prn};
  for (int i = 0; i < 3; ++i) {
    s.sft[i].kind = Kind::Device;
    s.sft[i].dev = devices[i];
    s.sft[i].access = 2;
    s.sft[i].refs = i == 0 ? 3 : 1;
  }
}

void Write_Device_Header(Dev d, std::uint16_t attr, const char* name) {
  std::uint32_t a = mem::Linear(kDosSeg, Device_Header_Ofs(d));
  mem::Poke_Word(a, 0xFFFF);
  mem::Poke_Word(a + 2, 0xFFFF);
  mem::Poke_Word(a + 4, attr);
  std::memset(mem::Ptr(a + 10), ' ', 8);
  std::memcpy(mem::Ptr(a + 10), name, std::min<std::size_t>(8, std::strlen(name)));
}

}  // namespace


// =====================================================================================================
// The machine's side

std::uint8_t Child_Return_Code() { return St().child_code; }

// =====================================================================================================
// Boot and program load

namespace {
// The folder "z" beside the program's own folder holds COMMAND.COM where the
// programs are laid out as built or installed (disk/ and z/ side by side);
// elsewhere (a copy INSTALL made) the build's own z/ serves.
std::string Own_Command_Folder() {
  const std::string own = host::Own_Folder();
  if (const std::size_t slash = own.rfind('/'); slash != std::string::npos && slash > 0) {
    const std::string beside = own.substr(0, slash) + "/z";
    if (host::files::File_Present(beside + "/COMMAND.COM")) return beside;
  }
#ifdef TOLVANE_ZDRIVE
  if (host::files::Folder_Present(TOLVANE_ZDRIVE)) return TOLVANE_ZDRIVE;
#endif
  return "";
}
}  // namespace

namespace internal {

void Boot(const machine::Settings& c) {
  State& s = St();
  Close_All_Files();
  s = State{};
  host::files::Clear_Bit_Table();
  host::files::Forget_Folder_Indexes();
  s.cfg = c;
  for (int i = 0; i < 26; ++i) s.drives[i].cfg = c.drives[i];
  // Z: is the machine's own drive with COMMAND.COM, unless the map gives it.
  if (!s.drives[25].cfg.mapped) {
    const std::string z = Own_Command_Folder();
    if (!z.empty()) {
      s.drives[25].cfg.mapped = true;
      s.drives[25].cfg.root = z;
      s.drives[25].cfg.read_only = true;
    }
  }
  s.current = -1;
  // Start in the drive whose folder holds the host working directory (the
  // deepest one when folders nest), else in the root of C: or the first drive.
  std::size_t best = 0;
  for (int i = 0; i < 26; ++i) {
    const auto& d = s.drives[i].cfg;
    if (!d.mapped) continue;
    const std::string& root = d.root;
    const std::string& cwd = c.host_cwd;
    bool inside = root.empty() ? !cwd.empty() && cwd[0] == '/'
                               : cwd.compare(0, root.size(), root) == 0 && (cwd.size() == root.size() || cwd[root.size()] == '/');
    if (inside && (s.current < 0 || root.size() + 1 > best)) {
      s.current = i;
      best = root.size() + 1;
    }
  }
  if (s.current >= 0) {
    std::string rest = c.host_cwd.substr(best - 1);
    std::string part;
    for (char ch : rest + "/") {
      if (ch == '/') {
        if (!part.empty() && part != ".") s.drives[s.current].cwd.push_back(part);
        part.clear();
      } else {
        part += ch;
      }
    }
  } else {
    for (int i : {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
      if (s.drives[i].cfg.mapped) { s.current = i; break; }
    if (s.current < 0) s.current = 2;
  }
  if (c.caller_directories) Take_Directories(*c.caller_directories);
  Set_Standard_Handles();
  Write_Device_Header(Dev::Con, 0x8013, "CON");
  Write_Device_Header(Dev::Nul, 0x8004, "NUL");
  Write_Device_Header(Dev::Prn, 0xA0C0, "PRN");
  Write_Device_Header(Dev::Emm, 0xC000, "EMMXXXX0");
  Write_Device_Header(Dev::Block, 0x0842, "\x01");
  mem::Poke_Byte(mem::Linear(kDosSeg, Device_Header_Ofs(Dev::Block) + 10), 1);
  for (int i = 0; i < 26; ++i)
    if (s.drives[i].cfg.mapped) Write_Dpb(i);
  Load_Program("TOLVANE.EXE", {});
}

void Shut() {
  Hand_Back_Directories();
  Close_All_Files();
  St().searches.clear();
}

// A command tail split at blanks, as EXEC splits it into host arguments.
static std::vector<std::string> Tail_Words(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail + ' ') {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

std::uint16_t Load_Program(const std::string& program_name, const std::vector<std::string>& args) {
  State& s = St();
  // The environment block: NAME=value strings, an empty one, then the count 1
  // and the program's own name, as DOS 3 and later leave it.
  std::vector<std::uint8_t> env;
  for (const std::string& e : Program_Environment()) {
    if (env.size() + e.size() + 1 + 4 + program_name.size() + 1 > kMaxEnvParas * 16u) break;
    env.insert(env.end(), e.begin(), e.end());
    env.push_back(0);
  }
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  std::string full = "C:\\" + program_name;
  env.insert(env.end(), full.begin(), full.end());
  env.push_back(0);
  std::uint16_t env_paras = std::uint16_t((env.size() + 15) / 16);

  // The handles the last program left open stay open for the next one, as
  // they were before its load.
  std::uint8_t jft[kJftDefault];
  std::memset(jft, kJftClosed, sizeof jft);
  if (s.psp) {
    for (std::uint16_t h = 0, n = Jft_Size(s.psp); h < n; ++h) {
      const int i = Sft_Index(s.psp, h);
      if (i >= 0 && h < kJftDefault) jft[h] = std::uint8_t(i);
      else if (i >= 0) Release(s.sft[i]);
    }
  } else {
    std::memcpy(jft, kBootJft, sizeof kBootJft);
  }

  // The whole chain afresh: environment block, program block, nothing free.
  mem::Release_Range(mem::Linear(kFirstMcb, 0), mem::kConventionalTop);
  Mcb e{kFirstMcb};
  s.env_seg = std::uint16_t(kFirstMcb + 1);
  s.psp = std::uint16_t(s.env_seg + env_paras + 1);
  e.Set('M', s.psp, env_paras);
  Mcb p{std::uint16_t(s.psp - 1)};
  p.Set('Z', s.psp, std::uint16_t(kTopSeg - s.psp));
  std::string base = program_name.substr(0, program_name.find('.'));
  p.Set_Name(base.c_str());
  std::memcpy(mem::Ptr(s.env_seg, 0), env.data(), env.size());

  // The PSP as EXEC lays it out (INT 20h, top of memory, CALL 5, vectors,
  // environment segment), the handles kept, the command tail.
  namespace at = layout::psp;
  std::uint32_t psp = mem::Linear(s.psp, 0);
  std::memset(mem::Ptr(psp), 0, sizeof(layout::Psp));
  load::Write_Psp(s.psp, kTopSeg, 0, s.env_seg);
  int21::Set_Dta({});  // the new program's PSP:80h
  std::memcpy(mem::Ptr(psp + at::kJft), jft, sizeof jft);
  std::string tail;
  if (s.cfg.command_tail && Tail_Words(*s.cfg.command_tail) == args) {
    // The exact tail, when it is the one these arguments were split from:
    // a stale DOSTAIL never overrides what the program was given.
    tail = *s.cfg.command_tail;
  } else {
    for (const auto& a : args) tail += " " + a;
  }
  if (tail.size() > 126) tail.resize(126);
  mem::Poke_Byte(psp + at::kTailLength, std::uint8_t(tail.size()));
  std::memcpy(mem::Ptr(psp + at::kTail), tail.data(), tail.size());
  mem::Poke_Byte(psp + at::kTail + std::uint32_t(tail.size()), 0x0D);
  return s.psp;
}

void End_Program() {
  State& s = St();
  for (std::uint16_t h = 5, n = Jft_Size(s.psp); h < n; ++h)
    if (Get(h)) Close(h);
  s.searches.clear();
}

std::uint16_t Program_Psp() { return St().psp; }


}  // namespace internal
}  // namespace dos
