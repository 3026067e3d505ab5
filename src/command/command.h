// COMMAND's parts and what they share: the interpreter's state, its output
// through the DOS handles, the environment it keeps for the programs it
// starts, and the entry points of each part (the command table, the batch
// language, redirection, program look-up, the prompt).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// ---- DOS's numbers as COMMAND uses them ------------------------------------------------
constexpr std::uint8_t kReadAccess = 0x00, kWriteAccess = 0x01;   // Open's access byte
constexpr std::uint8_t kDenyNone = 0x40;                           // and its sharing mode
constexpr std::uint8_t kFromStart = 0, kFromEnd = 2;               // Seek's origin
constexpr std::uint16_t kStandardInput = 0, kStandardOutput = 1;  // the handles a program starts with
constexpr std::uint16_t kHandleCount = 20;
constexpr std::uint16_t kIsDevice = 0x80, kConsoleOutput = 0x02;   // IOCTL device information bits

// ---- State --------------------------------------------------------------------------
constexpr std::size_t kEnvironmentSize = 8192;   // the block the programs COMMAND starts inherit
constexpr std::size_t kCallDepth = 32;           // batch files CALLed within each other
constexpr std::size_t kArgBytes = 256;           // a batch file's arguments, NUL-separated: twice a DOS line
constexpr std::size_t kLineMax = 127;            // a line as DOS reads it
constexpr std::size_t kHistoryMax = 20;          // lines the prompt keeps for Up and Down
constexpr std::size_t kTemporaryMax = 4;         // pipe files a line holds at once
constexpr std::size_t kNameMax = 128;            // a DOS path with its NUL

// One batch file in progress: its arguments (%0 first) and how far SHIFT went.
struct Batch_Frame {
  std::uint16_t count, shift;
  char args[kArgBytes];
};

// Everything the interpreter keeps between lines, in one place in the
// program image.
struct Shell_State {
  bool echo;          // ECHO ON / OFF
  bool exit_asked;    // EXIT: leave the prompt, or end COMMAND
  bool interactive;   // keys come from the machine's keyboard
  bool abandon;       // Ctrl-C answered Y: every batch file in progress ends
  bool in_for;        // a FOR is running its command
  int last_code;      // ERRORLEVEL: the exit code of the last program
  int lines_shown;    // DIR /P: lines on the page so far
  char host_path[1024];   // the host's PATH when COMMAND started, for host shell lines
  char environment[kEnvironmentSize + 16];
  std::uint16_t depth;                 // batch files in progress
  Batch_Frame frames[kCallDepth];
  std::uint16_t history_count;
  char history[kHistoryMax][kLineMax + 1];
  char temporary[kTemporaryMax][kNameMax];   // pipe files of the line now running ("" free)
  char copy_swept[kNameMax];   // the directory COPY last removed stale files of its own from
};
Shell_State& State();

// ---- Text helpers (text.cpp) -------------------------------------------------------------
std::string Upper(std::string s);
std::string Trim(std::string_view s);
std::string_view Trimmed(std::string_view s);   // the same, without a copy
std::string Two(int n);   // two digits, leading zero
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
// A file name or a text from outside: on the screen every byte shows as its
// glyph, so no name can move the cursor, ring or erase what is shown.
void Say_Name(std::string_view name);
void Say_Line_With(std::string_view text, std::string_view name);   // text, the name, CR LF
// A key: from a redirected standard input (a DOS file, or the host's file or
// pipe), else from the keyboard when there is one; -1 when there is none.
int Read_Key();
// A line of standard input without its end; false when none can be read.
bool Read_Line(std::string& line);
// Whether typed input comes from a file or a pipe rather than the keyboard.
bool Input_Redirected();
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
// A directory and a name in it, with one "\" between.
std::string In(std::string_view dir, std::string_view name);
// `name` renamed after `pattern` as DOS does it field by field (? keeps a character, * the rest).
std::string Apply_Pattern(std::string_view name, std::string_view pattern);
// The names (without directory) a mask finds, with the attributes asked for.
std::vector<std::string> Find_Names(std::string_view mask, std::uint16_t attributes = 0);
bool Valid_Drive_Letter(char letter);
std::string Current_Directory();   // "C:\SUB"
// The device a name stands for (CON, NUL, PRN, AUX, LPT1, with or without
// extension or colon), upper case; "" for none.
std::string Device_Of(std::string_view name);
bool Is_Device(std::string_view name);

