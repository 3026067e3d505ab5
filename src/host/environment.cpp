/*
 * Thin wrappers over the process's environment and POSIX file calls; each asks the system afresh
 * and keeps nothing.
 */
#include "host/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

extern char** environ;

namespace host {

std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::string Working_Directory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

void Drop_Variable(const char* name) { unsetenv(name); }

bool Is_Folder(const std::string& path) {
  struct stat st{};
  // stat follows symlinks, so a link to a folder counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace host
