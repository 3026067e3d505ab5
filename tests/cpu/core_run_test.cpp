// The core between and around instructions: the single-step trap, a REP
// string stopped by the attention flag and resumed, the A20 line, the ROM,
// the graphics window, code that rewrites itself, and interrupt hooks that
// throw or run guest code of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core_machine.h"

namespace {

using namespace x86;

// Runs with no step budget, as the machine does (the path where
// instructions go back to back); a watchdog raises the attention flag
// should the run not end, so a fault shows as a failure, not a hang.
Stop_Reason Run_Free(Core_Machine& m) {
  struct Watchdog {
    std::atomic<bool> done{false};
    std::thread dog;
    explicit Watchdog(Core_Machine& m)
        : dog([this, &m] {
            for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) m.cpu->attention = true;
          }) {}
    ~Watchdog() {
      done = true;
      dog.join();
    }
  } watchdog(m);
  return m.cpu->Run();
}

void Set_Vector(Core_Machine& m, int n, std::uint16_t seg, std::uint16_t off) {
  m.memory[n * 4] = std::uint8_t(off);
  m.memory[n * 4 + 1] = std::uint8_t(off >> 8);
  m.memory[n * 4 + 2] = std::uint8_t(seg);
  m.memory[n * 4 + 3] = std::uint8_t(seg >> 8);
}

TEST(Core_Run, SingleStepTrapsAfterEachInstructionButNotInsideAnInterrupt) {
  Core_Machine m;
  m.Load({
      0x9C,              // 00 pushf
      0x58,              // 01 pop ax
      0x80, 0xCC, 0x01,  // 02 or ah, 1
      0x50,              // 05 push ax
      0x9D,              // 06 popf: sets TF, no trap after it
      0x90,              // 07 nop: trap, IP 08
      0xCD, 0x80,        // 08 int 80h: enters the handler (IRET), which is not stepped
      0x90,              // 0A nop: trap, IP 0B
      0x8C, 0xD0,        // 0B mov ax, ss: trap, IP 0D
      0x8E, 0xD0,        // 0D mov ss, ax: no trap after it
      0x90,              // 0F nop: trap, IP 10
      0xF4,              // 10 hlt: trap, IP 11
  });
  m.memory[0x10050] = 0xCF;  // the handler: iret
  Set_Vector(m, 0x80, 0x1000, 0x0050);
  m.answer = [](std::uint8_t v) { return v == 1 ? Interrupt_Action::Handled : Interrupt_Action::Enter_Vector; };
  EXPECT_EQ(int(m.Run()), int(Stop_Reason::Halted));
  const std::vector<std::pair<int, std::uint32_t>> want = {{1, 0x08}, {0x80, 0x0A}, {1, 0x0B},
                                                           {1, 0x0D}, {1, 0x10},    {1, 0x11}};
  ASSERT_EQ(m.asked.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(m.asked[i].vector, want[i].first) << i;
    EXPECT_EQ(m.asked[i].ip, want[i].second) << i;
  }
}

TEST(Core_Run, AttentionWaitsOneInstructionAfterMovSs) {
  Core_Machine m;
  m.Load({0x8C, 0xD0, 0x8E, 0xD0, 0x90, 0x90, 0xF4});  // mov ax, ss; mov ss, ax; nop; nop; hlt
  m.cpu->regs.eip = 2;
  m.cpu->step_budget = 1;
  m.cpu->Run();  // mov ss, ax
  m.cpu->step_budget = 0;
  m.cpu->attention = true;
  EXPECT_EQ(int(m.cpu->Run()), int(Stop_Reason::Attention));
  EXPECT_EQ(m.cpu->regs.eip, 5u) << "the nop after MOV SS runs first";
  EXPECT_EQ(int(m.cpu->Run()), int(Stop_Reason::Attention));
  EXPECT_EQ(m.cpu->regs.eip, 5u) << "then the flag is seen before each instruction";
}

