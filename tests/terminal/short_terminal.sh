#!/usr/bin/env bash
# TOLVANE in an 80 x 24 terminal (the default window size): 24 of the 25 rows
# are shown, the clock's row given up, on the main menu, the help window, the
# entry form and the one-command line; below 80 x 24 the notice names Esc,
# which leaves as Esc at the top menu does.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/DEFAULT.DAT" "$disk/MENUCOLS.DAT"

work=$(temp_dir)
session="tolvane-short-$$"
cp "$disk/DEFAULT.DAT" "$work/KERLOM.DAT"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
printf 'STALE\r\n' > "$work/CHOICES.BAT"   # what an earlier BATCH entry left

start_session "$work" "C=$work,Z=$build/z:ro" DOSCLOCK=1992-03-02T13:05:09 "$work/TOLVANE.EXE"
wait_for "Quenbys' TOLVANE  Version 2.4" || fail "no banner"
tmux resize-window -t "$session" -x 80 -y 24

row() { screen | sed -n "${1}p"; }
for _ in $(seq 100); do screen | grep -q 'p.m.' || break; sleep 0.1; done
screen | grep -q 'p.m.' && fail "the clock's row is still shown"
[[ "$(row 1)" == *"Quenbys' TOLVANE  Version 2.4"* ]] || fail "banner not on the first row"
[[ "$(row 2)" == "Monday March 2, 1992"* ]] || fail "date not on the second row"
screen | grep -q 'A Command shell (bash)' || fail "entry A not shown"
[ "$(screen | wc -l)" -eq 24 ] || fail "not 24 rows"

tmux send-keys -t "$session" F1
wait_for "H E L P" || fail "no help window"
wait_for "Press Any Key to Exit" || fail "the help window is cut"
tmux send-keys -t "$session" x
wait_gone "H E L P" || fail "help did not close"

tmux send-keys -t "$session" F2
wait_for "PROGRAM INFORMATION SCREEN" || fail "no entry form"
wait_for "Press F10 to complete input" || fail "the form's last row is cut"
tmux send-keys -t "$session" Escape
wait_gone "PROGRAM INFORMATION SCREEN" || fail "the form did not close"

tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:" || fail "no command line"
type_line "echo ran"
wait_for "ran" || fail "the command did not run"
tmux send-keys -t "$session" x   # the key it waits for after the command
# The child's screen scrolled the menu up: wait for the menu's own screen.
for _ in $(seq 100); do [ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] && break; sleep 0.1; done
wait_for "A Command shell (bash)" || fail "menu not back"
for _ in $(seq 100); do [[ "$(row 1)" == *"Quenbys' TOLVANE"* ]] && break; sleep 0.1; done
[[ "$(row 1)" == *"Quenbys' TOLVANE  Version 2.4"* ]] || fail "banner not on the first row after the command"

# Smaller: the notice, whose key leaves with the top menu's Esc exit code.
tmux resize-window -t "$session" -x 70 -y 20
wait_for "press Esc to leave" || fail "no notice naming Esc"
tmux send-keys -t "$session" Enter
sleep 0.3
still_running || fail "a key the notice does not name ended the program"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc at the notice"
[ -e "$work/CHOICES.BAT" ] && [ ! -s "$work/CHOICES.BAT" ] || fail "CHOICES.BAT is not empty"
echo "ok"
