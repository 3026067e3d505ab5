/*
 * Makes a temporary folder, moves whole files in and out, and deletes it at destruction. While
 * path_ is empty, the file methods give up and nothing is removed.
 */
#include "host/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace host {

Scratch_Folder::~Scratch_Folder() {
  std::error_code ec;
  // With ec, a failed removal does not throw out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool Scratch_Folder::Make(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  // The X's are replaced in templ itself, so path_ takes it only after success.
  if (!mkdtemp(templ.data())) return false;  // mkdtemp makes it with mode 0700
  path_ = templ;
  return true;
}

bool Scratch_Folder::Make_Folder(const std::string& name) const {
  std::error_code ec;
  // Also false when the folder exists already; a missing parent is not made.
  return !path_.empty() && std::filesystem::create_directory(std::filesystem::path(path_) / name, ec);
}

bool Scratch_Folder::Write_File(const std::string& name, const std::string& text) const {
  if (path_.empty()) return false;
  std::ofstream out(std::filesystem::path(path_) / name, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

std::string Scratch_Folder::Read_File(const std::string& name) const {
  if (path_.empty()) return {};
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Write_Handed_File(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

}  // namespace host
