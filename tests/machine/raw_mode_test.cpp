// The terminal's own mode as a program keeps it: a line editor's mode found
// at start (a shell's prompt) is not what a job that ends leaves behind.
#include <gtest/gtest.h>

#include "host/raw_mode.h"

namespace {

termios Cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  t.c_cflag = CS8 | CREAD;
  return t;
}

TEST(RawMode, OwnModeIsCookedWhereALineEditorsWasFound) {
  termios line_editor = Cooked();   // as readline leaves it at a prompt
  line_editor.c_lflag &= ~tcflag_t(ICANON | ECHO);
  termios no_echo = Cooked();       // a password prompt: still line by line
  no_echo.c_lflag &= ~tcflag_t(ECHO);
  const struct {
    const char* what;
    termios found;
    bool cooked;
  } cases[] = {
      {"a cooked terminal stays", Cooked(), true},
      {"a line editor's becomes cooked", line_editor, true},
      {"line by line without echo stays", no_echo, false},
  };
  for (const auto& c : cases) {
    const termios own = host::Own_Mode_Of(c.found);
    EXPECT_EQ((own.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO), c.cooked) << c.what;
    EXPECT_EQ(own.c_lflag & ISIG, tcflag_t(ISIG)) << c.what;
    EXPECT_EQ(own.c_iflag & ICRNL, tcflag_t(ICRNL)) << c.what;
    if (c.found.c_lflag & (ICANON | ECHO)) {
      EXPECT_EQ(own.c_lflag, c.found.c_lflag) << c.what << ": as found";
    }
  }
}

}  // namespace
