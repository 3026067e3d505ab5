// Unicorn, loaded when the first DOS program runs rather than when a program
// of the machine starts: the library is large, and binding it at every start
// of COMMAND (which runs for every command of a menu entry) cost a few
// milliseconds that most runs never use.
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

}  // namespace cpu
