// Signals of the real terminal: every one that ends a process by default
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, a SIGABRT
// sent from outside, the real-time ones ...) only sets a flag that the next
// key wait or drawing acts on, so the program ends through its exit chain; a
// resize is noted for the presenter; a stop gives the terminal back and a
// continue is noted, so the screen is taken again; a fault (and abort() inside the
// program) puts the terminal back before the process dies of it. Each of
// them wakes the key wait through a pipe.
#pragma once
#include <termios.h>

#include <string>

namespace host::signals {

void Install();
void Uninstall();
bool Installed();     // the program holds the terminal and acts on these signals
// While a child has the terminal, a Ctrl-C typed there is the child's alone.
void Set_Handed_Over(bool on);
int Wake_Fd();        // readable when a signal came; -1 before Install or Open_Wake
// The wake pipe alone, for a program that keeps signal handlers of its own
// (the interpreter sharing the terminal as a stream) and notes through
// Note_Ending the signal that ends it, so that it ends as one holding the
// terminal does: through its exit chain. Note_Ending is async-signal-safe.
void Open_Wake();
void Close_Wake();
void Note_Ending(int sig);
void Drain_Wake();
int Pending();        // the signal that ends the program, 0 for none
bool Take_Resize();   // a SIGWINCH came since the last call
// The process was stopped (the terminal given back first when it was held)
// and has been continued since the last call.
bool Take_Continued();
// A program started in the background stops before it touches the
// terminal (a write or a mode change there would stop it, half done), and
// goes on once the shell brings it to the foreground (fg); continued where
// it is (bg), it stops again. False when it cannot stop: its process group
// is orphaned, so no shell would ever bring it to the foreground. Called
// before Install.
bool Wait_For_Foreground(int fd);
// What a crash writes and restores on its way out (kept ready in advance,
// since a signal handler may not build anything).
void Set_Emergency_Restore(const std::string& bytes, const termios* mode);

}  // namespace host::signals
