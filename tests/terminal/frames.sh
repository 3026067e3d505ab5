#!/usr/bin/env bash
# What reaches the terminal, read from a byte log of the pane: the start-up
# burst is one frame (one clear, no blank screen before it); choosing an inert
# entry by its letter is one frame; a mouse movement moves the highlight; a
# RESIDENT entry's commands 1, 2 and 3 each start on a cleared screen (the
# text shown before TOLVANE started is gone), and the menu comes back whole;
# a key typed during a run and not read by it reaches TOLVANE afterwards; the
# F7 prompt after a run with the swap file lands right under the output.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
count="$build/tests/terminal/frame_count"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$count"
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(temp_dir)       # drive C:
state=$(temp_dir)      # outside the machine: the log, the go signal
session="tolvane-frames-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
mkdir "$work/APPS"
for n in C1 C2 C3; do
  printf '#!/bin/sh\necho "COMMAND-%s"\nread answer\n' "$n" > "$work/$n.SH"
done
printf '#!/bin/sh\necho "NAPPING"\nsleep 1\n' > "$work/NAP.SH"
chmod +x "$work"/*.SH

write_menu "$work/KERLOM.DAT" "Frames test menu" \
  'name=Inert entry|drive=C|path=APPS|command1=NOTHING' \
  'name=Three commands|drive=C|path=APPS|command1=..\C1.SH|command2=sh ../C2.SH|command3=sh ../C3.SH|mode=R' \
  'name=Nap a second|drive=C|path=APPS|command1=..\NAP.SH|mode=R'

log="$state/log"
# Counted once the log has caught up with the pane.
size() { log_settled "$log"; stat -c %s "$log"; }
frames() { log_settled "$log"; "$count" "$log" "$@"; }
field() { sed -n "s/.*$1 \([0-9]*\).*/\1/p"; }

# The program starts only once the log is running, under text of its own.
start_command "$work" "echo BEFORE-TOLVANE; while [ ! -e '$state/go' ]; do sleep 0.05; done; \
$(program_line "C=$work,Z=$build/z:ro" DOSEMS=off TERM=xterm-256color "$work/TOLVANE.EXE")"
wait_for "BEFORE-TOLVANE" || fail "the shell did not start"
pane_log "$log"
touch "$state/go"
wait_for "Frames test menu" || fail "no menu"
wait_for "►A" || fail "no highlight on A"

# ---- The start-up burst: one clear, then one frame of cells in reading order.
r=$(frames)
[ "$(field clears <<<"$r")" = 1 ] || fail "start-up: $r (want one clear)"
[ "$(field restarts <<<"$r")" = 0 ] || fail "start-up: $r (want one frame)"
[ "$(field faults <<<"$r")" = 0 ] || fail "start-up: $r (bytes the model does not know)"

# ---- An inert entry chosen by its letter: one frame for the whole pass.
tmux send-keys -t "$session" Right
wait_for "►B" || fail "Right did not move the highlight"
from=$(size)
tmux send-keys -t "$session" a
wait_for "►A" || fail "the letter did not choose A"
tmux send-keys -t "$session" Right
wait_for "►B" || fail "Right did not move the highlight after the choice"
r=$(frames "$from")
[ "$(field restarts <<<"$r")" = 1 ] || fail "the letter and a Right: $r (want two frames)"
[ "$(field clears <<<"$r")" = 0 ] || fail "the letter and a Right: $r (want no clear)"

# ---- Mouse movement: reported on any motion, and the pointer moved onto an
# entry's line highlights that entry.
grep -qaF $'\e[?1003h' "$log" || fail "no any-motion mouse tracking asked for"
tmux send-keys -t "$session" Left
wait_for "►A" || fail "Left did not move the highlight"
tmux send-keys -t "$session" -l $'\e[<35;40;10M'
tmux send-keys -t "$session" -l $'\e[<35;26;12M'
wait_for "►C" || fail "the pointer on C did not highlight it"
tmux send-keys -t "$session" Up
wait_for "►A" || fail "Up did not move the highlight back"

# ---- The RESIDENT entry: each command on a cleared screen, then the menu.
tmux send-keys -t "$session" b
wait_for "COMMAND-C1" || fail "command 1 did not run"
screen | grep -q "BEFORE-TOLVANE" && fail "command 1 starts on the screen from before TOLVANE"
screen | grep -q "Frames test menu" && fail "command 1 starts on the menu"
tmux send-keys -t "$session" Enter
wait_for "COMMAND-C2" || fail "command 2 did not run"
screen | grep -q "COMMAND-C1" && fail "command 2 starts on command 1's output"
tmux send-keys -t "$session" Enter
wait_for "COMMAND-C3" || fail "command 3 did not run"
screen | grep -q "COMMAND-C2" && fail "command 3 starts on command 2's output"
from=$(size)
tmux send-keys -t "$session" Enter
wait_for "Frames test menu" || fail "no menu after the run"
screen | grep -q "COMMAND-C3" && fail "the menu came back over the command's output"
r=$(frames "$from")
[ "$(field clears <<<"$r")" -ge 1 ] || fail "the menu did not come back in full: $r"

# ---- A key typed while a command runs and not read by it is TOLVANE's after.
wait_for "►A" || fail "no highlight on A after the run"
tmux send-keys -t "$session" c
wait_for "NAPPING" || fail "the napping command did not run"
tmux send-keys -t "$session" Right
wait_for "Frames test menu" || fail "no menu after the nap"
wait_for "►B" || fail "the key typed during the run was lost"

# ---- F7 with the swap file: the prompt lands on the row after the command's
# output, where "Swapping in..." was and the cursor was put back.
tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:" || fail "no F7 prompt"
type_line "echo F7-RAN"
wait_for "Press any key to return to TOLVANE" || fail "no key prompt after F7"
s=$(screen)
ran=$(grep -n "^F7-RAN" <<<"$s" | cut -d: -f1)
prompt=$(grep -n "Press any key to return to TOLVANE" <<<"$s" | cut -d: -f1)
[ -n "$ran" ] && [ "$prompt" = $((ran + 1)) ] || fail "the key prompt is not on the row after the output"
grep -q "Swapping" <<<"$s" && fail "a swap message stayed on the screen"
tmux send-keys -t "$session" Enter
wait_for "Frames test menu" || fail "no menu after F7"

tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
# Mouse reporting is off while a command runs and after the end.
python3 - "$log" <<'PY' || fail "mouse reporting left on for a command or after the end"
import sys
log = open(sys.argv[1], "rb").read()
on, off = b"\x1b[?1003h", b"\x1b[?1003l"
for mark in (b"COMMAND-C1", b"COMMAND-C2", b"COMMAND-C3"):
    at = log.find(mark)
    if log.rfind(on, 0, at) > log.rfind(off, 0, at): sys.exit(1)
if log.rfind(on) > log.rfind(off): sys.exit(1)
PY
echo "ok"