// A REP MOVSB from ordinary memory into the graphics window: a block, then
// byte by byte through the hook, which raises the attention flag on its
// third byte. The instruction stops with IP at its first prefix, resumes
// from where it stopped, and every byte arrives once, in order.
TEST(Core_Run, ARepStringStoppedByAttentionResumesWhereItStopped) {
  struct Window {
    Core_Machine* m = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
  } window;
  Bus bus;
  bus.context = &window;
  bus.mmio_from = 0xA0000;
  bus.mmio_to = 0xB0000;
  bus.mmio_read = [](void*, std::uint32_t) -> std::uint8_t { return 0; };
  bus.mmio_write = [](void* self, std::uint32_t at, std::uint8_t v) {
    auto* w = static_cast<Window*>(self);
    w->writes.emplace_back(at, v);
    if (w->writes.size() == 3) w->m->cpu->attention = true;
  };
  Core_Machine m(bus);
  window.m = &m;
  m.Load({0x90, 0x3E, 0xF3, 0xA4, 0xF4});  // nop; rep movsb ds:
  for (std::uint32_t i = 0; i < 0x1000; ++i) m.memory[0x11000 + i] = std::uint8_t(i * 7);
  m.cpu->regs.seg[kEs] = 0x9F00;
  m.cpu->regs.gpr[kEsi] = 0x1000;
  m.cpu->regs.gpr[kEdi] = 0x00F0;  // 9F0F0: F10h bytes below the window
  m.cpu->regs.gpr[kEcx] = 0x1000;

  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Attention));
  EXPECT_EQ(m.cpu->regs.eip, 1u);
  EXPECT_EQ(m.cpu->regs.gpr[kEcx], 0x1000u - 0xF13);
  EXPECT_EQ(m.cpu->regs.gpr[kEsi], 0x1000u + 0xF13);
  EXPECT_EQ(m.cpu->regs.gpr[kEdi], 0x00F0u + 0xF13);

  m.cpu->attention = false;
  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted));
  EXPECT_EQ(m.cpu->regs.gpr[kEcx], 0u);
  for (std::uint32_t i = 0; i < 0xF10; ++i) ASSERT_EQ(m.memory[0x9F0F0 + i], std::uint8_t(i * 7)) << i;
  ASSERT_EQ(window.writes.size(), 0xF0u);
  for (std::uint32_t i = 0; i < 0xF0; ++i) {
    EXPECT_EQ(window.writes[i].first, 0xA0000 + i);
    EXPECT_EQ(window.writes[i].second, std::uint8_t((0xF10 + i) * 7));
  }
  EXPECT_EQ(m.memory[0xA0000], 0) << "the window's bytes are the hook's, not the buffer's";
}

TEST(Core_Run, TheGraphicsWindowGoesThroughItsHooksByteByByte) {
  struct Window {
    std::vector<std::uint32_t> reads;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
  } window;
  Bus bus;
  bus.context = &window;
  bus.mmio_from = 0xA0000;
  bus.mmio_to = 0xB0000;
  bus.mmio_read = [](void* self, std::uint32_t at) {
    static_cast<Window*>(self)->reads.push_back(at);
    return std::uint8_t(at ^ 0x5A);
  };
  bus.mmio_write = [](void* self, std::uint32_t at, std::uint8_t v) {
    static_cast<Window*>(self)->writes.emplace_back(at, v);
  };
  Core_Machine m(bus);
  // mov ax, [es:10h]; mov [es:20h], ax; mov cx, 2; mov di, 30h; rep stosw; hlt
  m.Load({0x26, 0xA1, 0x10, 0x00, 0x26, 0xA3, 0x20, 0x00, 0xB9, 0x02, 0x00, 0xBF, 0x30, 0x00, 0xF3, 0xAB, 0xF4});
  m.cpu->regs.seg[kEs] = 0xA000;
  EXPECT_EQ(int(m.Run()), int(Stop_Reason::Halted));
  EXPECT_EQ(window.reads, (std::vector<std::uint32_t>{0xA0010, 0xA0011}));
  const std::uint8_t lo = 0x10 ^ 0x5A, hi = 0x11 ^ 0x5A;
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> want = {
      {0xA0020, lo}, {0xA0021, hi}, {0xA0030, lo}, {0xA0031, hi}, {0xA0032, lo}, {0xA0033, hi}};
  EXPECT_EQ(window.writes, want);
}

