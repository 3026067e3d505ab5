// The processor against single instructions recorded on a real 8086: each
// test sets the registers and a few bytes, runs one instruction (a REP
// string whole) and compares every register, the flags the instruction
// defines and every byte of memory. One test case an opcode file, so a
// fault names its opcode; the message names the instruction, its bytes and
// the first difference.
//
// The machine is a 386-class PC, so where a 386 does otherwise than the
// 8086 the test is skipped or its expectation adjusted, the reason next to
// it (Difference_From_8086 and Adjust_For_386).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/x86/x86.h"
#include "hex_bytes.h"

namespace {

constexpr std::uint32_t kMemory = 0x100000 + 0x10000;
// The flags a 386 and an 8086 keep alike: bits 12-15 read as ones on an
// 8086, while a 386 in real mode keeps IOPL and NT there and bit 15 clear.
constexpr std::uint32_t kCommonFlags = 0x0FD7;

// Registers in the order of the fixture's I line.
enum Reg8086 { AX, BX, CX, DX, CS, SS, DS, ES, SP, BP, SI, DI, IP, FLAGS, kRegCount };
const char* const kRegName[kRegCount] = {"ax", "bx", "cx", "dx", "cs", "ss", "ds", "es",
                                         "sp", "bp", "si", "di", "ip", "flags"};

struct Single_Test {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::uint16_t before[kRegCount]{};
  std::uint16_t after[kRegCount]{};
  std::vector<std::pair<std::uint32_t, std::uint8_t>> ram_before, ram_after;
};

struct Opcode_File {
  std::string name, status;
  std::uint16_t flags_mask = 0xFFFF;
  std::vector<Single_Test> tests;
};

const char* Fixture() { return TOLVANE_BUILD_DIR "/tests/cpu/8086.txt"; }

std::vector<std::pair<std::uint32_t, std::uint8_t>> Parse_Ram(std::istringstream& in) {
  std::vector<std::pair<std::uint32_t, std::uint8_t>> ram;
  std::string pair;
  while (in >> pair) {
    const auto colon = pair.find(':');
    ram.emplace_back(std::stoul(pair.substr(0, colon), nullptr, 16),
                     std::uint8_t(std::stoul(pair.substr(colon + 1), nullptr, 16)));
  }
  return ram;
}

// The names of the opcode files in the fixture, for the test cases.
std::vector<std::string> File_Names() {
  std::vector<std::string> names;
  std::ifstream in(Fixture());
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("FILE ", 0) == 0) names.push_back(line.substr(5, line.find(' ', 5) - 5));
  if (names.empty()) names.push_back("missing-fixture");
  return names;
}

std::optional<Opcode_File> Load_File(const std::string& name) {
  std::ifstream in(Fixture());
  std::string line;
  std::optional<Opcode_File> file;
  while (std::getline(in, line)) {
    if (line.rfind("FILE ", 0) == 0) {
      if (file) break;
      std::istringstream head(line.substr(5));
      std::string file_name, status, mask;
      head >> file_name >> status >> mask;
      if (file_name != name) continue;
      file = Opcode_File{file_name, status, std::uint16_t(std::stoul(mask, nullptr, 16)), {}};
      continue;
    }
    if (!file || line.size() < 2) continue;
    std::istringstream rest(line.substr(2));
    switch (line[0]) {
      case 'T':
        file->tests.emplace_back();
        file->tests.back().name = line.substr(2);
        break;
      case 'B':
        for (std::string b; rest >> b;) file->tests.back().bytes.push_back(std::uint8_t(std::stoul(b, nullptr, 16)));
        break;
      case 'I':
        for (auto& r : file->tests.back().before) {
          std::string v;
          rest >> v;
          r = std::uint16_t(std::stoul(v, nullptr, 16));
        }
        std::memcpy(file->tests.back().after, file->tests.back().before, sizeof file->tests.back().after);
        break;
      case 'M': file->tests.back().ram_before = Parse_Ram(rest); break;
      case 'F':
        for (std::string kv; rest >> kv;) {
          const std::string reg = kv.substr(0, kv.find('='));
          for (int r = 0; r < kRegCount; ++r)
            if (reg == kRegName[r]) file->tests.back().after[r] = std::uint16_t(std::stoul(kv.substr(kv.find('=') + 1), nullptr, 16));
        }
        break;
      case 'N': file->tests.back().ram_after = Parse_Ram(rest); break;
    }
  }
  return file;
}

