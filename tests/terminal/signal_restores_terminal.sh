#!/usr/bin/env bash
# A signal that ends a program by default, sent from outside, ends TOLVANE
# through its exit chain: the terminal is cooked again (line editing and
# echo on), on the normal screen, with the cursor shown and no mouse
# reporting, and the exit code is 128 + the signal. A program killed
# outright (SIGKILL) cannot put anything back: the interpreter that ran it
# does, so none of its modes are left behind either.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
exe="$disk/TOLVANE.EXE"
need "$exe" "$build/z/COMMAND.COM"

work=$(temp_dir)
state=$(temp_dir)
session="tolvane-signal-$$"
cp "$disk/MENUCOLS.DAT" "$work/" 2>/dev/null || true
: > "$work/KERLOM.DAT"

# start WHAT SHELL-COMMAND: the command in a new session, the tty's settings
# kept once it has ended; TOLVANE's menu is up on the alternate screen.
start() {
  rm -f "$state/stty"
  start_command "$work" "$2" "stty -a > '$state/stty.new'; mv '$state/stty.new' '$state/stty'"
  wait_for "Quenbys' TOLVANE  Version 2.4" || fail "$1: no menu"
  [ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "$1: not on the alternate screen at start"
}

# The terminal after the program ended: the pane's modes and the tty's settings.
check_restored() {  # what ended it
  for _ in $(seq 100); do [ -e "$state/stty" ] && break; sleep 0.1; done
  modes=$(tmux display -p -t "$session" '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_button_flag} #{mouse_standard_flag}')
  [ "$modes" = "0 1 0 0 0" ] || fail "$1: alternate screen, cursor, mouse modes after the end: $modes"
  grep -Eq '(^| )icanon( |$)' "$state/stty" && grep -Eq '(^| )echo( |$)' "$state/stty" && grep -Eq '(^| )isig( |$)' "$state/stty" \
    || fail "$1: the terminal is not cooked: $(tr '\n' ' ' < "$state/stty")"
}

for sig in QUIT USR1 USR2 PIPE ALRM XCPU ABRT HUP; do
  start "SIG$sig" "$(program_line "C=$work" TERM=xterm-256color "$exe")"
  pane=$(tmux display -p -t "$session" '#{pane_pid}')
  pid=$(pgrep -P "$pane" -f TOLVANE.EXE | head -1)
  [ -n "$pid" ] || pid=$pane   # the pane's shell may have become TOLVANE itself
  kill -s "$sig" "$pid"
  expect_exit $((128 + $(kill -l "$sig"))) "on SIG$sig"
  check_restored "SIG$sig"
done

# TOLVANE run by COMMAND, then killed outright.
cp "$exe" "$work/TOLVANE.EXE"
start COMMAND "$(program_line "C=$work,Z=$build/z:ro" TERM=xterm-256color "$build/z/COMMAND.COM" /C 'C:\TOLVANE.EXE')"
pid=$(pgrep -f "^$work/TOLVANE.EXE" | head -1)
[ -n "$pid" ] || fail "COMMAND: TOLVANE's process not found"
kill -KILL "$pid"
wait_exit >/dev/null || fail "COMMAND did not end after its program was killed"
check_restored "SIGKILL under COMMAND"
echo "ok"
