/*
 * Works out where the user's folder, the settings file and the installed files lie. Home feeds the
 * two user paths whenever their XDG variable is unset or relative. The installed paths start from
 * the running binary instead, so an installation can move as long as its subfolders keep their
 * places relative to each other.
 */
#include "folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace cli {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string Xdg(const char* name, const char* fallback_below_home) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return Home() + "/" + fallback_below_home;
}

}  // namespace

std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') return h;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

std::string Data_Folder() { return Xdg("XDG_DATA_HOME", ".local/share") + "/tolvane"; }

std::string Settings_File() { return Xdg("XDG_CONFIG_HOME", ".config") + "/tolvane/tolvane.conf"; }

std::string Installed_Tree(std::string& error) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = "cannot find where tolvane is installed: " + ec.message();
    return "";
  }
  // Two steps up from the binary, then down: /opt/t/bin/tolvane gives /opt/t/lib/tolvane.
  // Menu_Text_Program climbs from that tree in the same way, to
  // /opt/t/libexec/tolvane/MENUTEXT.EXE.
  const std::filesystem::path tree = self.parent_path().parent_path() / "lib" / "tolvane";
  for (const std::filesystem::path& part : {tree / "disk/TOLVANE.EXE", tree / "z/COMMAND.COM",
                                            std::filesystem::path(Menu_Text_Program(tree.string()))}) {
    if (!std::filesystem::exists(part)) {
      error = "the installation is incomplete: " + part.lexically_normal().string() + " is missing";
      return "";
    }
  }
  return tree.string();
}

std::string Menu_Text_Program(const std::string& tree) {
  return (std::filesystem::path(tree).parent_path().parent_path() / "libexec" / "tolvane" / "MENUTEXT.EXE")
      .string();
}

}  // namespace cli
