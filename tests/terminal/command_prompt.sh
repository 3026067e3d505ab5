#!/usr/bin/env bash
# COMMAND's DOS prompt for real in tmux at 80 x 25: F4 opens it in TOLVANE's
# folder, DIR /W lists that folder, the editing keys (Backspace, F3, Up, Esc,
# Ctrl-C) work on the line, a host shell is one line away, EXIT returns to
# the menu; an entry whose command 2 is DIR /W and command 3 ECHO DONE shows
# both outputs under its program's.
set -u
. "$(dirname "$0")/lib/tmux.sh"
build=$(cd "${1:-build}" && pwd)
disk="$build/disk"
for f in "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(mktemp -d)      # drive C:
state=$(mktemp -d)     # outside the machine
session="tolvane-command-prompt-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work" "$state"' EXIT
cp "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$work/"
mkdir "$work/APPS"
printf '#!/bin/sh\necho ENTRY-PROGRAM-RAN\n' > "$work/SHOW.SH"
printf '@ECHO OFF\r\n:top\r\nECHO looping\r\nGOTO top\r\n' > "$work/LOOP.BAT"
printf '@ECHO OFF\r\nPAUSE\r\nECHO not-reached\r\n' > "$work/PAUSER.BAT"
chmod +x "$work/SHOW.SH"

python3 - "$work/KERLOM.DAT" <<'PY'
import sys
rec = bytearray(3032)
def put(offset, size, index, text):
    at = offset + index * (size + 1)
    rec[at] = len(text)
    rec[at + 1:at + 1 + len(text)] = text.encode()
fields = {"name": (0, 40), "path": (656, 40), "drive": (1312, 1), "command1": (1344, 13),
          "command2": (1568, 13), "command3": (1792, 13), "mode": (2704, 1)}
entry = dict(name="Show and list", drive="C", path="\\", command1="SHOW.SH", command2="DIR /W",
             command3="ECHO DONE", mode="R")
for key, text in entry.items():
    put(*fields[key], 0, text)
put(2934, 48, 0, "Prompt test menu")
open(sys.argv[1], "wb").write(rec)
PY

tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work' && env DOSDRIVES='C=$work,Z=$build/z:ro' DOSEMS=off SHELL=/bin/sh PS1='host\$ ' TERM=xterm-256color \
   '$work/TOLVANE.EXE'; echo \$? > '$state/code'; sleep 60"
wait_for "Prompt test menu" || fail "no menu"
sleep 0.3

# ---- F4: the DOS prompt in TOLVANE's folder.
tmux send-keys -t "$session" F4
wait_for 'C:\>' || fail "no DOS prompt after F4"
tmux send-keys -t "$session" -l "dir /w"
tmux send-keys -t "$session" Enter
wait_for "bytes free" || fail "DIR /W did not finish"
out=$(screen)
grep -q "TOLVANE.EXE" <<<"$out" && grep -q "KERLOM.DAT" <<<"$out" && grep -q "\[APPS\]" <<<"$out" ||
  fail "DIR /W does not list TOLVANE's folder"

# Backspace mends the line; F3 and Up bring the last one back.
tmux send-keys -t "$session" -l "ECHO line-abX"
tmux send-keys -t "$session" BSpace
tmux send-keys -t "$session" -l "c"
tmux send-keys -t "$session" Enter
wait_for "line-abc" || fail "the edited line did not run"
tmux send-keys -t "$session" F3
tmux send-keys -t "$session" -l "_f3"
tmux send-keys -t "$session" Enter
wait_for "line-abc_f3" || fail "F3 did not repeat the last line"
tmux send-keys -t "$session" Up Up
tmux send-keys -t "$session" -l "_up"
tmux send-keys -t "$session" Enter
wait_for "line-abc_up" || fail "Up did not bring back an earlier line"
# Esc drops the line, and so does Ctrl-C.
tmux send-keys -t "$session" -l "ECHO dropped"
tmux send-keys -t "$session" Escape
wait_for 'ECHO dropped\' || fail "Esc did not drop the line"
tmux send-keys -t "$session" -l "ECHO kept-1"
tmux send-keys -t "$session" Enter
wait_for "kept-1" || fail "the line after Esc did not run"
tmux send-keys -t "$session" -l "ECHO cancelled"
tmux send-keys -t "$session" C-c
wait_for "^C" || fail "Ctrl-C not shown"
tmux send-keys -t "$session" -l "ECHO kept-2"
tmux send-keys -t "$session" Enter
wait_for "kept-2" || fail "the line after Ctrl-C did not run"
screen | grep -q "^dropped\|^cancelled" && fail "a dropped line ran"

