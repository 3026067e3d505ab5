// Unicorn, loaded when the first DOS program runs rather than when a program
// of the machine starts: binding it at every start of COMMAND (which runs for
// every command of a menu entry) would cost what most runs never use.
//
// What is loaded is the machine's own engine module, tolvane-cpu.so, laid out
// beside the programs' folders (disk/, z/) as built and as installed: Unicorn's
// static library linked with only the uc_* calls exported, so its references
// to itself are settled when the module is linked. Debian's libunicorn.so.2
// exports every function of the emulator inside it, and loading that binds
// some 37,000 symbols, about 10 ms, longer than a small DOS program takes to
// run; the module loads in about 1.5 ms. Where the module is missing the
// shared library serves.
#pragma once
#include <unicorn/unicorn.h>

namespace cpu {

struct Unicorn_Api {
  decltype(&::uc_open) open;
  decltype(&::uc_close) close;
  decltype(&::uc_mem_map_ptr) mem_map_ptr;
  decltype(&::uc_hook_add) hook_add;
  decltype(&::uc_reg_read) reg_read;
  decltype(&::uc_reg_write) reg_write;
  decltype(&::uc_reg_read_batch) reg_read_batch;
  decltype(&::uc_reg_write_batch) reg_write_batch;
  decltype(&::uc_emu_start) emu_start;
  decltype(&::uc_emu_stop) emu_stop;
  decltype(&::uc_ctl) ctl;
  decltype(&::uc_context_alloc) context_alloc;
  decltype(&::uc_context_save) context_save;
  decltype(&::uc_context_restore) context_restore;
  decltype(&::uc_context_free) context_free;
};

// The library's calls, or null when it cannot be loaded.
const Unicorn_Api* Unicorn();

// The file the calls came from (the module's path or the shared library's
// name), empty before the first load or when none could be loaded.
const char* Unicorn_Source();

}  // namespace cpu
