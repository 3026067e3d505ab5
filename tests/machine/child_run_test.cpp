// The parts of a child's run, each on its own: start, hand-over, wait, end.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/child_run.h"

namespace {

// Drives real child programs through the start, hand-over, wait and end calls and checks what each
// leaves behind. Each run starts with a Child_Run that Start fills with a fixed environment and no
// extra options; Wait_For_Child then fills a Spawn_Result from it, and End_Run takes both. The
// terminal hand-over, where tested, comes between start and wait. A made-up signal reaches the
// wait through g_sig, which Pending hands back.
const std::vector<std::string> kEnv{"PATH=/usr/bin:/bin"};

int Start(host::Child_Run& run, const std::string& path, const std::vector<std::string>& argv,
          const std::string& cwd = "/") {
  return host::Start_Child(run, path, argv, kEnv, cwd, {}, nullptr);
}

TEST(ChildRun, StartGivesTheErrorOfARefusedStart) {
  // A writable array, since mkstemp puts the real name over the X's; it creates the file with mode
  // 0600, hence EACCES on exec.
  char plain[] = "/tmp/tolvane-child-run-XXXXXX";   // no execute permission
  const int fd = mkstemp(plain);
  ASSERT_GE(fd, 0);
  close(fd);
  const struct { const char* what; const char* path; const char* cwd; int error; } cases[] = {
      {"runs", "/bin/sh", "/", 0},
      {"no such program", "/nonexistent/program", "/", ENOENT},
      {"not executable", plain, "/", EACCES},
      {"no such folder", "/bin/sh", "/nonexistent", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Child_Run run;
    EXPECT_EQ(Start(run, c.path, {"sh", "-c", "exit 3"}, c.cwd), c.error);
    host::Spawn_Result res;
    host::Wait_For_Child(run, nullptr, res);
    // Waiting is allowed even after a refused start and then gives 127, the shell's code for a
    // command that could not run; the started shell gives its own 3.
    EXPECT_EQ(res.exit_code, c.error ? 127 : 3);
    host::End_Run(run, res);
  }
  unlink(plain);
}

TEST(ChildRun, HandOverWithoutTheTerminalKeepsTheGroup) {
  host::Child_Run run;
  ASSERT_EQ(Start(run, "/bin/sh", {"sh", "-c", "sleep 0.2"}), 0);
  host::Hand_Terminal_To(run);
  EXPECT_FALSE(run.own_group);
  EXPECT_EQ(getpgid(run.pid), getpgrp());
  host::Spawn_Result res;
  host::Wait_For_Child(run, nullptr, res);
  host::End_Run(run, res);
}

int g_sig = 0;
int Pending() { return g_sig; }

TEST(ChildRun, WaitEndsTheRunOnASignalForThisProgram) {
  host::Child_Run run;
  // With exec the sleep takes over the shell's process, so a signal to run.pid reaches it
  // directly.
  ASSERT_EQ(Start(run, "/bin/sh", {"sh", "-c", "exec sleep 30"}), 0);
  g_sig = SIGHUP;
  const auto t0 = std::chrono::steady_clock::now();
  host::Spawn_Result res;
  host::Wait_For_Child(run, Pending, res);
  g_sig = 0;
  EXPECT_EQ(res.signal, SIGHUP);
  EXPECT_EQ(res.exit_code, 128 + SIGHUP);   // passed on as a hang-up
  // Well below the 30 seconds of the sleep, so a child that simply ran to its end fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  host::End_Run(run, res);
}

TEST(ChildRun, EndPutsTheMaskAndHandlersBack) {
  sigset_t before, after;
  sigprocmask(SIG_SETMASK, nullptr, &before);
  struct sigaction int_before{};
  sigaction(SIGINT, nullptr, &int_before);
  host::Child_Run run;
  ASSERT_EQ(Start(run, "/bin/true", {"true"}), 0);
  struct sigaction during{};
  sigaction(SIGINT, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_IGN);   // a typed Ctrl-C is the child's alone
  host::Spawn_Result res;
  host::Wait_For_Child(run, nullptr, res);
  host::End_Run(run, res);
  sigprocmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGTTOU), sigismember(&before, SIGTTOU));
  struct sigaction int_after{};
  sigaction(SIGINT, nullptr, &int_after);
  EXPECT_EQ(int_after.sa_handler, int_before.sa_handler);
}

// The terminal sends SIGTTOU to the whole job when the child writes from
// the background; the job has stopped for it already, so the copy held
// back for this program while the child ran is dropped, not delivered.
volatile sig_atomic_t ttou_seen = 0;
TEST(ChildRun, EndDropsTheJobsStopHeldBackDuringTheRun) {
  struct sigaction count{}, before{};
  count.sa_handler = [](int) { ttou_seen = 1; };
  sigemptyset(&count.sa_mask);
  sigaction(SIGTTOU, &count, &before);
  ttou_seen = 0;
  host::Child_Run run;
  ASSERT_EQ(Start(run, "/bin/true", {"true"}), 0);
  kill(getpid(), SIGTTOU);   // held back: blocked while the child runs
  host::Spawn_Result res;
  host::Wait_For_Child(run, nullptr, res);
  host::End_Run(run, res);
  EXPECT_EQ(ttou_seen, 0);
  struct sigaction after{};
  sigaction(SIGTTOU, nullptr, &after);
  EXPECT_EQ(after.sa_handler, count.sa_handler) << "the handler is put back";
  sigaction(SIGTTOU, &before, nullptr);
}

}  // namespace