# PAUSE waits for a key; Ctrl-C in a batch file asks whether to end it.
tmux send-keys -t "$session" -l "PAUSE"
tmux send-keys -t "$session" Enter
wait_for "Press any key to continue . . ." || fail "PAUSE did not ask for a key"
tmux send-keys -t "$session" x
tmux send-keys -t "$session" -l "LOOP"
tmux send-keys -t "$session" Enter
wait_for "looping" || fail "the batch file did not start"
tmux send-keys -t "$session" C-c
wait_for "Terminate batch job (Y/N)?" || fail "Ctrl-C did not ask to end the batch job"
tmux send-keys -t "$session" y
tmux send-keys -t "$session" -l "ECHO after-the-loop"
tmux send-keys -t "$session" Enter
wait_for "after-the-loop" || fail "the batch job did not end"
tmux send-keys -t "$session" -l "PAUSER"
tmux send-keys -t "$session" Enter
wait_for "Press any key to continue . . ." || fail "the batch file's PAUSE did not ask for a key"
tmux send-keys -t "$session" C-c
wait_for "Terminate batch job (Y/N)?" || fail "Ctrl-C at PAUSE did not ask to end the batch job"
tmux send-keys -t "$session" y
tmux send-keys -t "$session" -l "ECHO after-the-pause"
tmux send-keys -t "$session" Enter
wait_for "after-the-pause" || fail "no prompt after ending the batch job"
screen | grep -q "^not-reached" && fail "the batch file went on after Y"

# A host shell is one line away.
tmux send-keys -t "$session" -l "sh"
tmux send-keys -t "$session" Enter
wait_for 'host$' || fail "no host shell"
tmux send-keys -t "$session" -l 'echo in-the-shell-$((40+2)); exit'
tmux send-keys -t "$session" Enter
wait_for "in-the-shell-42" || fail "the host shell did not run the line"

tmux send-keys -t "$session" -l "exit"
tmux send-keys -t "$session" Enter
wait_for "Prompt test menu" || fail "EXIT did not return to the menu"
sleep 0.3

# ---- The entry: its program, then DIR /W, then ECHO DONE. Each command
# starts on a cleared screen and the menu comes back at once, so the outputs
# are read from a byte log of the pane: all three, in order.
log="$state/log"
tmux pipe-pane -t "$session" -o "cat >> '$log'"
for _ in $(seq 100); do [ -e "$log" ] && break; sleep 0.05; done
tmux send-keys -t "$session" a
for _ in $(seq 200); do grep -qa "DONE" "$log" 2>/dev/null && break; sleep 0.1; done
wait_for "Prompt test menu" || fail "no menu after the entry"
tmux pipe-pane -t "$session"
python3 - "$log" <<'PY' || fail "the entry's outputs are not all there in order"
import sys
log = open(sys.argv[1], "rb").read()
ran = log.find(b"ENTRY-PROGRAM-RAN")
listed = log.find(b"TOLVANE.EXE", ran)
done = log.find(b"DONE", listed)
sys.exit(0 if 0 <= ran < listed < done and b"not found" not in log else 1)
PY

tmux send-keys -t "$session" Escape
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ "$(cat "$state/code" 2>/dev/null)" = 0 ] || fail "TOLVANE did not end normally"
echo "ok"
