#!/usr/bin/env bash
# A signal that ends a program by default, sent from outside, ends TOLVANE
# through its exit chain: the terminal is cooked again (line editing and
# echo on), on the normal screen, with the cursor shown and no mouse
# reporting, and the exit code is 128 + the signal. A program killed
# outright (SIGKILL) cannot put anything back: the interpreter that ran it
# does, so none of its modes are left behind either.
set -u
. "$(dirname "$0")/lib/tmux.sh"
build=$(cd "${1:-build}" && pwd)
exe="$build/disk/TOLVANE.EXE"
[ -x "$exe" ] || { echo "missing $exe"; exit 1; }
[ -x "$build/z/COMMAND.COM" ] || { echo "missing $build/z/COMMAND.COM"; exit 1; }

work=$(mktemp -d)
state=$(mktemp -d)
session="tolvane-signal-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work" "$state"' EXIT
cp "$build/disk/MENUCOLS.DAT" "$work/" 2>/dev/null || true
: > "$work/KERLOM.DAT"

# The terminal after the program ended: the pane's modes and the tty's settings.
check_restored() {  # what ended it
  modes=$(tmux display -p -t "$session" '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_button_flag} #{mouse_standard_flag}')
  [ "$modes" = "0 1 0 0 0" ] || fail "$1: alternate screen, cursor, mouse modes after the end: $modes"
  grep -Eq '(^| )icanon( |$)' "$state/stty" && grep -Eq '(^| )echo( |$)' "$state/stty" && grep -Eq '(^| )isig( |$)' "$state/stty" \
    || fail "$1: the terminal is not cooked: $(tr '\n' ' ' < "$state/stty")"
}

for sig in QUIT USR1 USR2 PIPE ALRM XCPU ABRT HUP; do
  tmux kill-session -t "$session" 2>/dev/null
  rm -f "$state/code" "$state/stty"
  tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
    "env DOSDRIVES='C=$work' TERM=xterm-256color '$exe'; echo \$? > '$state/code.new'; stty -a > '$state/stty'; mv '$state/code.new' '$state/code'; sleep 60"
  wait_for "Quenbys' TOLVANE  Version 2.4" || fail "SIG$sig: no menu"
  [ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "SIG$sig: not on the alternate screen at start"
  pane=$(tmux display -p -t "$session" '#{pane_pid}')
  pid=$(pgrep -P "$pane" -f TOLVANE.EXE | head -1)
  [ -n "$pid" ] || pid=$pane   # the pane's shell may have become TOLVANE itself
  kill -s "$sig" "$pid"
  for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
  [ -e "$state/code" ] || fail "SIG$sig: TOLVANE did not end"
  want=$((128 + $(kill -l "$sig")))
  [ "$(cat "$state/code")" = "$want" ] || fail "SIG$sig: exit code $(cat "$state/code"), not $want"
  check_restored "SIG$sig"
done

# TOLVANE run by COMMAND, then killed outright.
tmux kill-session -t "$session" 2>/dev/null
rm -f "$state/code" "$state/stty"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
  "cp '$exe' '$work/TOLVANE.EXE'; env DOSDRIVES='C=$work,Z=$build/z:ro' TERM=xterm-256color '$build/z/COMMAND.COM' /C 'C:\\TOLVANE.EXE'; echo \$? > '$state/code.new'; stty -a > '$state/stty'; mv '$state/code.new' '$state/code'; sleep 60"
wait_for "Quenbys' TOLVANE  Version 2.4" || fail "COMMAND: no menu"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "COMMAND: not on the alternate screen at start"
pid=$(pgrep -f "^$work/TOLVANE.EXE" | head -1)
[ -n "$pid" ] || fail "COMMAND: TOLVANE's process not found"
kill -KILL "$pid"
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ -e "$state/code" ] || fail "COMMAND did not end after its program was killed"
check_restored "SIGKILL under COMMAND"
echo "ok"
