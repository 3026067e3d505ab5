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

bool Write(const fs::path& to, const std::string& text, fs::perms perms, std::string& error) {
  const fs::path beside = to.string() + ".new";
  std::error_code ec;
  {
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  if (!ec) fs::permissions(beside, perms, ec);
  if (!ec) fs::rename(beside, to, ec);
  if (ec) {
    fs::remove(beside);
    error = "cannot write " + to.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The folder's TOLVANE.EXE: a host script that starts the installed one, so
// the folder holds no copy of the program and an upgrade reaches it. (A
// symlink would not do: the machine follows no link out of a drive.)
std::string Starter(const fs::path& program) {
  std::string quoted;
  for (char c : program.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "#!/bin/sh\n"
         "# Starts the installed TOLVANE; the tolvane command writes this file.\n"
         "exec '" + quoted + "' \"$@\"\n";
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
  // The DOS set is plain data to the host: the machine tells a DOS program by
  // its content, so its files need no host execute bit.
  constexpr auto kDos = kPlain | fs::perms::group_read | fs::perms::others_read;
  const std::string starter = Starter(fs::absolute(src / "TOLVANE.EXE"));
  if (Contents(dir / "TOLVANE.EXE") != starter && !Write(dir / "TOLVANE.EXE", starter, kProgram, error))
    return false;
  const struct { const char* from; const char* to; } kData[] = {
      {"GO.BAT", "GO.BAT"}, {"MENUCOLS.DAT", "MENUCOLS.DAT"}, {"DEFAULT.DAT", "KERLOM.DAT"},
      {"TOOLS.DAT", "TOOLS.DAT"}};
  for (const auto& f : kData)
    if (!fs::exists(dir / f.to) && !Copy(src / f.from, dir / f.to, kPlain, error)) return false;
  // The DOS set, in C:\DOS where the shipped menu runs it.
  if (!fs::is_directory(src / "DOS")) return true;
  fs::create_directories(dir / "DOS", ec);
  if (ec) {
    error = "cannot make " + (dir / "DOS").string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(src / "DOS", ec)) {
    const fs::path to = dir / "DOS" / e.path().filename();
    if (e.is_regular_file() && !fs::exists(to) && !Copy(e.path(), to, kDos, error)) return false;
  }
  if (ec) {
    error = "cannot read " + (src / "DOS").string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace cli
