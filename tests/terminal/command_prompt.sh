#!/usr/bin/env bash
# COMMAND's DOS prompt for real in tmux at 80 x 25: F4 opens it in TOLVANE's
# folder, DIR /W lists that folder, the editing keys (Backspace, F3, Up, Esc,
# Ctrl-C) work on the line, a host shell is one line away, EXIT returns to
# the menu; an entry whose command 2 is DIR /W and command 3 ECHO DONE shows
# both outputs under its program's.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)       # drive C:
session="tolvane-command-prompt-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
mkdir "$work/APPS"
printf '#!/bin/sh\necho ENTRY-PROGRAM-RAN\n' > "$work/SHOW.SH"
printf '@ECHO OFF\r\n:top\r\nECHO looping\r\nGOTO top\r\n' > "$work/LOOP.BAT"
printf '@ECHO OFF\r\nPAUSE\r\nECHO not-reached\r\n' > "$work/PAUSER.BAT"
chmod +x "$work/SHOW.SH"
write_menu "$work/KERLOM.DAT" "Prompt test menu" \
  'name=Show and list|drive=C|path=\|command1=SHOW.SH|command2=DIR /W|command3=ECHO DONE|mode=R'

start_session "$work" "C=$work,Z=$build/z:ro" DOSEMS=off SHELL=/bin/sh 'PS1=host$ ' TERM=xterm-256color \
  "$work/TOLVANE.EXE"
wait_for "Prompt test menu" || fail "no menu"
sleep 0.3

# ---- F4: the DOS prompt in TOLVANE's folder.
tmux send-keys -t "$session" F4
wait_for 'C:\>' || fail "no DOS prompt after F4"
type_line "dir /w"
wait_for "bytes free" || fail "DIR /W did not finish"
out=$(screen)
grep -q "TOLVANE.EXE" <<<"$out" && grep -q "KERLOM.DAT" <<<"$out" && grep -q "\[APPS\]" <<<"$out" ||
  fail "DIR /W does not list TOLVANE's folder"

# Backspace mends the line; F3 and Up bring the last one back.
tmux send-keys -t "$session" -l "ECHO line-abX"
tmux send-keys -t "$session" BSpace
type_line "c"
wait_for "line-abc" || fail "the edited line did not run"
tmux send-keys -t "$session" F3
type_line "_f3"
wait_for "line-abc_f3" || fail "F3 did not repeat the last line"
tmux send-keys -t "$session" Up Up
type_line "_up"
wait_for "line-abc_up" || fail "Up did not bring back an earlier line"
# Esc drops the line, and so does Ctrl-C.
tmux send-keys -t "$session" -l "ECHO dropped"
tmux send-keys -t "$session" Escape
wait_for 'ECHO dropped\' || fail "Esc did not drop the line"
type_line "ECHO kept-1"
wait_for "kept-1" || fail "the line after Esc did not run"
tmux send-keys -t "$session" -l "ECHO cancelled"
tmux send-keys -t "$session" C-c
wait_for "^C" || fail "Ctrl-C not shown"
type_line "ECHO kept-2"
wait_for "kept-2" || fail "the line after Ctrl-C did not run"
screen | grep -q "^dropped\|^cancelled" && fail "a dropped line ran"

# PAUSE waits for a key; Ctrl-C in a batch file asks whether to end it.
type_line "PAUSE"
wait_for "Press any key to continue . . ." || fail "PAUSE did not ask for a key"
tmux send-keys -t "$session" x
type_line "LOOP"
wait_for "looping" || fail "the batch file did not start"
tmux send-keys -t "$session" C-c
wait_for "Terminate batch job (Y/N)?" || fail "Ctrl-C did not ask to end the batch job"
tmux send-keys -t "$session" y
type_line "ECHO after-the-loop"
wait_for "after-the-loop" || fail "the batch job did not end"
type_line "PAUSER"
wait_for "Press any key to continue . . ." || fail "the batch file's PAUSE did not ask for a key"
tmux send-keys -t "$session" C-c
wait_for "Terminate batch job (Y/N)?" || fail "Ctrl-C at PAUSE did not ask to end the batch job"
tmux send-keys -t "$session" y
type_line "ECHO after-the-pause"
wait_for "after-the-pause" || fail "no prompt after ending the batch job"
screen | grep -q "^not-reached" && fail "the batch file went on after Y"

# A host shell is one line away.
type_line "sh"
wait_for 'host$' || fail "no host shell"
type_line 'echo in-the-shell-$((40+2)); exit'
wait_for "in-the-shell-42" || fail "the host shell did not run the line"

type_line "exit"
wait_for "Prompt test menu" || fail "EXIT did not return to the menu"
sleep 0.3

# ---- The entry: its program, then DIR /W, then ECHO DONE. Each command
# starts on a cleared screen and the menu comes back at once, so the outputs
# are read from a byte log of the pane: all three, in order.
log="$(temp_dir)/log"
pane_log "$log"
tmux send-keys -t "$session" a
for _ in $(seq 200); do grep -qa "DONE" "$log" 2>/dev/null && break; sleep 0.1; done
wait_for "Prompt test menu" || fail "no menu after the entry"
pane_log_stop
python3 - "$log" <<'PY' || fail "the entry's outputs are not all there in order"
import sys
log = open(sys.argv[1], "rb").read()
ran = log.find(b"ENTRY-PROGRAM-RAN")
listed = log.find(b"TOLVANE.EXE", ran)
done = log.find(b"DONE", listed)
sys.exit(0 if 0 <= ran < listed < done and b"not found" not in log else 1)
PY

tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc on the menu"
echo "ok"
