// COMMAND's parts and what they share: the interpreter's state, its output
// through the DOS handles, the environment it keeps for the programs it
// starts, and the entry points of each part (the internal commands, the
// batch language, redirection, program look-up, the prompt).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// ---- State --------------------------------------------------------------------------
constexpr std::size_t kEnvironmentSize = 8192;   // the block the programs COMMAND starts inherit

struct Shell_State {
  bool echo;          // ECHO ON / OFF
  bool exit_asked;    // EXIT: leave the prompt, or end COMMAND
  bool interactive;   // keys come from the machine's keyboard
  int last_code;      // ERRORLEVEL: the exit code of the last program
  char host_path[1024];   // the host's PATH when COMMAND started, for host shell lines
  char environment[kEnvironmentSize + 16];
};
Shell_State& State();

// ---- Text helpers (text.cpp) -------------------------------------------------------------
std::string Upper(std::string s);
std::string Trim(std::string_view s);
bool Is_Blank(char c);
// DOS's separators between a command and its first argument.
bool Is_Separator(char c);
// Splits at blanks (and DOS's , ; =), keeping double-quoted parts whole.
std::vector<std::string> Words(std::string_view s);
// Switches ("/W", "/A:H") out of `words`; the rest stays in order.
std::vector<std::string> Take_Switches(std::vector<std::string>& words);
std::string Decimal(std::uint64_t n, int width);

// ---- Output and input through the standard handles (console.cpp) ----------------------------
void Say(std::string_view text);        // handle 1
void Say_Line(std::string_view text);   // handle 1, with CR LF
// A key: from the keyboard at the prompt, else the next byte of standard input
// when it is redirected from a file; -1 when there is none to read.
int Read_Key();
// A line of standard input without its end; false when none can be read.
bool Read_Line(std::string& line);
// "Press any key to continue . . ." and a key.
void Pause();
// True (and the key taken) when Ctrl-C waits in the keyboard buffer.
bool Break_Pressed();

// ---- Environment (environment.cpp) -------------------------------------------------------------
void Environment_Init();   // copies the inherited block into COMMAND's own
std::string Get_Var(std::string_view name);
bool Set_Var(std::string_view name, std::string_view value);   // empty value removes; false: no room
std::vector<std::string> Variables();   // NAME=value, in order

// ---- DOS paths (paths.cpp) ------------------------------------------------------------------------
// The full name of a DOS path: drive, root, the current directory where the
// path is relative, "." and ".." resolved, upper case ("C:\SUB\X.TXT").
// False for an invalid drive.
bool Full_Path(std::string_view path, std::string& full);
bool Is_Directory(std::string_view path);
bool Is_File(std::string_view path);
bool Has_Wildcards(std::string_view s);
// The part of a path before its last name, with its "\" or ":" ("" for none).
std::string Directory_Part(std::string_view path);
std::string Name_Part(std::string_view path);
std::string Extension(std::string_view name);   // upper case, without the dot
// `name` renamed after `pattern` as DOS does it field by field (? keeps a character, * the rest).
std::string Apply_Pattern(std::string_view name, std::string_view pattern);
// The names (without directory) a mask finds, with the attributes asked for.
std::vector<std::string> Find_Names(std::string_view mask, std::uint16_t attributes = 0);
bool Valid_Drive_Letter(char letter);
std::string Current_Directory();   // "C:\SUB"

// ---- Running lines (line.cpp) ---------------------------------------------------------------------
// What a line asks of the batch file that holds it.
enum class Flow { Next, Chain, Go_To, Stop };
struct Outcome {
  Flow flow = Flow::Next;
  std::string target;                // the batch file to chain to, or the label
  std::vector<std::string> args;     // the chained batch file's arguments
};
// Runs one line with its pipes and redirections (already expanded).
Outcome Run_Line(std::string_view line);
// Runs one command without redirection.
Outcome Run_Command(std::string_view command);

// ---- Redirection and pipes (redirect.cpp) -------------------------------------------------------------
struct Redirection {
  std::string input, output;
  bool append = false;
};
// Takes <, > and >> with their file names out of `command` (outside quotes).
Redirection Take_Redirections(std::string& command);
// Splits a line at the pipe bars outside quotes.
std::vector<std::string> Pipe_Stages(std::string_view line);
// Points the standard handles at the files; Undo puts them back.
struct Saved_Handles {
  int input = -1, output = -1;
};
bool Redirect(const Redirection& r, Saved_Handles& saved);
void Undo_Redirect(Saved_Handles& saved);
// The name of a temporary file for stage `n` of a pipe.
std::string Pipe_File(int n);

// ---- Internal commands (internal.cpp, files.cpp, dir.cpp, copy.cpp) ----------------------------------
using Internal = void (*)(std::string_view args);
// The internal command a command word names, or nullptr; `rest` gets the arguments.
Internal Find_Internal(std::string_view command, std::string& rest);
void Dir(std::string_view args);
void Copy(std::string_view args);
void Del(std::string_view args);
void Ren(std::string_view args);
void Type(std::string_view args);
void Md(std::string_view args);
void Rd(std::string_view args);
void Cd(std::string_view args);
// The messages DOS prints.
void Invalid_Switch(std::string_view sw);

// ---- Programs (lookup.cpp) -------------------------------------------------------------------------
// The file a command word names: in the current directory and then along the
// DOS PATH (a word with a drive or directory only there), .COM, .EXE, .BAT
// and then the bare name; "" when none.
std::string Find_Program(std::string_view word);
// Runs a program through EXEC; the exit code, or a DOS error message and 1.
int Run_Program(const std::string& path, std::string_view tail);
// Runs a line through the host shell with the host PATH; its exit status.
int Run_Host_Shell(std::string_view line);

// ---- The batch language (batch.cpp) --------------------------------------------------------------
bool In_Batch();
// Ctrl-C while a batch file runs: "Terminate batch job (Y/N)?", and Y ends them all.
void Break_In_Batch();
// Runs a batch file and the ones it chains to; returns when they end.
void Run_Batch(const std::string& file, std::vector<std::string> args);
void If(std::string_view args, Outcome& out);
void For(std::string_view args, Outcome& out);
void Shift();
void Call(std::string_view args, Outcome& out);
// %0-%9, %NAME% and %% in a batch line.
std::string Expand(std::string_view line);

// ---- The prompt (prompt.cpp, line_editor.cpp) -----------------------------------------------------
std::string Prompt_Text();
// Reads a line at the keyboard with DOS's editing keys; false at the end of input.
bool Edit_Line(std::string& line);
void Interactive();

}  // namespace cmd