// The instruction's bytes past its prefixes: the opcode and its ModRM.
struct Decoded {
  std::uint8_t opcode = 0, modrm = 0;
  bool rep = false, f1 = false;
};
Decoded Decode(const Single_Test& t) {
  Decoded d;
  std::size_t i = 0;
  for (; i < t.bytes.size(); ++i) {
    const std::uint8_t b = t.bytes[i];
    if (b == 0xF2 || b == 0xF3) d.rep = true;
    else if (b == 0xF1) d.f1 = true;
    else if (b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E && b != 0xF0) break;
  }
  if (i < t.bytes.size()) d.opcode = t.bytes[i];
  if (i + 1 < t.bytes.size()) d.modrm = t.bytes[i + 1];
  return d;
}

// Why this file, or this test of it, does not hold on a 386; empty when it
// does.
std::string Difference_From_8086(const Opcode_File& file, const Single_Test* t) {
  const unsigned opcode = std::stoul(file.name.substr(0, 2), nullptr, 16);
  if (file.status == "undefined")
    return "an encoding the 8086 runs as another instruction: INT 6 on a 386";
  if (file.status == "fpu")
    return "with a 387 present ESC runs on the coprocessor; the 8086 alone only reads the operand";
  if (opcode >= 0x60 && opcode <= 0x6F)
    return "on a 386 these are PUSHA, POPA, BOUND, ARPL, FS:, GS:, the size prefixes, PUSH imm, IMUL imm and "
           "INS/OUTS; on the 8086 aliases of 70h-7Fh";
  if (opcode == 0xC0 || opcode == 0xC1) return "shifts by an immediate on a 386; aliases of RET imm and RET on the 8086";
  if (opcode == 0xC8 || opcode == 0xC9) return "ENTER and LEAVE on a 386; aliases of RETF imm and RETF on the 8086";
  if (opcode == 0xD6) return "the 8086's undocumented SALC, not a documented instruction of a 386";
  if (file.name.size() == 4 && opcode >= 0xD0 && opcode <= 0xD3 && file.name[3] == '6')
    return "the 8086's undocumented SETMO in the shift group's reg field 6, not a 386 instruction";
  if (file.name == "FF.7") return "an alias of PUSH on the 8086: INT 6 on a 386";
  if (!t) return "";

  const Decoded d = Decode(*t);
  const unsigned mod = d.modrm >> 6, reg = (d.modrm >> 3) & 7;
  if (d.f1) return "F1 is the 8086's alias of LOCK, on a 386 INT 1";
  if ((opcode == 0xC4 || opcode == 0xC5 || opcode == 0x8D) && mod == 3)
    return "LES, LDS or LEA with a register operand: INT 6 on a 386";
  if ((file.name == "FF.3" || file.name == "FF.5") && mod == 3)
    return "a far CALL or JMP through a register: INT 6 on a 386";
  if ((opcode == 0x8C || opcode == 0x8E) && reg >= 4)
    return "segment register 4-7: FS, GS or INT 6 on a 386, aliases of ES-DS on the 8086";
  if (opcode == 0x8E && reg == 1) return "MOV CS: INT 6 on a 386";
  if ((opcode == 0x8F || opcode == 0xC6 || opcode == 0xC7) && reg != 0)
    return "an undefined reg field the 8086 runs as POP or MOV: INT 6 on a 386";
  // The decimal adjusts: a 386 adjusts AX as a whole where the 8086 adjusts
  // AL alone, and its DAS sets CF from the borrow of the low digit's adjust.
  const unsigned al = t->before[AX] & 0xFF;
  const bool af = t->before[FLAGS] & x86::kAF, cf = t->before[FLAGS] & x86::kCF;
  const bool low_adjust = (al & 0x0F) > 9 || af;
  if (opcode == 0x37 && low_adjust && al > 0xF9) return "AAA: a 386 adds 106h to AX, the 8086 6 to AL and 1 to AH";
  if (opcode == 0x3F && low_adjust && al < 6) return "AAS: a 386 takes 6 from AX, the 8086 from AL alone";
  if (opcode == 0x2F && low_adjust && al < 6 && !cf)
    return "DAS: a 386 sets CF from the borrow of the low digit's adjust, the 8086 leaves it clear";
  if ((opcode == 0xD2 || opcode == 0xD3) && (t->before[CX] & 0xFF) >= 32)
    return "a 386 masks shift and rotate counts to 5 bits";
  if ((opcode == 0xF6 || opcode == 0xF7) && reg >= 4 && d.rep)
    return "the 8086 negates the result of a multiply or divide under a REP prefix";
  return "";
}

