#!/usr/bin/env bash
# Running entries for real in tmux at 80 x 25, TOLVANE started through GO.BAT
# by COMMAND.COM as a user would: a RESIDENT entry runs a host program with
# the menu swapped out to a hidden swap file (its output on the screen) and
# comes back; a BATCH entry leaves the menu, runs from CHOICES.BAT, and its
# command 3 GO brings the menu back; SIGTERM during a RESIDENT run ends
# TOLVANE through its exit chain, so no swap file is left; with COMSPEC empty
# a run fails (its "DOS Error 2" line is drawn over by the menu at once, so
# the headless tests check that text) and the menu goes on working.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(temp_dir)       # drive C:
session="tolvane-launch-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT

# The host programs the entries run: each shows a line, says whether the
# swap file lies beside it, and waits for Enter.
cat > "$work/SHOW.SH" <<'SH'
#!/bin/sh
echo "RESIDENT-RAN-IN $(pwd)"
ls -a | grep -q 'KWZ\.\$\$\$' && echo "SWAP-FILE-PRESENT $(stat -c %a KWZ.\$\$\$)"
read answer
SH
cat > "$work/SLEEPY.SH" <<'SH'
#!/bin/sh
echo $$ > SLEEPY.PID
echo "SLEEPY-RUNNING"
exec sleep 60
SH
cat > "$work/BATCH.SH" <<'SH'
#!/bin/sh
echo "BATCH-RAN tolvane-gone=$(pgrep -f "^$(pwd)/TOLVANE.EXE" >/dev/null && echo no || echo yes)"
read answer
SH
chmod +x "$work"/*.SH
mkdir "$work/APPS"

write_menu "$work/KERLOM.DAT" "Launch test menu" \
  'name=Show in APPS|drive=C|path=APPS|command1=..\SHOW.SH|mode=R' \
  'name=Batch and back|drive=C|path=\|command1=BATCH.SH|command3=GO|mode=B' \
  'name=Sleep a minute|drive=C|path=APPS|command1=..\SLEEPY.SH|mode=R'

start() {  # start [NAME=VALUE...] PROGRAM [ARG...]
  start_session "$work" "C=$work,Z=$build/z:ro" DOSEMS=off "$@"
  wait_for "Launch test menu" || fail "no menu"
  sleep 0.3
}

# ---- RESIDENT: the program runs in the entry's directory, swapped to a file.
start "$build/z/COMMAND.COM" GO.BAT
tmux send-keys -t "$session" a
wait_for "RESIDENT-RAN-IN $work/APPS" || fail "the RESIDENT program did not run in C:\\APPS"
# The program's second line may come a moment after its first.
wait_for "SWAP-FILE-PRESENT 600" 5 || fail "no owner-only swap file beside the program"
screen | grep -q "Launch test menu" && fail "the menu is still on the screen while the program runs"
tmux send-keys -t "$session" Enter
wait_for "Launch test menu" || fail "no menu after the RESIDENT run"
ls -a "$work/APPS" | grep -q 'KWZ' && fail "swap file left after the run"

# ---- BATCH: TOLVANE ends, CHOICES.BAT runs the program, GO brings the menu back.
tmux send-keys -t "$session" b
wait_for "BATCH-RAN tolvane-gone=yes" || fail "the BATCH program did not run with TOLVANE gone"
printf 'C:\r\nCD\\\r\nBATCH.SH \r\n\r\nC:\r\nCD\\\r\nGO\r\n\x1a\r\n' | cmp -s - "$work/CHOICES.BAT" || fail "CHOICES.BAT differs"
tmux send-keys -t "$session" Enter
wait_for "Launch test menu" || fail "GO did not bring the menu back"
sleep 0.3
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc in the menu that GO.BAT started"
[ ! -s "$work/CHOICES.BAT" ] || fail "CHOICES.BAT not emptied at the end"

# ---- SIGTERM while a RESIDENT program runs: exit chain, swap file deleted.
start "$work/TOLVANE.EXE"
tmux send-keys -t "$session" c
wait_for "SLEEPY-RUNNING" || fail "the sleeping program did not start"
ls -a "$work/APPS" | grep -q 'KWZ' || fail "no swap file during the run"
pid=$(pgrep -f "^$work/TOLVANE.EXE" | head -1)
[ -n "$pid" ] || fail "TOLVANE's process not found"
kill -TERM "$pid"
code=$(wait_exit) || fail "TOLVANE did not end on SIGTERM"
[ "$code" = 143 ] || fail "exit code $code after SIGTERM (not 128 + 15)"
ls -a "$work/APPS" | grep -q 'KWZ' && fail "swap file left after SIGTERM"
kill "$(cat "$work/APPS/SLEEPY.PID")" 2>/dev/null

# ---- COMSPEC empty: nothing runs, no swap file stays, the menu goes on.
start COMSPEC= "$work/TOLVANE.EXE"
# F1 after the entry's letter: keys are taken in order, so once the help
# window is up the run is over (a program that did run would have read F1).
tmux send-keys -t "$session" a F1
wait_for "H E L P" || fail "the menu did not go on after the failed run"
screen | grep -q "RESIDENT-RAN" && fail "a program ran without an interpreter"
ls -a "$work/APPS" | grep -q 'KWZ' && fail "swap file left after the failed run"
tmux send-keys -t "$session" Space
wait_gone "H E L P" || fail "the help window stayed"
tmux send-keys -t "$session" Escape
expect_exit 0 "after the failed run"
echo "ok"