TEST(Core_Run, TheA20LineWrapsAddressesAt1MiBWhenOff) {
  struct Case {
    bool a20;
    std::uint8_t byte_above;  // what the second byte of the word reads
    std::uint32_t stores_at;  // where the last two bytes of the REP STOSB land
  };
  for (const Case& c : {Case{false, 0x11, 0x00000}, Case{true, 0x22, 0x100000}}) {
    Core_Machine m;
    // mov ax, [es:0Fh]; mov di, 0Eh; mov cx, 4; mov al, 77h; rep stosb; hlt
    m.Load({0x26, 0xA1, 0x0F, 0x00, 0xBF, 0x0E, 0x00, 0xB9, 0x04, 0x00, 0xB0, 0x77, 0xF3, 0xAA, 0xF4});
    m.cpu->Set_A20(c.a20);
    m.cpu->regs.seg[kEs] = 0xFFFF;
    m.memory[0xFFFFF] = 0x33;
    m.memory[0x00000] = 0x11;
    m.memory[0x100000] = 0x22;
    EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted));
    EXPECT_EQ(m.cpu->regs.gpr[kEax] & 0xFF00, std::uint32_t(c.byte_above) << 8) << c.a20;
    EXPECT_EQ(m.memory[0xFFFFE], 0x77);
    EXPECT_EQ(m.memory[0xFFFFF], 0x77);
    EXPECT_EQ(m.memory[c.stores_at], 0x77) << c.a20;
    EXPECT_EQ(m.memory[c.stores_at + 1], 0x77) << c.a20;
    EXPECT_EQ(m.memory[c.a20 ? 0x00001 : 0x100001], 0) << c.a20;
  }
}

TEST(Core_Run, WritesIntoTheRomAreIgnored) {
  Core_Machine m;
  m.cpu->Set_Rom(0xF0000, 0x100000);
  // mov word [es:0Fh], 1234h (ES EFFF: EFFFF and F0000); mov di, 0; mov cx, 20h; mov al, 99h; rep stosb; hlt
  m.Load({0x26, 0xC7, 0x06, 0x0F, 0x00, 0x34, 0x12, 0xBF, 0x00, 0x00, 0xB9, 0x20, 0x00, 0xB0, 0x99, 0xF3, 0xAA, 0xF4});
  m.cpu->regs.seg[kEs] = 0xEFFF;
  m.memory[0xF0000] = 0xAB;
  m.memory[0xF0001] = 0xCD;
  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted));
  for (std::uint32_t a = 0xEFFF0; a < 0xF0000; ++a) EXPECT_EQ(m.memory[a], 0x99) << std::hex << a;
  EXPECT_EQ(m.memory[0xF0000], 0xAB);
  EXPECT_EQ(m.memory[0xF0001], 0xCD);
  EXPECT_EQ(m.memory[0xF000F], 0);
  EXPECT_EQ(m.cpu->regs.gpr[kEdi], 0x20u);
}

TEST(Core_Run, AStoreIntoCodeIsSeenByTheNextInstruction) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    std::uint8_t al;
  };
  const Case cases[] = {
      // mov byte [6], 42h; mov al, 0 (its immediate is byte 6); hlt
      {"a store into the next instruction's immediate", {0xC6, 0x06, 0x06, 0x00, 0x42, 0xB0, 0x00, 0xF4}, 0x42},
      // mov di, 0Ch; mov cx, 2; mov al, 40h; rep stosb (two INC AX over the HLTs at 0C); nop; nop; hlt; hlt; hlt
      {"a REP STOSB over the code after it",
       {0xBF, 0x0C, 0x00, 0xB9, 0x02, 0x00, 0xB0, 0x40, 0xF3, 0xAA, 0x90, 0x90, 0xF4, 0xF4, 0xF4},
       0x42},
  };
  for (const Case& c : cases) {
    Core_Machine m;
    m.Load(c.code);
    EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted)) << c.what;
    EXPECT_EQ(m.cpu->regs.gpr[kEax] & 0xFF, c.al) << c.what;
  }
}

