# Shared by the terminal tests, sourced at the top of each script.
#
# Every script gets a tmux server of its own (a socket in a private temporary
# folder), so the scripts can run side by side and never touch the user's
# tmux; the server and the folder go when the script ends. The script names
# its session "$session" (include $$) and then uses:
#   screen [capture-pane options]   the session's screen as text
#   fail MESSAGE                    fails with the message and the screen
#   wait_for TEXT [SECONDS]         waits until TEXT is on the screen
#   wait_gone TEXT [SECONDS]        waits until TEXT has left the screen
#   wait_screen TEXT [SECONDS]      waits until rows 1 to 24 (colours included)
#                                   are TEXT; prints the difference if not
#   steady_screen [SECONDS]         waits until rows 1 to 24 stop changing
#   use_build DIR                   sets $build and $disk (the distribution disk)
#   need FILE...                    fails unless each file exists
#   temp_dir                        a new empty folder, removed at the end
#   copy_disk DEST [FILE...]        copies the disk (or these files of it) into
#                                   DEST, so no other script runs the same files
#   start_session DIR DOSDRIVES [NAME=VALUE...] PROGRAM [ARG...]
#                                   (re)starts the session at 80 x 25
#   start_command DIR SHELL-COMMAND [AFTER]   the same for a shell command line
#   program_line DOSDRIVES [NAME=VALUE...] PROGRAM [ARG...]
#                                   the shell command line start_session runs
#   wait_exit [SECONDS]             waits for the program's end, prints its code
#   expect_exit CODE WHEN           fails unless the program ends with CODE
#   still_running                   true while the program has not ended
#   bytes_read PID                  how many bytes the process has read so far
#   wait_bytes_read PID COUNT [SECONDS]   waits until it has read more than
#                                   COUNT: it has taken the keys typed since
#   bytes_written PID, wait_bytes_written PID COUNT [SECONDS]
#                                   the same for what it wrote (a redraw)
#   at_exit SHELL-COMMAND           runs the command when the script ends
#   write_menu FILE TITLE [ENTRY...]   a menu file of one record: the title and
#                                   entries A, B, ... in order, each ENTRY as
#                                   'FIELD=TEXT|FIELD=TEXT...' with the fields
#                                   name path drive command1 command2 command3
#                                   parameters mode
#   pane_log FILE                   from now on every byte sent to the pane is
#                                   appended to FILE (there on return)
#   pane_log_stop                   ends the pane's byte log
#   log_settled FILE                waits until the byte log has taken in what
#                                   the pane shows (it lags the pane: a busy
#                                   machine runs its writer late)
#   type_line TEXT                  types TEXT as it stands, then Enter
# A script that sets its own EXIT trap keeps it: the library runs its own
# clean-up after that trap (see _keep_exit_trap).
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

test_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-term.XXXXXX") || { echo "no temporary folder"; exit 1; }
tmux_socket="$test_tmp/tmux"
exit_code_file="$test_tmp/exit-code"
at_exit_commands=()

# The private server, without the user's configuration. What the panes see
# of the environment is fixed when the server starts, so what would change
# the programs' colours or the tmux client is left out.
unset TMUX COLORTERM
tmux() {
  _keep_exit_trap
  command tmux -f /dev/null -S "$tmux_socket" "$@"
}

at_exit() { at_exit_commands+=("$1"); }
_tmux_lib_exit() {
  local c
  for c in "${at_exit_commands[@]}"; do eval "$c" || true; done
  command tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  chmod -R u+rwx "$test_tmp" 2>/dev/null || true
  rm -rf "$test_tmp"
}
trap _tmux_lib_exit EXIT

# A script's own `trap ... EXIT` replaces the library's clean-up; the next
# tmux call puts it back, after the script's command.
_keep_exit_trap() {
  local current theirs
  current=$(trap -p EXIT)
  case $current in *_tmux_lib_exit*) return 0 ;; esac
  theirs=${current#trap -- }
  theirs=${theirs% EXIT}
  eval "theirs=$theirs"
  trap -- "$theirs"$'\n''_tmux_lib_exit' EXIT
}

# Under the leak checker of a sanitizer build, what the curses library keeps
# of the terminal description until the process ends is no leak of ours.
printf 'leak:libtinfo\nleak:libncurses\n' > "$test_tmp/lsan.supp"
export LSAN_OPTIONS="suppressions=$test_tmp/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

screen() { tmux capture-pane -p -t "$session" "$@"; }

fail() {
  echo "FAIL: $*"
  if [ -n "${session:-}" ]; then
    echo "--- screen:"
    tmux capture-pane -p -t "$session" 2>/dev/null
  fi
  exit 1
}

