#include "layout.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace cli {

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies beside the target first and renames it into place, so that an
// interrupted copy never leaves half a file under the real name.
bool Copy(const fs::path& from, const fs::path& to, fs::perms perms, std::string& error) {
  const fs::path beside = to.string() + ".new";
  std::error_code ec;
  fs::copy_file(from, beside, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(beside, perms, ec);
  if (!ec) fs::rename(beside, to, ec);
  if (ec) {
    fs::remove(beside);
    error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool Lay_Out(const std::string& folder, const std::string& disk, std::string& error) {
  std::error_code ec;
  const fs::path dir(folder), src(disk);
  if (!fs::is_directory(dir)) {
    // Private, as XDG folders are: the menus can hold passwords.
    const mode_t old = umask(077);
    fs::create_directories(dir, ec);
    umask(old);
    if (ec) {
      error = "cannot make " + folder + ": " + ec.message();
      return false;
    }
  }
  constexpr auto kProgram = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  constexpr auto kPlain = fs::perms::owner_read | fs::perms::owner_write;
  if (!fs::exists(dir / "TOLVANE.EXE") || Contents(dir / "TOLVANE.EXE") != Contents(src / "TOLVANE.EXE"))
    if (!Copy(src / "TOLVANE.EXE", dir / "TOLVANE.EXE", kProgram, error)) return false;
  const struct { const char* from; const char* to; } kData[] = {
      {"GO.BAT", "GO.BAT"}, {"MENUCOLS.DAT", "MENUCOLS.DAT"}, {"DEFAULT.DAT", "KERLOM.DAT"}};
  for (const auto& f : kData)
    if (!fs::exists(dir / f.to) && !Copy(src / f.from, dir / f.to, kPlain, error)) return false;
  return true;
}

}  // namespace cli