// The linear address of an 8086 stack slot.
std::uint32_t Stack(const std::uint16_t* regs, unsigned offset) {
  return ((std::uint32_t(regs[SS]) << 4) + ((regs[SP] + offset) & 0xFFFF)) & 0xFFFFF;
}

struct Expected_Byte {
  std::uint8_t value = 0, mask = 0xFF;
};

// The expected memory, with the 386's own results where it differs from
// the 8086 on the same instruction.
std::map<std::uint32_t, Expected_Byte> Expected_Memory(const Opcode_File& file, const Single_Test& t) {
  std::map<std::uint32_t, Expected_Byte> ram;
  for (auto [a, v] : t.ram_before) ram[a] = {v, 0xFF};
  for (auto [a, v] : t.ram_after) ram[a] = {v, 0xFF};
  const Decoded d = Decode(t);
  // Words on the 8086's stack: the slot's linear address, its segment wrap
  // kept (SS:FFFF and SS:0000 are the two bytes of the word at SS:FFFF).
  const auto slot = [&](unsigned offset) {
    const std::uint32_t lo = Stack(t.after, offset), hi = Stack(t.after, offset + 1);
    return std::pair{lo, hi};
  };
  const auto set_stack_word = [&](unsigned offset, std::uint16_t value, std::uint16_t mask) {
    auto [lo, hi] = slot(offset);
    ram[lo] = {std::uint8_t(value), std::uint8_t(mask)};
    ram[hi] = {std::uint8_t(value >> 8), std::uint8_t(mask >> 8)};
  };
  const auto stack_word = [&](unsigned offset) {
    auto [lo, hi] = slot(offset);
    return std::uint16_t(ram[lo].value | ram[hi].value << 8);
  };

  // PUSH SP: a 386 pushes SP as it was before the push, the 8086 after.
  if (d.opcode == 0x54 || (d.opcode == 0xFF && d.modrm == 0xF4)) set_stack_word(0, t.before[SP], 0xFFFF);
  // PUSHF: the flags' top four bits differ (see kCommonFlags).
  if (d.opcode == 0x9C) set_stack_word(0, stack_word(0), kCommonFlags);
  // An interrupt entered (INT, INT3, INTO, a divide error): three words
  // pushed. A divide error on a 386 pushes the address of the DIV itself
  // (its prefixes included), on the 8086 of the next instruction; the flags
  // it pushes are undefined where the instruction leaves them so.
  const bool entered = std::uint16_t(t.before[SP] - 6) == t.after[SP] &&
                       (d.opcode == 0xCC || d.opcode == 0xCD || d.opcode == 0xCE || d.opcode == 0xF6 ||
                        d.opcode == 0xF7 || d.opcode == 0xD4);
  if (entered) {
    set_stack_word(4, stack_word(4), kCommonFlags & file.flags_mask);
    if (d.opcode == 0xF6 || d.opcode == 0xF7 || d.opcode == 0xD4) set_stack_word(0, t.before[IP], 0xFFFF);
  }
  return ram;
}

std::string Flag_Names(std::uint32_t bits) {
  static const std::pair<std::uint32_t, const char*> names[] = {
      {x86::kCF, "CF"}, {x86::kPF, "PF"}, {x86::kAF, "AF"}, {x86::kZF, "ZF"}, {x86::kSF, "SF"},
      {x86::kTF, "TF"}, {x86::kIF, "IF"}, {x86::kDF, "DF"}, {x86::kOF, "OF"}};
  std::string s;
  for (auto [bit, name] : names)
    if (bits & bit) s += std::string(s.empty() ? "" : " ") + name;
  return s.empty() ? "other bits" : s;
}

