// Boots the machine part by part, in the order DOS and the BIOS come up.
#include "machine/boot.h"

#include "host/stream_out.h"
#include "host/terminal.h"
#include "machine/bios_internal.h"
#include "machine/boot_parts.h"
#include "machine/cpu_internal.h"
#include "machine/dos_int21.h"
#include "machine/dos_internal.h"
#include "machine/dos_load.h"
#include "machine/ems_internal.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/rt_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace machine {

namespace {
Presentation how = Presentation::Headless;
bool booted = false;

// DOS's own critical error handler: it fails the call (the user of a bare
// DOS would be asked; a machine without a program answers fail).
void Dos_Critical(Regs& r) { r.set_al(3); }
}  // namespace

void Boot(const machine::Settings& c, Presentation p, host::Screen_Host* screen) {
  if (booted) Shut_Down();
  how = p;
  mem::Clear_All();
  parts::Init_Vectors();
  parts::Init_Cpu();
  parts::Init_Dos(c);
  parts::Init_Ems(c);
  parts::Init_Video(c, p);
  parts::Init_Keyboard(c);
  parts::Init_Clock(c);
  parts::Init_Screen(p, screen);
  booted = true;
}

Presentation How() { return how; }

void Shut_Down() {
  if (!booted) return;
  booted = false;
  parts::Shut_Screen();
  parts::Shut_Dos();
}

namespace parts {

void Init_Vectors() {
  // Every vector points at a bare IRET in the ROM until something takes it.
  for (int n = 0; n < 256; ++n) ivt::Set_Vector(std::uint8_t(n), cpu::kBareIret);
  ivt::Set_Vector(0x24, ivt::Entry_Point(Dos_Critical));
}

void Init_Dos(const machine::Settings& c) {
  dos::load::Install();
  dos::internal::Boot(c);
  dos::int21::Install();
  rt::internal::Boot_Reset();
}

void Init_Ems(const machine::Settings& c) { ems::internal::Boot(c); }

void Shut_Dos() { dos::internal::Shut(); }

void Init_Screen(Presentation how, host::Screen_Host* screen) {
  if (how == Presentation::Terminal) {
    std::string error;
    int code = 1;
    screen = host::Terminal_Open(error, &code);
    if (!screen) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(code);
    }
  }
  bios::hw::Attach_Host(screen);
}

void Shut_Screen() {
  host::Stream_Flush();   // the program's last text, before anything said after it
  bios::hw::Attach_Host(nullptr);
  host::Terminal_Close();
}

}  // namespace parts
}  // namespace machine
