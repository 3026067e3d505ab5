#include "machine_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine/boot.h"

namespace {
std::filesystem::path Make_Temp_Dir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}
std::function<void()>* current_body = nullptr;
void Body_Main(const std::vector<std::string>&) { (*current_body)(); }
}  // namespace

Test_Machine::Test_Machine(std::vector<std::string> environment, bool boot) : dir(Make_Temp_Dir()) {
  std::vector<std::string> env = {"DOSDRIVES=C=" + dir.string(), "DOSCLOCK=1992-03-02T13:05:09",
                                  "DOSLOCKS=", "PATH=/usr/bin:/bin", "HOME=" + dir.string()};
  for (auto& e : environment) {
    bool replaced = false;
    for (auto& have : env)
      if (have.substr(0, have.find('=')) == e.substr(0, e.find('='))) { have = e; replaced = true; }
    if (!replaced) env.push_back(e);
  }
  std::string error;
  if (!host::Parse_Config(env, dir.string(), config, error)) throw std::runtime_error(error);
  if (boot) Boot();
}

Test_Machine::~Test_Machine() {
  machine::Shut_Down();
  std::error_code ec;
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir, ec);
}

void Test_Machine::Boot() { machine::Boot(config, machine::Presentation::Headless, headless::Fresh_Host()); }

int Test_Machine::Run(rt::Program_Main main, const std::vector<std::string>& args) {
  return rt::Run_Program(main, args);
}

int Test_Machine::Run_Body(std::function<void()> body) {
  current_body = &body;
  int code = rt::Run_Program(Body_Main, {});
  current_body = nullptr;
  return code;
}

void Test_Machine::Write_File(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string Test_Machine::Read_File(const std::string& name) const {
  std::ifstream in(dir / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Test_Machine::Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
