#include "unicorn_reference.h"

#include <unicorn/unicorn.h>

#include <cstdlib>
#include <cstring>

namespace {

// Our register numbers to Unicorn's, in the order of x86::Registers.
constexpr int kGpr[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                         UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
constexpr int kSeg[6] = {UC_X86_REG_ES, UC_X86_REG_CS, UC_X86_REG_SS,
                         UC_X86_REG_DS, UC_X86_REG_FS, UC_X86_REG_GS};

}  // namespace

struct Unicorn_Hooks {
  // Before each instruction: a step ends before the second instruction, or
  // for a REP string (whose elements Unicorn counts as instructions) at the
  // first instruction elsewhere. A hook of our own rather than the count
  // of uc_emu_start, which drops every translation at each start.
  // Unicorn hands INT n (INT3, INTO) to its hook instead of entering the
  // vector: entered here as a processor in real mode does, the frame's
  // bytes counted as written.
  static void On_Interrupt(uc_engine* uc, std::uint32_t vector, void* self) {
    auto* u = static_cast<Unicorn_Reference*>(self);
    std::uint32_t flags = 0, cs = 0, ip = 0, ss = 0, sp = 0;
    uc_reg_read(uc, UC_X86_REG_FLAGS, &flags);
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    uc_reg_read(uc, UC_X86_REG_IP, &ip);
    uc_reg_read(uc, UC_X86_REG_SS, &ss);
    uc_reg_read(uc, UC_X86_REG_SP, &sp);
    for (std::uint32_t word : {flags, cs, ip}) {
      sp = (sp - 2) & 0xFFFF;
      for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t at = ((ss << 4) + ((sp + i) & 0xFFFF)) & 0xFFFFF;
        u->memory_[at] = std::uint8_t(word >> (8 * i));
        u->written_.push_back(at);
      }
    }
    const std::uint8_t* entry = u->memory_ + 4 * (vector & 0xFF);
    std::uint32_t new_ip = entry[0] | entry[1] << 8, new_cs = entry[2] | entry[3] << 8;
    flags &= ~(x86::kIF | x86::kTF);
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_FLAGS, &flags);
    uc_reg_write(uc, UC_X86_REG_CS, &new_cs);
    uc_reg_write(uc, UC_X86_REG_IP, &new_ip);
  }

  static std::uint32_t On_In(uc_engine*, std::uint32_t port, int size, void*) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= std::uint32_t(Port_Byte((port + i) & 0xFFFF)) << (8 * i);
    return v;
  }
  static void On_Out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* self) {
    auto* u = static_cast<Unicorn_Reference*>(self);
    for (int i = 0; i < size; ++i) u->outs_.emplace_back(std::uint16_t(port + i), std::uint8_t(value >> (8 * i)));
  }

  static void On_Code(uc_engine* uc, std::uint64_t address, std::uint32_t, void* self) {
    auto* u = static_cast<Unicorn_Reference*>(self);
    const bool first = u->seen_++ == 0;
    if (u->rep_string_ ? address != u->start_ : !first) uc_emu_stop(uc);
  }
  static void On_Write(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* self) {
    auto* u = static_cast<Unicorn_Reference*>(self);
    for (int i = 0; i < size; ++i) u->written_.push_back(std::uint32_t(address + i));
  }
};

Unicorn_Reference::Unicorn_Reference(std::uint32_t size) : size_(size) {
  // Unicorn maps whole pages of memory that stays where it is.
  const std::uint32_t mapped = (size + 0xFFF) & ~0xFFFu;
  memory_ = static_cast<std::uint8_t*>(std::aligned_alloc(0x1000, mapped));
  if (!memory_) return;
  std::memset(memory_, 0, mapped);
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
    uc_ = nullptr;
    return;
  }
  if (uc_mem_map_ptr(uc_, 0, mapped, UC_PROT_ALL, memory_) != UC_ERR_OK) {
    uc_close(uc_);
    uc_ = nullptr;
    return;
  }
  uc_hook hook;
  uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(Unicorn_Hooks::On_Write), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(Unicorn_Hooks::On_Code), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(Unicorn_Hooks::On_Interrupt), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(Unicorn_Hooks::On_In), this, 1, 0, UC_X86_INS_IN);
  uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(Unicorn_Hooks::On_Out), this, 1, 0, UC_X86_INS_OUT);
}

Unicorn_Reference::~Unicorn_Reference() {
  if (uc_) uc_close(uc_);
  std::free(memory_);
}

void Unicorn_Reference::Code_Written(std::uint32_t from, std::uint32_t to) {
  uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t(from), std::uint64_t(to));
}

void Unicorn_Reference::Set(const x86::Registers& r) {
  for (int i = 0; i < 6; ++i) {
    std::uint32_t v = r.seg[i];
    uc_reg_write(uc_, kSeg[i], &v);
  }
  for (int i = 0; i < 8; ++i) uc_reg_write(uc_, kGpr[i], &r.gpr[i]);
  uc_reg_write(uc_, UC_X86_REG_EIP, &r.eip);
  uc_reg_write(uc_, UC_X86_REG_EFLAGS, &r.eflags);
}

x86::Registers Unicorn_Reference::Get() {
  x86::Registers r;
  for (int i = 0; i < 6; ++i) {
    std::uint32_t v = 0;
    uc_reg_read(uc_, kSeg[i], &v);
    r.seg[i] = std::uint16_t(v);
  }
  for (int i = 0; i < 8; ++i) uc_reg_read(uc_, kGpr[i], &r.gpr[i]);
  uc_reg_read(uc_, UC_X86_REG_EIP, &r.eip);
  uc_reg_read(uc_, UC_X86_REG_EFLAGS, &r.eflags);
  return r;
}

bool Unicorn_Reference::Step(bool rep_string) {
  written_.clear();
  outs_.clear();
  x86::Registers r = Get();
  // In 16-bit mode Unicorn starts at a linear address and leaves EIP
  // holding the linear address it stopped at.
  start_ = (std::uint32_t(r.seg[x86::kCs]) << 4) + r.eip;
  rep_string_ = rep_string;
  seen_ = 0;
  if (uc_emu_start(uc_, start_, 0xFFFFFFFFu, 0, 0) != UC_ERR_OK) return false;
  r = Get();
  r.eip = (r.eip - (std::uint32_t(r.seg[x86::kCs]) << 4)) & 0xFFFF;
  uc_reg_write(uc_, UC_X86_REG_EIP, &r.eip);
  return true;
}