// Registers by the fixture's names, in the processor's terms.
std::uint32_t& Gpr(x86::Registers& r, int reg) {
  switch (reg) {
    case AX: return r.gpr[x86::kEax];
    case BX: return r.gpr[x86::kEbx];
    case CX: return r.gpr[x86::kEcx];
    case DX: return r.gpr[x86::kEdx];
    case SP: return r.gpr[x86::kEsp];
    case BP: return r.gpr[x86::kEbp];
    case SI: return r.gpr[x86::kEsi];
    default: return r.gpr[x86::kEdi];
  }
}
std::uint16_t& Seg(x86::Registers& r, int reg) {
  switch (reg) {
    case CS: return r.seg[x86::kCs];
    case SS: return r.seg[x86::kSs];
    case DS: return r.seg[x86::kDs];
    default: return r.seg[x86::kEs];
  }
}
bool Is_Segment(int reg) { return reg == CS || reg == SS || reg == DS || reg == ES; }

// The top halves of the 32-bit registers, set to a pattern that 16-bit
// instructions must leave as it is.
std::uint32_t High_Half(int reg) { return std::uint32_t(0x5A00 + reg) << 16; }

// A step that does not end (a budget not kept, and the zeros past the
// instruction run on) is stopped within a second by the attention flag and
// fails, rather than hanging the test.
class Watchdog {
 public:
  explicit Watchdog(x86::Cpu& cpu)
      : thread_([this, &cpu](std::stop_token stop) {
          std::uint64_t seen = ~std::uint64_t(0);
          std::mutex mutex;
          std::unique_lock lock(mutex);
          std::condition_variable_any wake;
          while (!wake.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; }) &&
                 !stop.stop_requested()) {
            const std::uint64_t now = steps_.load();
            if (running_.load() && now == seen) cpu.attention = true;
            seen = now;
          }
        }) {}
  void Begin() { running_ = true; }
  void End() {
    running_ = false;
    ++steps_;
  }

 private:
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> steps_{0};
  std::jthread thread_;
};

struct Machine {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemory);
  x86::Cpu cpu{memory.data(), kMemory, Bus()};
  Watchdog watchdog{cpu};
  bool step_did_not_end = false;

  // A20 off: addresses wrap at 1 MiB as on the 8086 (FFFF:0010 is 0).
  Machine() { cpu.Set_A20(false); }

  static x86::Bus Bus() {
    x86::Bus bus;
    bus.in = [](void*, std::uint16_t) -> std::uint8_t { return 0xFF; };  // an open bus, as recorded
    bus.out = [](void*, std::uint16_t, std::uint8_t) {};
    bus.interrupt = [](void*, std::uint8_t) { return x86::Interrupt_Action::Enter_Vector; };
    return bus;
  }
};