// ---- Running lines (line.cpp) ---------------------------------------------------------------------
// What a command asks of whoever runs it.
enum class Flow {
  Next,    // go on with the next line
  Then,    // run `target` as the rest of this command (IF that holds, CALL of a program)
  Chain,   // a batch file takes the place of the running one
  Go_To,   // GOTO `target`
  Stop,    // EXIT, or the batch files end
};
struct Outcome {
  Flow flow = Flow::Next;
  std::string target;                // the batch file, or the label
  std::vector<std::string> args;     // the chained batch file's arguments
  std::string_view then;             // Then: the rest, within the handler's arguments
};
// Runs one line with its pipes and redirections (already expanded).
Outcome Run_Line(std::string_view line);
// Runs one command without redirection; never returns Then.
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
// Points standard input or output (0 or 1) at an open handle for one stage.
bool Point_Standard(std::uint16_t target, std::uint16_t handle, Saved_Handles& saved);
// A temporary file for a pipe, made through DOS's create-temporary call in
// TEMP (else the current drive's root) and noted, so that it is removed
// when the line ends, however it ends; false when none can be made.
bool Make_Temporary(std::string& name, std::uint16_t& handle);
void Remove_Temporary(const std::string& name);
void Remove_All_Temporary();   // also on the exit chain
// Another file of the line's own that an ending COMMAND removes (COPY's
// file beside its destination), noted and forgotten again; false when the
// table is full.
bool Note_Temporary(std::string_view name);
void Forget_Temporary(std::string_view name);
// COPY's files beside a destination: "$" and seven hex digits, with the
// destination's extension. Those a killed COMMAND left in a directory
// ("C:\SUB\" or "") are removed.
bool Is_Copy_Temporary(std::string_view name, std::string_view = {});
void Remove_Stale_Copies(std::string_view directory);

// ---- The command table (commands.cpp) and its commands ----------------------------------------
using Handler = Outcome (*)(std::string_view args);
// The command a command word names, or nullptr; `rest` gets the arguments
// (a part of `command`).
// DOS ends the word at a separator, and at "/", "\", "." "+", ":" and '"'
// too, so that "CD\", "CD..", "ECHO." and "DIR/W" work.
Handler Find_Command(std::string_view command, std::string_view& rest);
Outcome Dir(std::string_view args);
Outcome Copy(std::string_view args);
Outcome Del(std::string_view args);
Outcome Ren(std::string_view args);
Outcome Type(std::string_view args);
Outcome Md(std::string_view args);
Outcome Rd(std::string_view args);
Outcome Cd(std::string_view args);
Outcome Echo(std::string_view args);
Outcome Set(std::string_view args);
Outcome Path(std::string_view args);
Outcome Prompt(std::string_view args);
Outcome Ver(std::string_view args);
Outcome Vol(std::string_view args);
Outcome Date(std::string_view args);
Outcome Time(std::string_view args);
Outcome Cls(std::string_view args);
Outcome Pause_Command(std::string_view args);
Outcome If(std::string_view args);
Outcome For(std::string_view args);
Outcome Call(std::string_view args);
Outcome Goto(std::string_view args);
Outcome Shift(std::string_view args);
Outcome Exit(std::string_view args);
Outcome Rem(std::string_view args);
// The messages DOS prints.
Outcome Invalid_Switch(std::string_view sw);
Outcome Say_Only(std::string_view message);   // the message, and on with the next line

// ---- Programs (lookup.cpp) -------------------------------------------------------------------------
// The file a command word names: in the current directory and then along the
// DOS PATH (a word with a drive or directory only there), .COM, .EXE, .BAT
// and then the bare name; "" when none.
std::string Find_Program(std::string_view word);
// Runs a program through EXEC; the exit code, or a DOS error message and 1.
int Run_Program(const std::string& path, std::string_view tail);
// Whether the host shell would find `word` as a program on the host PATH.
bool Host_Has(std::string_view word);
// Runs a line through the host shell with the host PATH; its exit status.
int Run_Host_Shell(std::string_view line);

// ---- The batch language (batch.cpp) --------------------------------------------------------------
bool In_Batch();
// Ctrl-C while a batch file runs: "Terminate batch job (Y/N)?", and Y ends them all.
void Break_In_Batch();
// Runs a batch file and the ones it chains to; returns when they end.
void Run_Batch(const std::string& file, std::vector<std::string> args);
// %0-%9, %NAME% and %% in a batch line.
std::string Expand(std::string_view line);
// Shows a line as a batch file runs it with ECHO on.
void Echo_Command(std::string_view command);

// ---- The prompt (prompt.cpp, line_editor.cpp) -----------------------------------------------------
// PROMPT's text with its $ codes, shown (default $P$G).
void Show_Prompt();
// Reads a line at the keyboard with DOS's editing keys; false at the end of input.
bool Edit_Line(std::string& line);
void Interactive();

}  // namespace cmd