// The hook sees the registers as they stand after INT n, flags included,
// and when it throws they stay so; the run goes on from there.
TEST(Core_Run, AHookThatThrowsLeavesTheRegistersAsItSawThem) {
  Core_Machine m;
  m.Load({0x3C, 0x01, 0xCD, 0x21, 0xB3, 0x05, 0xF4});  // cmp al, 1 (CF: AL is 0); int 21h; mov bl, 5; hlt
  m.answer = [](std::uint8_t) -> Interrupt_Action { throw std::runtime_error("ended by the machine"); };
  EXPECT_THROW(Run_Free(m), std::runtime_error);
  EXPECT_EQ(m.cpu->regs.eip, 4u);
  EXPECT_TRUE(m.cpu->regs.eflags & kCF);
  EXPECT_EQ(m.cpu->regs.gpr[kEsp], 0xFFFEu) << "no frame pushed";
  m.answer = [](std::uint8_t) { return Interrupt_Action::Handled; };
  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted));
  EXPECT_EQ(m.cpu->regs.gpr[kEbx] & 0xFF, 5u);
}

// A hook may run guest code of its own on the same processor (a nested
// EXEC, a call into the program) and restore the registers after.
TEST(Core_Run, AHookMayRunNestedGuestCode) {
  Core_Machine m;
  // at 1000:0: mov ax, 1; int 21h; add ax, 1; hlt.  At 2000:0: mov ax, 99h; mov bx, 7; hlt
  m.Load({0xB8, 0x01, 0x00, 0xCD, 0x21, 0x83, 0xC0, 0x01, 0xF4});
  const std::uint8_t inner[] = {0xB8, 0x99, 0x00, 0xBB, 0x07, 0x00, 0xF4};
  std::memcpy(&m.memory[0x20000], inner, sizeof inner);
  std::uint32_t inner_bx = 0;
  m.answer = [&](std::uint8_t) {
    const Registers saved = m.cpu->regs;
    m.cpu->regs.seg[kCs] = 0x2000;
    m.cpu->regs.eip = 0;
    EXPECT_EQ(int(m.cpu->Run()), int(Stop_Reason::Halted));
    inner_bx = m.cpu->regs.gpr[kEbx];
    m.cpu->regs = saved;
    m.cpu->regs.gpr[kEax] = (saved.gpr[kEax] & 0xFFFF0000) | 0x40;
    return Interrupt_Action::Handled;
  };
  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted));
  EXPECT_EQ(inner_bx & 0xFFFF, 7u);
  EXPECT_EQ(m.cpu->regs.gpr[kEax] & 0xFFFF, 0x41u);
  EXPECT_EQ(m.cpu->regs.seg[kCs], 0x1000);
  EXPECT_EQ(m.cpu->regs.eip, 9u);
}

TEST(Core_Run, RequestStopEndsTheRunAtTheNextInstruction) {
  Core_Machine m;
  m.Load({0xCD, 0x21, 0x90, 0xF4});
  m.answer = [&](std::uint8_t) {
    m.cpu->Request_Stop();
    return Interrupt_Action::Handled;
  };
  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Stopped));
  EXPECT_EQ(m.cpu->regs.eip, 2u);
  EXPECT_EQ(int(Run_Free(m)), int(Stop_Reason::Halted)) << "the request is spent";
}

TEST(Core_Run, EnterVectorPushesAFrameAsIntDoes) {
  Core_Machine m;
  Set_Vector(m, 8, 0x3000, 0x0010);
  m.cpu->regs.eip = 0x1234;
  m.cpu->regs.eflags = 0x0202 | kCF;
  m.cpu->Enter_Vector(8);
  EXPECT_EQ(m.cpu->regs.seg[kCs], 0x3000);
  EXPECT_EQ(m.cpu->regs.eip, 0x10u);
  EXPECT_EQ(m.cpu->regs.eflags & kIF, 0u);
  EXPECT_EQ(m.cpu->regs.gpr[kEsp], 0xFFF8u);
  const std::uint32_t top = 0x10000 + 0xFFF8;
  EXPECT_EQ(m.memory[top] | m.memory[top + 1] << 8, 0x1234);
  EXPECT_EQ(m.memory[top + 2] | m.memory[top + 3] << 8, 0x1000);
  EXPECT_EQ(m.memory[top + 4] | m.memory[top + 5] << 8, 0x0203);
}

