#!/usr/bin/env bash
# Keys only an enhanced keyboard has, or that the keyboard service does not
# hand a program, do nothing on the main menu: F11 does not start the
# highlighted entry (as the left mouse button would), Shift-F2 does not open
# entry maintenance (as F2 would), Alt-Enter does not end the program (as
# Esc would). The screen stays as it was and the next key works.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(temp_dir)
state=$(temp_dir)
session="tolvane-keys-enhanced-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
# The highlighted entry leaves a mark when it runs.
printf '#!/bin/sh\ntouch "%s/STARTED"\n' "$state" > "$work/MARK.SH"
chmod +x "$work/MARK.SH"
write_menu "$work/KERLOM.DAT" "Enhanced keys menu" 'name=Leave a mark|path=\|drive=C|command1=MARK.SH|mode=R'

start_session "$work" "C=$work,Z=$build/z:ro" DOSEMS=off DOSCLOCK=1992-03-02T09:00:00 TERM=xterm-256color \
  "$work/TOLVANE.EXE"
wait_for "Enhanced keys menu" || fail "no menu"
sleep 0.5
before=$(screen -e | head -24)   # the clock on row 25 ticks on

tmux send-keys -t "$session" F11
tmux send-keys -t "$session" S-F2
tmux send-keys -t "$session" M-Enter
# Keys are taken in order: once F1's help is up, the three before it are done.
tmux send-keys -t "$session" F1
wait_for "H E L P" || fail "F1 after the enhanced keys showed no help"
[ -e "$state/STARTED" ] && fail "F11 started the highlighted entry"
still_running || fail "TOLVANE ended (Alt-Enter counted as Esc)"
tmux send-keys -t "$session" Space
wait_gone "H E L P" || fail "the help window stayed"
sleep 0.3
after=$(screen -e | head -24)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2
  fail "the main menu changed (Shift-F2 opened entry maintenance?)"
fi

tmux send-keys -t "$session" Escape
expect_exit 0 "on Esc"
[ -e "$state/STARTED" ] && fail "the entry ran"
echo "ok"
