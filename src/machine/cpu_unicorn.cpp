#include "machine/cpu_unicorn.h"

#include <dlfcn.h>

#include <string>

#include "host/files.h"
#include "host/process.h"

namespace cpu {

namespace {

constexpr const char* kModule = "tolvane-cpu.so";
constexpr const char* kSharedLibrary = "libunicorn.so.2";

std::string source;

template <typename F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

bool Bind_All(void* lib, Unicorn_Api& api) {
  return Bind(lib, "uc_open", api.open) && Bind(lib, "uc_close", api.close) &&
         Bind(lib, "uc_mem_map_ptr", api.mem_map_ptr) && Bind(lib, "uc_hook_add", api.hook_add) &&
         Bind(lib, "uc_reg_read", api.reg_read) && Bind(lib, "uc_reg_write", api.reg_write) &&
         Bind(lib, "uc_reg_read_batch", api.reg_read_batch) && Bind(lib, "uc_reg_write_batch", api.reg_write_batch) &&
         Bind(lib, "uc_emu_start", api.emu_start) && Bind(lib, "uc_emu_stop", api.emu_stop) &&
         Bind(lib, "uc_ctl", api.ctl) && Bind(lib, "uc_context_alloc", api.context_alloc) &&
         Bind(lib, "uc_context_save", api.context_save) && Bind(lib, "uc_context_restore", api.context_restore) &&
         Bind(lib, "uc_context_free", api.context_free);
}

bool Load_From(const std::string& file, Unicorn_Api& api) {
  void* lib = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return false;
  if (!Bind_All(lib, api)) {
    dlclose(lib);
    return false;
  }
  source = file;
  return true;
}

// The module sits in the folder that holds the programs' folders: the
// program's own folder (the build's top, where the test programs' parent
// is) or the one above it (disk/ and z/). Only those two are looked in, never
// a path compiled in, so an installed program loads no code from where the
// build once was.
bool Load_Module(Unicorn_Api& api) {
  std::string folder = host::Own_Folder();
  for (int up = 0; up < 2 && !folder.empty(); ++up) {
    const std::string file = folder + "/" + kModule;
    if (host::files::File_Present(file) && Load_From(file, api)) return true;
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos || slash == 0 ? "" : folder.substr(0, slash);
  }
  return false;
}

bool Load(Unicorn_Api& api) { return Load_Module(api) || Load_From(kSharedLibrary, api); }

}  // namespace

const Unicorn_Api* Unicorn() {
  static Unicorn_Api api{};
  static const bool loaded = Load(api);
  return loaded ? &api : nullptr;
}

const char* Unicorn_Source() { return source.c_str(); }

}  // namespace cpu