// Back to back (the machine's path) and one instruction at a time (the
// tests' path) are two ways through the decoder: a loop of prefixed, 16-
// and 32-bit, memory, stack, call and string instructions ends the same in
// both, registers and memory alike.
TEST(Core_Run, BackToBackEndsAsOneAtATimeDoes) {
  std::vector<std::uint8_t> code;
  auto emit = [&](std::initializer_list<std::uint8_t> bytes) { code.insert(code.end(), bytes); };
  emit({0xB9, 0xC8, 0x00});        // mov cx, 200
  emit({0x31, 0xDB});              // xor bx, bx
  emit({0xBE, 0x00, 0x04});        // mov si, 400h
  emit({0xBF, 0x00, 0x08});        // mov di, 800h
  const std::size_t loop = code.size();
  emit({0x89, 0xC8});              // mov ax, cx
  emit({0x6B, 0xC0, 0x07});        // imul ax, ax, 7
  emit({0x31, 0x04});              // xor [si], ax
  emit({0x03, 0x1C});              // add bx, [si]
  emit({0x26, 0x89, 0x1D});        // mov [es:di], bx
  emit({0xC1, 0xC3, 0x03});        // rol bx, 3
  emit({0x46});                    // inc si
  emit({0x83, 0xC7, 0x02});        // add di, 2
  emit({0x66, 0x01, 0xD8});        // add eax, ebx
  emit({0x66, 0x0F, 0xAF, 0xC3});  // imul eax, ebx
  emit({0x3D, 0x00, 0x10});        // cmp ax, 1000h
  emit({0x72, 0x02});              // jb +2
  emit({0x29, 0xC3});              // sub bx, ax
  emit({0x53});                    // push bx
  const std::size_t call = code.size();
  emit({0xE8, 0x00, 0x00});        // call f
  emit({0x5A});                    // pop dx
  emit({0x0F, 0x9C, 0xC2});        // setl dl
  emit({0xE2, std::uint8_t(loop - (code.size() + 2))});  // loop
  emit({0xB9, 0x40, 0x00});        // mov cx, 40h
  emit({0xBE, 0x00, 0x04});        // mov si, 400h
  emit({0xBF, 0x00, 0x0A});        // mov di, 0A00h
  emit({0xF3, 0xA5});              // rep movsw
  emit({0xFD, 0xB9, 0x10, 0x00});  // std; mov cx, 10h
  emit({0xF3, 0xA4, 0xFC});        // rep movsb; cld
  emit({0xF4});                    // hlt
  const std::size_t f = code.size();
  emit({0x11, 0xD0, 0x9C, 0x5A, 0xC3});  // f: adc ax, dx; pushf; pop dx; ret
  const std::uint16_t rel = std::uint16_t(f - (call + 3));
  code[call + 1] = std::uint8_t(rel);
  code[call + 2] = std::uint8_t(rel >> 8);

  Core_Machine stepped, free;
  for (Core_Machine* m : {&stepped, &free}) {
    m->Load(code);
    m->cpu->regs.seg[kEs] = 0x2000;
    for (int i = 0; i < 0x200; ++i) m->memory[0x10400 + i] = std::uint8_t(i * 13 + 5);
  }
  Stop_Reason why = Stop_Reason::Stopped;
  for (int i = 0; i < 100000 && why == Stop_Reason::Stopped; ++i) why = stepped.Run(1);
  EXPECT_EQ(int(why), int(Stop_Reason::Halted));
  EXPECT_EQ(int(Run_Free(free)), int(Stop_Reason::Halted));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(free.cpu->regs.gpr[i], stepped.cpu->regs.gpr[i]) << "register " << i;
  EXPECT_EQ(free.cpu->regs.eip, stepped.cpu->regs.eip);
  EXPECT_EQ(free.cpu->regs.eflags, stepped.cpu->regs.eflags);
  EXPECT_TRUE(free.memory == stepped.memory);
  EXPECT_NE(free.memory[0x20800], 0) << "the loop ran";
}

}  // namespace
