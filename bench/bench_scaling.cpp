// How cost grows with the work, against the host's own tools in the same
// run: COMMAND's COPY of n files against cp (up to 8,000), DIR /S against
// ls -lR, a FOR loop over the files against bash, COMMAND /C running a
// program against sh -c; TOLVANE.EXE's first frame and a sub-menu opened with
// n files beside its menu, and its first frame with a menu file of n
// records. Each figure is the median of several runs, peers interleaved
// with ours. Reports only; nothing is asserted.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuild = TOLVANE_BUILD_DIR;
const std::string kCommand = kBuild + "/z/COMMAND.COM";
const std::string kTolvane = kBuild + "/disk/TOLVANE.EXE";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Runs `argv` in `dir` with `env` added, standard input and output on
// /dev/null; the wall time in ms, or -1 when it failed.
double Run_Ms(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env = {}) {
  const auto t0 = Bench_Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = Ms_Since(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::vector<std::string> Command_Env(const std::string& dir) {
  return {"DOSDRIVES=C=" + dir, "DOSEMS=off", "COMSPEC=Z:\\COMMAND.COM"};
}

void Make_Files(const std::string& dir, int n) {
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%06d.TXT", i);
    const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      if (write(fd, "0123456789\r\n", 12) != 12) std::perror("write");
      close(fd);
    }
  }
}

// Fewer runs of the big cases, so that the whole benchmark stays short.
int Rounds(int n) { return n >= 8000 ? 3 : 7; }