# wait_for TEXT [SECONDS]: polls until TEXT is on the screen (default 20 s,
# generous for a loaded machine; it returns as soon as the text is there).
wait_for() {
  for _ in $(seq 1 $((${2:-20} * 10))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  screen >&2
  return 1
}

# wait_gone TEXT [SECONDS]: polls until TEXT is no longer on the screen.
wait_gone() {
  for _ in $(seq 1 $((${2:-20} * 10))); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  echo "timed out waiting for this to go: $1" >&2
  screen >&2
  return 1
}

# Rows 1 to 24 with their colours: row 25 holds a ticking clock on the
# menu screens.
_rows() { screen -e | head -24; }

wait_screen() {
  for _ in $(seq 1 $((${2:-20} * 10))); do
    [ "$(_rows)" = "$1" ] && return 0
    sleep 0.1
  done
  diff <(printf '%s\n' "$1") <(_rows) >&2
  return 1
}

steady_screen() {
  local last now
  last=$(_rows)
  for _ in $(seq 1 $((${1:-20} * 5))); do
    sleep 0.2
    now=$(_rows)
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  return 1
}

use_build() {
  build=$(cd "${1:-build}" && pwd) || { echo "no build folder ${1:-build}"; exit 1; }
  disk="$build/disk"
}

need() {
  local f
  for f in "$@"; do [ -e "$f" ] || { echo "missing $f"; exit 1; }; done
}

temp_dir() { mktemp -d "$test_tmp/dir.XXXXXX"; }

copy_disk() {
  local dest=$1 f
  shift
  [ $# -gt 0 ] || set -- $(ls "$disk")
  for f in "$@"; do cp -p "$disk/$f" "$dest/" || fail "cannot copy $f from the disk"; done
}

# Single-quotes each argument for the pane's shell.
_quote_all() {
  local a q="'\\''"
  for a in "$@"; do printf "'%s' " "${a//\'/$q}"; done
}

# start_command DIR SHELL-COMMAND [AFTER]: (re)starts the session at 80 x 25
# running the command line in DIR; its exit status is kept for wait_exit,
# then AFTER runs (shell), and the pane stays open so its screen can be read.
start_command() {
  # A session of its own keeps the server up while the script's session is
  # restarted: with its last session gone the server exits, and a new one
  # started in that moment fails ("server exited unexpectedly").
  tmux has-session -t "keeper-$$" 2>/dev/null || tmux new-session -d -s "keeper-$$" "exec sleep 3600" ||
    fail "cannot start tmux"
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -f "$exit_code_file"
  tmux new-session -d -s "$session" -x 80 -y 25 -c "$1" \
    "$2; echo \$? > '$exit_code_file'; ${3:+$3; }exec sleep 600" || fail "cannot start tmux"
}

# start_session DIR DOSDRIVES [NAME=VALUE...] PROGRAM [ARG...]: the program
# in DIR with the machine's drives and the leak checker's suppressions.
start_session() {
  local dir=$1
  shift
  start_command "$dir" "$(program_line "$@")"
}

program_line() {
  local drives=$1
  shift
  printf 'env %s' "$(_quote_all "LSAN_OPTIONS=$LSAN_OPTIONS" "DOSDRIVES=$drives" "$@")"
}

# wait_exit [SECONDS]: waits for the program started in the session to end
# and prints its exit code; fails (status 1, nothing printed) if it does not.
wait_exit() {
  for _ in $(seq 1 $((${1:-20} * 10))); do
    [ -s "$exit_code_file" ] && { cat "$exit_code_file"; return 0; }
    sleep 0.1
  done
  return 1
}

# expect_exit CODE WHEN: the program ends, and with CODE.
expect_exit() {
  local code
  code=$(wait_exit) || fail "the program did not end $2"
  [ "$code" = "$1" ] || fail "exit code $code $2 (not $1)"
}

# still_running: the program started in the session has not ended.
still_running() { [ ! -e "$exit_code_file" ]; }

# What a process has read, from its I/O counters: a program that waits for
# input reads nothing else, so the count going up shows it took a key that
# leaves no mark on the screen.
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$1/io"; }
bytes_written() { awk '/^wchar:/ { print $2 }' "/proc/$1/io"; }

_wait_count() {   # _wait_count COUNTER PID COUNT [SECONDS]
  local now
  for _ in $(seq 1 $((${4:-20} * 20))); do
    now=$("$1" "$2") || return 1
    [ "$now" -gt "$3" ] && return 0
    sleep 0.05
  done
  return 1
}
wait_bytes_read() { _wait_count bytes_read "$@"; }
wait_bytes_written() { _wait_count bytes_written "$@"; }

# A menu file of one 3032-byte record: each field of the sixteen entries
# stands together, as a length byte and the text.
write_menu() {
  command -v python3 >/dev/null || fail "python3 is not installed"
  python3 - "$@" <<'PY' || fail "cannot write the menu $1"
import sys
path, title, entries = sys.argv[1], sys.argv[2], sys.argv[3:]
rec = bytearray(3032)
def put(offset, size, index, text):
    data = text.encode()
    assert len(data) <= size, text
    at = offset + index * (size + 1)
    rec[at] = len(data)
    rec[at + 1:at + 1 + len(data)] = data
fields = {"name": (0, 40), "path": (656, 40), "drive": (1312, 1), "command1": (1344, 13),
          "command2": (1568, 13), "command3": (1792, 13), "parameters": (2016, 40), "mode": (2704, 1)}
for i, entry in enumerate(entries):
    for pair in entry.split("|"):
        key, text = pair.split("=", 1)
        put(*fields[key], i, text)
put(2934, 48, 0, title)
open(path, "wb").write(rec)
PY
}

pane_log() {
  tmux pipe-pane -t "$session" -o "cat >> '$1'" || fail "cannot log the pane"
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.05; done
  fail "the pane's byte log did not start"
}
pane_log_stop() { tmux pipe-pane -t "$session"; }

# What the pane shows, tmux has already put into the log's pipe; the log has
# it once its writer has run, seen as a size that stays put for half a
# second (the clock's tick, once a second, may still come on top).
log_settled() {
  local last now quiet=0
  last=$(stat -c %s "$1")
  for _ in $(seq 400); do
    sleep 0.05
    now=$(stat -c %s "$1")
    if [ "$now" = "$last" ]; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge 10 ] && return 0
    else
      quiet=0
      last=$now
    fi
  done
  return 0
}

type_line() {
  tmux send-keys -t "$session" -l "$1"
  tmux send-keys -t "$session" Enter
}