// Runs one test; gives the first difference, or an empty string.
std::string Run_One(Machine& m, const Opcode_File& file, const Single_Test& t) {
  for (auto [a, v] : t.ram_before) {
    m.memory[a] = v;
    m.cpu.Memory_Written(a, 1);
  }
  x86::Registers& r = m.cpu.regs;
  r = x86::Registers{};
  for (int reg = 0; reg < kRegCount; ++reg) {
    if (reg == IP) r.eip = t.before[IP];
    else if (reg == FLAGS) r.eflags = (t.before[FLAGS] & kCommonFlags) | 0x0002;
    else if (Is_Segment(reg)) Seg(r, reg) = t.before[reg];
    else Gpr(r, reg) = High_Half(reg) | t.before[reg];
  }
  m.cpu.step_budget = 1;
  m.cpu.attention = false;
  m.watchdog.Begin();
  const x86::Stop_Reason why = m.cpu.Run();
  m.watchdog.End();
  m.cpu.step_budget = 0;
  m.step_did_not_end = why == x86::Stop_Reason::Attention;

  std::ostringstream diff;
  char text[160];
  if (why != x86::Stop_Reason::Stopped && why != x86::Stop_Reason::Halted)
    diff << "Run came back for another reason than the end of the step (" << int(why) << "); ";
  const Decoded d = Decode(t);
  const bool idiv_fault_recorded = (file.name == "F6.7" || file.name == "F7.7") &&
                                   std::uint16_t(t.before[SP] - 6) == t.after[SP];
  bool most_negative_quotient = false;
  for (int reg = 0; reg < kRegCount && diff.tellp() == 0; ++reg) {
    std::uint32_t got, want = t.after[reg], mask = 0xFFFF;
    if (reg == IP) got = r.eip;
    else if (reg == FLAGS) {
      got = r.eflags;
      mask = file.flags_mask & kCommonFlags;
    } else if (Is_Segment(reg)) got = Seg(r, reg);
    else {
      got = Gpr(r, reg);
      want |= High_Half(reg);
      mask = 0xFFFFFFFF;
    }
    if (((got ^ want) & mask) == 0) continue;
    // The 8086 raises a divide error for the most negative quotient (-128,
    // -32768), which a 386 returns.
    if (idiv_fault_recorded) {
      const bool wide = d.opcode == 0xF7;
      if ((wide ? (r.gpr[x86::kEax] & 0xFFFF) == 0x8000 : (r.gpr[x86::kEax] & 0xFF) == 0x80) &&
          r.seg[x86::kCs] == t.before[CS]) {
        most_negative_quotient = true;
        break;
      }
    }
    if (reg == FLAGS)
      std::snprintf(text, sizeof text, "flags %04X, expected %04X (%s)", got & 0xFFFF, want,
                    Flag_Names((got ^ want) & mask).c_str());
    else
      std::snprintf(text, sizeof text, "%s %0*X, expected %0*X", kRegName[reg], reg == IP || Is_Segment(reg) ? 4 : 8,
                    got, reg == IP || Is_Segment(reg) ? 4 : 8, want);
    diff << text;
  }
  // (The recorded divide error's stack is then not this processor's.)
  if (most_negative_quotient) diff << "the quotient a 386 returns";
  if (diff.tellp() == 0 && (r.seg[x86::kFs] != 0 || r.seg[x86::kGs] != 0 || (r.eip >> 16) != 0))
    diff << "FS, GS or the top of EIP changed";

  // Every byte of memory: the listed ones as expected, every other one
  // still zero.
  const auto ram = Expected_Memory(file, t);
  for (const auto& [a, e] : ram) {
    if (diff.tellp() == 0 && ((m.memory[a] ^ e.value) & e.mask) != 0) {
      std::snprintf(text, sizeof text, "byte at %05X: %02X, expected %02X", a, m.memory[a], e.value);
      diff << text;
    }
    m.memory[a] = 0;
  }
  static const std::vector<std::uint8_t> zeros(kMemory);
  if (std::memcmp(m.memory.data(), zeros.data(), kMemory) != 0) {
    for (std::uint32_t a = 0; a < kMemory; ++a)
      if (m.memory[a] != 0) {
        if (diff.tellp() == 0) {
          std::snprintf(text, sizeof text, "byte at %05X written (%02X) where nothing was to change", a, m.memory[a]);
          diff << text;
        }
        m.memory[a] = 0;
        m.cpu.Memory_Written(a, 1);
      }
  }
  for (const auto& [a, e] : ram) m.cpu.Memory_Written(a, 1);
  return most_negative_quotient ? "" : diff.str();
}

class Single_Step_8086 : public testing::TestWithParam<std::string> {};

TEST_P(Single_Step_8086, MatchesTheRecording) {
  const auto file = Load_File(GetParam());
  ASSERT_TRUE(file) << "no fixture " << Fixture() << " holding " << GetParam();
  if (const std::string why = Difference_From_8086(*file, nullptr); !why.empty()) GTEST_SKIP() << why;
  auto m = std::make_unique<Machine>();
  int failed = 0, skipped = 0;
  for (std::size_t i = 0; i < file->tests.size(); ++i) {
    const Single_Test& t = file->tests[i];
    if (!Difference_From_8086(*file, &t).empty()) {
      ++skipped;
      continue;
    }
    const std::string diff = Run_One(*m, *file, t);
    if (diff.empty()) continue;
    if (++failed <= 5)
      ADD_FAILURE() << "test " << i << " \"" << t.name << "\" (" << Hex_Bytes(t.bytes) << "): " << diff;
    if (m->step_did_not_end) {
      ADD_FAILURE() << "the step did not end (stopped after a second): the rest of the file is not run";
      return;
    }
  }
  if (failed > 5) ADD_FAILURE() << failed << " of " << file->tests.size() << " tests differ";
  EXPECT_LT(skipped, int(file->tests.size())) << "every test of the file skipped";
}

std::string Case_Name(const testing::TestParamInfo<std::string>& info) {
  std::string s = "op_" + info.param;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Opcodes, Single_Step_8086, testing::ValuesIn(File_Names()), Case_Name);

}  // namespace