void Row(const char* what, int n, double ours, const char* peer, double theirs) {
  std::printf("%-28s %7d files: %9.1f ms   %-8s %9.1f ms   ratio %5.2f\n", what, n, ours, peer, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

// COPY SRC\*.* DST against cp, each into an empty folder.
void Copy_Rows(const std::string& top, int n) {
  const std::string dir = top + "/copy";
  Make_Files(dir + "/SRC", n);
  std::vector<double> ours, cp;
  for (int r = 0; r < Rounds(n); ++r) {
    fs::remove_all(dir + "/DST");
    fs::create_directory(dir + "/DST");
    ours.push_back(Run_Ms({kCommand, "/C", "COPY SRC\\*.* DST"}, dir, Command_Env(dir)));
    fs::remove_all(dir + "/DST");
    fs::create_directory(dir + "/DST");
    cp.push_back(Run_Ms({"cp", "-r", "SRC/.", "DST/"}, dir));
  }
  Row("COPY SRC\\*.* DST", n, Median(ours), "cp", Median(cp));
  fs::remove_all(dir);
}

// DIR /S over a tree (ten folders of n/10 files) against ls -lR, and a FOR
// loop over the files of one folder against bash's.
void Tree_Rows(const std::string& top, int n) {
  const std::string dir = top + "/tree";
  for (int d = 0; d < 10; ++d) Make_Files(dir + "/D" + std::to_string(d), std::max(1, n / 10));
  std::vector<double> ours, ls;
  for (int r = 0; r < Rounds(n); ++r) {
    ours.push_back(Run_Ms({kCommand, "/C", "DIR /S"}, dir, Command_Env(dir)));
    ls.push_back(Run_Ms({"ls", "-lR"}, dir));
  }
  Row("DIR /S", n, Median(ours), "ls -lR", Median(ls));
  fs::remove_all(dir);

  const std::string one = top + "/for";
  Make_Files(one, n);
  std::vector<double> loop, bash;
  for (int r = 0; r < Rounds(n); ++r) {
    loop.push_back(Run_Ms({kCommand, "/C", "FOR %F IN (*.*) DO ECHO %F"}, one, Command_Env(one)));
    bash.push_back(Run_Ms({"bash", "-c", "for f in *.*; do echo $f; done"}, one));
  }
  Row("FOR %F IN (*.*) DO ECHO %F", n, Median(loop), "bash for", Median(bash));
  fs::remove_all(one);
}

// COMMAND /C running a program found by DOS's look-up in a folder of n
// files (TRUE, a copy of the host's true: .COM, .EXE and .BAT are missed
// first) against sh -c true.
void Program_Rows(const std::string& top, int n) {
  const std::string dir = top + "/program";
  Make_Files(dir, n);
  fs::copy_file("/bin/true", dir + "/TRUE");
  std::vector<double> ours, sh;
  for (int r = 0; r < Rounds(n) + 4; ++r) {
    ours.push_back(Run_Ms({kCommand, "/C", "TRUE"}, dir, Command_Env(dir)));
    sh.push_back(Run_Ms({"sh", "-c", "true"}, dir));
  }
  Row("COMMAND /C TRUE", n, Median(ours), "sh -c", Median(sh));
  fs::remove_all(dir);
}

// A menu record of 3032 bytes with `title` as title line 1 and, when
// `sub` is given, entry A opening the sub-menu of that name.
std::string Record(const std::string& title, const std::string& sub = "") {
  std::string rec(3032, '\0');
  auto put = [&rec](int offset, const std::string& s) {
    rec[std::size_t(offset)] = char(s.size());
    rec.replace(std::size_t(offset + 1), s.size(), s);
  };
  if (!sub.empty()) {
    put(0, "Sub-menu");
    put(656, "\\");
    put(1312, "C");
    put(1344, "TOLVANE.EXE");
    put(2016, sub);
    put(2704, "R");
  }
  put(2934, title);
  return rec;
}

void Write(const std::string& path, const std::string& bytes, int times = 1) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  for (int i = 0; i < times; ++i) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

struct Tolvane_Times {
  double first_frame = -1, sub_menu = -1;
};

bool Wait_For(Pty_Session& pty, std::string& seen, const std::string& text, int timeout_ms = 20000) {
  const auto t0 = Bench_Clock::now();
  while (seen.find(text) == std::string::npos) {
    if (Ms_Since(t0) > timeout_ms || pty.Closed()) return false;
    pty.Read(20, seen);
  }
  return true;
}

// One start of TOLVANE.EXE in `dir`: the time to its first frame (its title
// on the terminal), and from the key of entry A to the sub-menu's title.
Tolvane_Times Time_Tolvane(const std::string& dir, bool open_sub) {
  Tolvane_Times t;
  Pty_Session pty;
  std::string seen;
  const auto t0 = Bench_Clock::now();
  if (!pty.Start(kTolvane, dir, {"DOSDRIVES=C=" + dir, "DOSEMS=off", "TERM=xterm-256color"})) return t;
  if (Wait_For(pty, seen, "Top menu")) t.first_frame = Ms_Since(t0);
  if (open_sub && t.first_frame >= 0) {
    while (pty.Read(100, seen)) {}
    seen.clear();
    const auto t1 = Bench_Clock::now();
    pty.Type("a");
    if (Wait_For(pty, seen, "Inner menu")) t.sub_menu = Ms_Since(t1);
    pty.Type("\x1b");
    while (pty.Read(100, seen)) {}
  }
  pty.End();
  return t;
}

// TOLVANE's first frame and a sub-menu opened, n files in its folder; the
// peer is the same figure with ten files.
void Tolvane_Folder_Rows(const std::string& top, int n) {
  static double base_first = -1, base_sub = -1;
  const std::string dir = top + "/menu";
  Make_Files(dir, n);
  Write(dir + "/KERLOM.DAT", Record("Top menu", "INNER"));
  Write(dir + "/INNER.DAT", Record("Inner menu"));
  fs::copy_file(kBuild + "/disk/MENUCOLS.DAT", dir + "/MENUCOLS.DAT");
  fs::copy_file(kTolvane, dir + "/TOLVANE.EXE");
  std::vector<double> first, sub;
  for (int r = 0; r < Rounds(n) + 2; ++r) {
    const Tolvane_Times t = Time_Tolvane(dir, true);
    first.push_back(t.first_frame);
    sub.push_back(t.sub_menu);
  }
  if (base_first < 0) {
    base_first = Median(first);
    base_sub = Median(sub);
  }
  Row("TOLVANE first frame", n, Median(first), "10 files", base_first);
  Row("TOLVANE sub-menu open", n, Median(sub), "10 files", base_sub);
  fs::remove_all(dir);
}

// TOLVANE's first frame with a KERLOM.DAT of n records (the last one counts).
void Tolvane_Record_Rows(const std::string& top, int records) {
  const std::string dir = top + "/records";
  fs::create_directories(dir);
  Write(dir + "/KERLOM.DAT", Record("Not this one"), records - 1);
  {
    std::FILE* f = std::fopen((dir + "/KERLOM.DAT").c_str(), "ab");
    const std::string last = Record("Top menu");
    if (f) {
      std::fwrite(last.data(), 1, last.size(), f);
      std::fclose(f);
    }
  }
  fs::copy_file(kBuild + "/disk/MENUCOLS.DAT", dir + "/MENUCOLS.DAT");
  std::vector<double> first;
  for (int r = 0; r < Rounds(records); ++r) first.push_back(Time_Tolvane(dir, false).first_frame);
  static double base = -1;
  if (base < 0) base = Median(first);
  std::printf("%-28s %7d records: %7.1f ms   1 record %9.1f ms   ratio %5.2f\n", "TOLVANE first frame", records,
              Median(first), base, base > 0 ? Median(first) / base : 0.0);
  fs::remove_all(dir);
}

}  // namespace

int main() {
  if (access(kCommand.c_str(), X_OK) != 0 || access(kTolvane.c_str(), X_OK) != 0) {
    std::printf("COMMAND.COM or TOLVANE.EXE is not built: nothing measured\n");
    return 0;
  }
  char templ[] = "/tmp/tolvane-bench-scaling-XXXXXX";
  if (!mkdtemp(templ)) return 2;
  const std::string top = templ;
  for (int n : {10, 1000, 8000}) Copy_Rows(top, n);
  for (int n : {10, 1000, 100000}) Tree_Rows(top, n);
  for (int n : {10, 1000, 100000}) Program_Rows(top, n);
  for (int n : {10, 1000, 100000}) Tolvane_Folder_Rows(top, n);
  for (int records : {1, 10000, 100000}) Tolvane_Record_Rows(top, records);
  fs::remove_all(top);
  return 0;
}
