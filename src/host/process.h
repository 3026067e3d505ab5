// Host processes for DOS EXEC: start a program with a given environment,
// working directory and inherited descriptors, and wait for it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Spawn_Result {
  int error = 0;      // errno of a start the host refused (0: it ran)
  int exit_code = 0;  // the program's exit status (128 + signal when killed)
  int signal = 0;     // a signal that ended the wait (SIGTERM, SIGHUP): the caller ends too
};

// Runs `path` with `argv` (argv[0] included) and `env`, in `cwd`, keeping the
// descriptors in `inherit` open in the child (every other one is closed on
// exec). While it waits, SIGINT and SIGQUIT typed at the terminal reach only
// the child; `pending_signal` is polled, and a signal it reports ends the
// child (with its process group, when the program holds the terminal).
// `standard`, when given, names the child's descriptors 0, 1 and 2: -1 keeps
// this process's own, kNullDevice is the host's null device.
constexpr int kNullDevice = -2;
Spawn_Result Spawn_And_Wait(const std::string& path, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const std::vector<int>& inherit, int (*pending_signal)(),
                            const int* standard = nullptr);

// Whether the child of the last Spawn_And_Wait, run while this program held
// the terminal, noted that it ended a DOS program with a message of its
// machine's own (host/notes.h): one the user has to read before the screen
// is drawn again.
bool Last_Child_Noted();

// The folder that holds the running program's own executable, or "" when
// the host cannot tell.
std::string Own_Folder();

// Whether this process may run the file at `path` (the host's own execute
// check), so that a search skips what a start would refuse.
bool Is_Executable(const std::string& path);

// The first `folder/name` that Is_Executable, the folders taken in turn from
// the colon-separated list `search` (an empty entry is the current folder,
// as the host's shells read it), or "" when there is none. The caller picks
// the list (PATH of the environment the program gets, or its default).
std::string Find_On_Path(const std::string& name, std::string_view search);

// Whether standard input and standard output are both a terminal: only then
// can a program hold the terminal's full screen.
bool Standard_Streams_On_Terminal();

}  // namespace host
