// A small program for the launcher's tests to run. It appends to the file
// named by CHILD_REPORT (else standard output) what it saw: its arguments,
// its working directory, and whether the swap file KWZ.$$$ lies in that
// directory while it runs, with its DOS attributes and host permissions.
// On request it also spoils the swap file (CHILD_TRUNCATE_SWAP=1) or signals
// its parent (CHILD_SIGNAL_PARENT=USR1 or TERM), so tests can see what the
// parent holds while the child runs and how it ends.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const char* report = std::getenv("CHILD_REPORT");
  FILE* out = report && *report ? std::fopen(report, "a") : stdout;
  if (!out) return 2;

  std::fprintf(out, "args=%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(out, "arg%d=[%s]\n", i, argv[i]);
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  std::fprintf(out, "cwd=%s\n", cwd.string().c_str());

  std::string swap;
  for (const auto& e : fs::directory_iterator(cwd, ec)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name == "KWZ.$$$") swap = e.path().string();
  }
  if (swap.empty()) {
    std::fprintf(out, "swap=absent\n");
  } else {
    char attr[32] = {};
    const ssize_t n = getxattr(swap.c_str(), "user.DOSATTRIB", attr, sizeof attr - 1);
    struct stat st {};
    stat(swap.c_str(), &st);
    std::fprintf(out, "swap=present size=%lld attr=%s mode=%03o\n", static_cast<long long>(st.st_size),
                 n > 0 ? attr : "none", static_cast<unsigned>(st.st_mode & 0777));
  }
  std::fprintf(out, "prog=%s\n", fs::path(argv[0]).filename().string().c_str());
  if (const char* t = std::getenv("CHILD_TRUNCATE_SWAP"); t && *t == '1' && !swap.empty()) {
    fs::resize_file(swap, 10, ec);
    std::fprintf(out, "truncated\n");
  }
  std::fprintf(out, "end\n");
  std::fflush(out);
  if (const char* sig = std::getenv("CHILD_SIGNAL_PARENT"); sig && *sig) {
    kill(getppid(), std::strcmp(sig, "TERM") == 0 ? SIGTERM : SIGUSR1);
    if (std::strcmp(sig, "TERM") == 0) pause();  // the parent ends us
  }
  if (out != stdout) std::fclose(out);
  const char* code = std::getenv("CHILD_EXIT");
  return code ? std::atoi(code) : 0;
}
