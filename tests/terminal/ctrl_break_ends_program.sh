#!/usr/bin/env bash
# A DOS program that has taken the terminal full screen and loops without
# looking at the keyboard: Ctrl-Break (Ctrl-C at the terminal) pressed three
# times in a row ends it as DOS ends a program on Ctrl-C, with a line saying
# so, and the batch file that ran it goes on, ERRORLEVEL 0. Twice does not.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
[ -e "$build/tests/dos/DRAWLOOP.COM" ] || { echo "DRAWLOOP.COM is not built (no nasm): skipped"; exit 77; }
need "$build/z/COMMAND.COM"

work=$(temp_dir)       # drive C:
session="tolvane-ctrl-break-$$"
cp "$build/tests/dos/DRAWLOOP.COM" "$work/"
printf '%s\r\n' '@ECHO OFF' 'DRAWLOOP' 'IF ERRORLEVEL 1 ECHO level-one-or-more' 'IF NOT ERRORLEVEL 1 ECHO after-the-loop' \
  > "$work/T.BAT"
start_session "$work" "C=$work" DOSEMS=off "$build/z/COMMAND.COM" /C T.BAT
wait_for "looping, keys unread" || fail "the program did not draw"

tmux send-keys -t "$session" C-c
sleep 0.1
tmux send-keys -t "$session" C-c
sleep 2.5   # two, then a pause longer than the window: no end yet
still_running || fail "two Ctrl-Breaks ended the program"
screen | grep -q "looping, keys unread" || fail "the program's screen went"

for _ in 1 2 3; do
  tmux send-keys -t "$session" C-c
  sleep 0.1
done
wait_for "Program ended by Ctrl-Break" 10 || fail "three Ctrl-Breaks did not end the program"
wait_for "after-the-loop" 10 || fail "the batch file did not go on with ERRORLEVEL 0"
expect_exit 0 "after the batch file"
echo "ok"
