/*
 * Boots a headless machine over a fresh host folder and runs code on it as a whole program. The
 * constructor turns NAME=value entries into settings, and the destructor shuts the machine down
 * before it deletes the folder. A test body reaches its program main through file-level variables,
 * which also carry back whether it returned, so one body can run at a time. The two body runners
 * judge the end from that flag and the exit code.
 */
#include "machine_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "machine/boot.h"

namespace {
std::filesystem::path Make_Temp_Dir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in templ itself, so the string returned below is
  // the folder's real path.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}
std::function<void()>* current_body = nullptr;
bool body_returned = false;
void Body_Main(const std::vector<std::string>&) {
  (*current_body)();
  // Reached only when the body comes back by itself. This tells a plain return from a program that
  // ended early with the same exit code.
  body_returned = true;
}

struct Body_Result {
  bool returned;
  int code;
};

Body_Result Run_As_Program(std::function<void()>& body) {
  current_body = &body;
  body_returned = false;
  const int code = rt::Run_Program(Body_Main, {});
  current_body = nullptr;
  return {body_returned, code};
}
}  // namespace

Test_Machine::Test_Machine(std::vector<std::string> environment, bool boot) : dir(Make_Temp_Dir()) {
  std::vector<std::string> env = {"DOSDRIVES=C=" + dir.string(), "DOSCLOCK=1992-03-02T13:05:09",
                                  "DOSLOCKS=", "PATH=/usr/bin:/bin", "HOME=" + dir.string()};
  for (auto& e : environment) {
    bool replaced = false;
    // Only the part before '=' is compared, so a given DOSCLOCK entry takes the place of the
    // default one, while a new name is appended.
    for (auto& have : env)
      if (have.substr(0, have.find('=')) == e.substr(0, e.find('='))) { have = e; replaced = true; }
    if (!replaced) env.push_back(e);
  }
  std::string error;
  if (!machine::Parse_Settings(env, dir.string(), config, error)) throw std::runtime_error(error);
  if (boot) Boot();
}

Test_Machine::~Test_Machine() {
  machine::Shut_Down();
  std::error_code ec;
  // A test may have taken rights away from the folder, which would stop the removal. Errors go
  // into ec, so a failed cleanup does not throw from the destructor.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir, ec);
}

void Test_Machine::Boot() { machine::Boot(config, machine::Presentation::Headless, headless::Fresh_Host()); }

int Test_Machine::Run(rt::Program_Main main, const std::vector<std::string>& args) {
  return rt::Run_Program(main, args);
}

int Test_Machine::Run_Body(std::function<void()> body, std::source_location where) {
  const Body_Result r = Run_As_Program(body);
  if (!r.returned)
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the program ended with exit code " << r.code << " before the body returned "
        << rt::Error_Report();
  return r.code;
}

void Test_Machine::Run_Body_Ending(int exit_code, std::function<void()> body, std::source_location where) {
  const Body_Result r = Run_As_Program(body);
  if (r.returned)
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the body returned; the program should have ended with exit code " << exit_code;
  else if (r.code != exit_code)
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the program ended with exit code " << r.code << ", not " << exit_code << " " << rt::Error_Report();
}

void Test_Machine::Write_File(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Test_Machine::Read_File(const std::string& name) const { return Slurp(dir / name); }

bool Test_Machine::Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
