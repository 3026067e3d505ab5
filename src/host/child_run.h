// Spawn_And_Wait in its parts, each usable (and testable) alone: start the
// child, hand it the terminal, wait for its end (ending it on a signal
// meant for this program), and end the run (the terminal, the signal mask
// and the handlers as they were).
#pragma once
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/process.h"

namespace host {

// One run. While it lives, SIGCHLD wakes its wait.
struct Child_Run {
  Child_Run();
  ~Child_Run();
  Child_Run(const Child_Run&) = delete;
  Child_Run& operator=(const Child_Run&) = delete;
  // Sleeps until the child may have changed or a signal came; `ms` < 0: no limit.
  void Sleep(int ms) const;

  pid_t pid = -1;            // -1: not started
  bool own_group = false;    // the child leads a process group of its own
  bool foreground = false;   // which holds the terminal while it runs
  bool have_mode = false;
  termios child_mode{};      // the terminal's mode as the child got it
  bool masked = false;
  sigset_t mask_before;
  struct sigaction old_int{}, old_quit{}, old_child{};
  bool watching = false;     // SIGCHLD wakes the wait
  int status = 0;            // as waitpid gave it
  std::int64_t ended_at = 0; // when a signal ended the run
  std::vector<pid_t> tree;   // what the child had started when the run was ended
  int note_fd = -1;          // the reading end of the child's note pipe (host/notes.h)
};

// Forks and executes `path`; gives the errno of a start the host refused (0: it runs).
int Start_Child(Child_Run& run, const std::string& path, const std::vector<std::string>& argv,
                const std::vector<std::string>& env, const std::string& cwd, const std::vector<int>& inherit,
                const int* standard);
// The terminal's foreground to the child's group (when this program holds it).
void Hand_Terminal_To(const Child_Run& run);
// Until the child ends: its exit code in `res`; a signal `pending_signal`
// reports ends the run (SIGTERM, or SIGHUP as it came; SIGKILL after two
// seconds) and is kept in `res.signal`. A stopped run is continued where
// it leads a group of its own; in this program's group the job stops with
// it and continues it when continued.
void Wait_For_Child(Child_Run& run, int (*pending_signal)(), Spawn_Result& res);
// The terminal back to this program (reset if the child died of a signal),
// the signal mask and handlers as before the start.
void End_Run(Child_Run& run, const Spawn_Result& res);

}  // namespace host
