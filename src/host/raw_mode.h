// The terminal mode in which keys arrive one at a time: not echoed, no line
// editing, Ctrl-C, Ctrl-Z and Ctrl-S as keys, eight bits a character.
#pragma once
#include <termios.h>

namespace host {

// `found` with those changes; output is still processed (LF as CR LF) when
// `output_processing`, so text written meanwhile lands as the terminal
// writes it otherwise.
inline termios Raw_Mode_Of(const termios& found, bool output_processing) {
  termios t = found;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  if (!output_processing) t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// The terminal's own mode, to give children and to put back at the end:
// the one found, unless that was a line editor's (keys one at a time, no
// echo: a shell's prompt, as a job started in the background finds the
// terminal), where a job that ends must leave a cooked terminal instead.
inline termios Own_Mode_Of(const termios& found) {
  if ((found.c_lflag & (ICANON | ECHO)) != 0) return found;
  termios t = found;
  t.c_iflag &= ~tcflag_t(INLCR | IGNCR);
  t.c_iflag |= ICRNL;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
#ifdef ECHOCTL
  t.c_lflag |= ECHOCTL | ECHOKE;
#endif
  return t;
}

}  // namespace host
