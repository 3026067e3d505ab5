#include "machine/cpu_unicorn.h"

#include <dlfcn.h>

namespace cpu {

namespace {
template <typename F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

bool Load(Unicorn_Api& api) {
  void* lib = dlopen("libunicorn.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return false;
  return Bind(lib, "uc_open", api.open) && Bind(lib, "uc_close", api.close) &&
         Bind(lib, "uc_mem_map_ptr", api.mem_map_ptr) && Bind(lib, "uc_hook_add", api.hook_add) &&
         Bind(lib, "uc_reg_read", api.reg_read) && Bind(lib, "uc_reg_write", api.reg_write) &&
         Bind(lib, "uc_reg_read_batch", api.reg_read_batch) && Bind(lib, "uc_reg_write_batch", api.reg_write_batch) &&
         Bind(lib, "uc_emu_start", api.emu_start) && Bind(lib, "uc_emu_stop", api.emu_stop) &&
         Bind(lib, "uc_ctl", api.ctl) && Bind(lib, "uc_context_alloc", api.context_alloc) &&
         Bind(lib, "uc_context_save", api.context_save) && Bind(lib, "uc_context_restore", api.context_restore) &&
         Bind(lib, "uc_context_free", api.context_free);
}
}  // namespace

const Unicorn_Api* Unicorn() {
  static Unicorn_Api api{};
  static const bool loaded = Load(api);
  return loaded ? &api : nullptr;
}

}  // namespace cpu
