#!/usr/bin/env bash
# Keys only an enhanced keyboard has, or that the keyboard service does not
# hand a program, do nothing on the main menu: F11 does not start the
# highlighted entry (as the left mouse button would), Shift-F2 does not open
# entry maintenance (as F2 would), Alt-Enter does not end the program (as
# Esc would). The screen stays as it was and the next key works.
set -u
. "$(dirname "$0")/lib/tmux.sh"
build=$(cd "${1:-build}" && pwd)
disk="$build/disk"
for f in "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(mktemp -d)
state=$(mktemp -d)
session="tolvane-keys-enhanced-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work" "$state"' EXIT
cp "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$work/"
# The highlighted entry leaves a mark when it runs.
printf '#!/bin/sh\ntouch "%s/STARTED"\n' "$state" > "$work/MARK.SH"
chmod +x "$work/MARK.SH"
python3 - "$work/KERLOM.DAT" <<'PY'
import sys
rec = bytearray(3032)
def put(offset, size, index, text):
    at = offset + index * (size + 1)
    rec[at] = len(text)
    rec[at + 1:at + 1 + len(text)] = text.encode()
put(0, 40, 0, "Leave a mark")
put(656, 40, 0, "\\")
put(1312, 1, 0, "C")
put(1344, 13, 0, "MARK.SH")
put(2704, 1, 0, "R")
put(2934, 48, 0, "Enhanced keys menu")
open(sys.argv[1], "wb").write(rec)
PY

tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work' && env DOSDRIVES='C=$work,Z=$build/z:ro' DOSEMS=off DOSCLOCK=1992-03-02T09:00:00 TERM=xterm-256color '$work/TOLVANE.EXE'; echo \$? > '$state/code'; sleep 60"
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
[ -e "$state/code" ] && fail "TOLVANE ended (Alt-Enter counted as Esc)"
tmux send-keys -t "$session" Space
for _ in $(seq 200); do screen | grep -qF "H E L P" || break; sleep 0.1; done
screen | grep -qF "H E L P" && fail "the help window stayed"
sleep 0.3
after=$(screen -e | head -24)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2
  fail "the main menu changed (Shift-F2 opened entry maintenance?)"
fi

tmux send-keys -t "$session" Escape
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ "$(cat "$state/code" 2>/dev/null)" = 0 ] || fail "TOLVANE did not end on Esc"
[ -e "$state/STARTED" ] && fail "the entry ran"
echo "ok"
