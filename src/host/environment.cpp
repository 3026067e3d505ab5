#include "host/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/notes.h"

extern char** environ;

namespace host {

std::vector<std::string> Environment() {
  // A note pipe handed to this process is not part of what it passes on.
  notes::Take_From_Environment();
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
