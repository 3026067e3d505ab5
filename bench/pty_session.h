// The real TOLVANE.EXE (or any program) on a pseudo-terminal of 80 x 25, as
// the benchmarks run it: started in a folder with its environment adjusted,
// read chunk by chunk, typed to, and ended with Escape.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using Bench_Clock = std::chrono::steady_clock;

double Ms_Since(Bench_Clock::time_point t0);

class Pty_Session {
 public:
  // Starts `exe` (named TOLVANE.EXE to itself) in `dir`. Each entry of `env`
  // is "NAME=VALUE" to set or a bare "NAME" to remove.
  bool Start(const std::string& exe, const std::string& dir, const std::vector<std::string>& env);

  // Waits up to `ms` for output and appends one chunk of it to `out`; false
  // when nothing came.
  bool Read(int ms, std::string& out);
  // The terminal's other side has closed: the program has ended.
  bool Closed() const { return closed_; }

  void Type(std::string_view keys);

  // Sends Escape and gives the program five seconds to end, handing what it
  // sends meanwhile to `take` (nothing is kept when empty); a program still
  // running then is killed. Returns its exit code, -1 when it did not exit.
  int End(const std::function<void(std::string_view)>& take = {});

  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
};
