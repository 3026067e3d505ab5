// A DOS program's standard output to a pipe or a file, where COMMAND gathers
// the console text into large writes: every byte comes out, in order with
// what else the program does. COMMAND /C runs as a host process with pipes
// on both sides, and the test answers only once it has seen the text that
// must show first (STREAMS.COM, tests/dos/streams.asm).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/dos_folder.h"

namespace fs = std::filesystem;

namespace {

using test::Dos_Folder;

bool Built() { return fs::exists(Dos_Folder::Programs() / "STREAMS.COM"); }

// COMMAND /C `line` over the folder's drive C:, its standard input a pipe
// from the test, its standard output a pipe to it (or `out`, when given).
class Piped_Command {
 public:
  Piped_Command(const Dos_Folder& f, const std::string& line, int out = -1) {
    int in_pipe[2], out_pipe[2] = {-1, -1};
    if (pipe(in_pipe) != 0 || (out < 0 && pipe(out_pipe) != 0)) return;
    const std::string command_com = (fs::path(TOLVANE_BUILD_DIR) / "z" / "COMMAND.COM").string();
    const std::string drives = "DOSDRIVES=C=" + f.c.string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in_pipe[0], 0);
      dup2(out >= 0 ? out : out_pipe[1], 1);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
        if (fd > 2) close(fd);
      if (chdir(f.c.c_str()) != 0) _exit(126);
      char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>(drives.c_str()), nullptr};
      execle(command_com.c_str(), command_com.c_str(), "/C", line.c_str(), static_cast<char*>(nullptr), env);
      _exit(127);
    }
    close(in_pipe[0]);
    in_ = in_pipe[1];
    if (out < 0) {
      close(out_pipe[1]);
      out_ = out_pipe[0];
    }
  }
  ~Piped_Command() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  Piped_Command(const Piped_Command&) = delete;
  Piped_Command& operator=(const Piped_Command&) = delete;

  // Reads until `text` has come, the output ends, or a generous limit for a
  // loaded machine passes: the event is waited for, not a time.
  bool Wait_For(const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up || !Read_Some(give_up)) return false;
    }
    return true;
  }
  void Type(const std::string& s) { ASSERT_EQ(write(in_, s.data(), s.size()), ssize_t(s.size())); }
  // Ends the input, reads the output to its end, and gives the exit code.
  int Finish() {
    close(in_);
    in_ = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (out_ >= 0)
      while (Read_Some(give_up)) {}
    int status = 0;
    if (pid_ <= 0) return -1;
    for (;;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (std::chrono::steady_clock::now() > give_up) return -1;
      usleep(10 * 1000);
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Seen() const { return seen_; }

 private:
  bool Read_Some(std::chrono::steady_clock::time_point give_up) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, std::size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool ended_ = false;
  std::string seen_;
};

std::string Times(const std::string& s, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

TEST(Dos_Stream_Output, EveryOutputCallComesOutWholeAndInOrder) {
  if (!Built()) GTEST_SKIP() << "nasm is not installed";
  Dos_Folder f;
  // 02h, 06h, 09h and 40h in turn, past a block of what is gathered; C4h is
  // the box line's glyph, as every byte outside ASCII goes out.
  const std::string lines = Times("abc\u2500def\r\n", 8000);
  struct Case {
    const char* line;
    const std::string expected;
  };
  const Case cases[] = {
      {"STREAMS M", lines},
      // A host program run between two DOS programs comes between their texts.
      {"T.BAT", "one\r\ntwoone\r\n"},
  };
  f.Write("T.BAT", "@ECHO OFF\r\nSTREAMS O\r\nprintf two\r\nSTREAMS O\r\n");
  for (const Case& c : cases) {
    Piped_Command to_pipe(f, c.line);
    EXPECT_EQ(to_pipe.Finish(), 0) << c.line;
    EXPECT_TRUE(to_pipe.Seen() == c.expected) << c.line << ": " << to_pipe.Seen().size() << " bytes, not "
                                               << c.expected.size() << "\n" << to_pipe.Seen().substr(0, 200);
    const int file = open((f.root / "FILE.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    Piped_Command to_file(f, c.line, file);
    close(file);
    EXPECT_EQ(to_file.Finish(), 0) << c.line;
    EXPECT_TRUE(Dos_Folder::Read(f.root / "FILE.TXT") == c.expected) << c.line << " to a file";
  }
}

TEST(Dos_Stream_Output, APromptShowsBeforeTheProgramWaitsForItsAnswer) {
  if (!Built()) GTEST_SKIP() << "nasm is not installed";
  Dos_Folder f;
  Piped_Command p(f, "STREAMS P");
  ASSERT_TRUE(p.Wait_For("Name? ")) << p.Seen();
  p.Type("Bob\r\n");
  EXPECT_EQ(p.Finish(), 0);
  EXPECT_EQ(p.Seen(), "Name? Bob\rHello, Bob!\r\n");   // the line's echo ends with its CR
}

TEST(Dos_Stream_Output, TextShowsWhileTheProgramGoesOnWithoutReading) {
  if (!Built()) GTEST_SKIP() << "nasm is not installed";
  Dos_Folder f;
  // The program only asks whether a byte waits (0Bh), which reads nothing:
  // its text shows by the timer's tick.
  Piped_Command p(f, "STREAMS S");
  ASSERT_TRUE(p.Wait_For("slow\r\n")) << p.Seen();
  p.Type("x");
  EXPECT_EQ(p.Finish(), 0);
  EXPECT_EQ(p.Seen(), "slow\r\ndone\r\n");
}

TEST(Dos_Stream_Output, AHandleOnTheOutputsOwnFileWritesAfterTheTextBeforeIt) {
  if (!Built()) GTEST_SKIP() << "nasm is not installed";
  Dos_Folder f;
  // Standard output appends to C:\LOG.TXT (as `>>` opens it), and the
  // program opens LOG.TXT itself, goes to its end and writes there.
  const int log = open((f.c / "LOG.TXT").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(log, 0);
  Piped_Command p(f, "STREAMS F", log);
  close(log);
  EXPECT_EQ(p.Finish(), 0);
  EXPECT_EQ(f.File("LOG.TXT"), "first\r\nsecond\r\nthird\r\n");
}

}  // namespace
