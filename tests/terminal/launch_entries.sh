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
build=$(cd "${1:-build}" && pwd)
disk="$build/disk"
for f in "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(mktemp -d)      # drive C:
state=$(mktemp -d)     # outside the machine
session="tolvane-launch-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work" "$state"' EXIT
cp "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$work/"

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

# The menu: records of 3032 bytes, fields of the sixteen entries together.
python3 - "$work/KERLOM.DAT" <<'PY'
import sys
rec = bytearray(3032)
def put(offset, size, index, text):
    at = offset + index * (size + 1)
    rec[at] = len(text)
    rec[at + 1:at + 1 + len(text)] = text.encode()
fields = {"name": (0, 40), "path": (656, 40), "drive": (1312, 1), "command1": (1344, 13),
          "command3": (1792, 13), "parameters": (2016, 40), "mode": (2704, 1)}
entries = [
    dict(name="Show in APPS", drive="C", path="APPS", command1="..\\SHOW.SH", mode="R"),
    dict(name="Batch and back", drive="C", path="\\", command1="BATCH.SH", command3="GO", mode="B"),
    dict(name="Sleep a minute", drive="C", path="APPS", command1="..\\SLEEPY.SH", mode="R"),
]
for i, e in enumerate(entries):
    for key, text in e.items():
        put(*fields[key], i, text)
put(2934, 48, 0, "Launch test menu")
open(sys.argv[1], "wb").write(rec)
PY

start() {  # environment for the machine, then the command
  tmux kill-session -t "$session" 2>/dev/null
  rm -f "$state/code"
  tmux new-session -d -s "$session" -x 80 -y 25 \
    "cd '$work' && env DOSDRIVES='C=$work,Z=$build/z:ro' DOSEMS=off $1; echo \$? > '$state/code'; sleep 60"
  wait_for "Launch test menu" || fail "no menu"
  sleep 0.3
}

# ---- RESIDENT: the program runs in the entry's directory, swapped to a file.
start "'$build/z/COMMAND.COM' GO.BAT"
tmux send-keys -t "$session" a
wait_for "RESIDENT-RAN-IN $work/APPS" || fail "the RESIDENT program did not run in C:\\APPS"
wait_for "SWAP-FILE-PRESENT 600" || fail "no owner-only swap file beside the program"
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
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ -e "$state/code" ] || fail "GO.BAT did not end after Esc"
[ "$(cat "$state/code")" = 0 ] || fail "exit code $(cat "$state/code") after Esc"
[ ! -s "$work/CHOICES.BAT" ] || fail "CHOICES.BAT not emptied at the end"

# ---- SIGTERM while a RESIDENT program runs: exit chain, swap file deleted.
start "'$work/TOLVANE.EXE'"
tmux send-keys -t "$session" c
wait_for "SLEEPY-RUNNING" || fail "the sleeping program did not start"
ls -a "$work/APPS" | grep -q 'KWZ' || fail "no swap file during the run"
pid=$(pgrep -f "^$work/TOLVANE.EXE" | head -1)
[ -n "$pid" ] || fail "TOLVANE's process not found"
kill -TERM "$pid"
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ -e "$state/code" ] || fail "TOLVANE did not end on SIGTERM"
[ "$(cat "$state/code")" != 0 ] || fail "exit code 0 after SIGTERM"
ls -a "$work/APPS" | grep -q 'KWZ' && fail "swap file left after SIGTERM"
kill "$(cat "$work/APPS/SLEEPY.PID")" 2>/dev/null

# ---- COMSPEC empty: nothing runs, no swap file stays, the menu goes on.
start "env COMSPEC= '$work/TOLVANE.EXE'"
tmux send-keys -t "$session" a
sleep 1
wait_for "Launch test menu" || fail "no menu after the failed run"
screen | grep -q "RESIDENT-RAN" && fail "a program ran without an interpreter"
ls -a "$work/APPS" | grep -q 'KWZ' && fail "swap file left after the failed run"
tmux send-keys -t "$session" Escape
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ "$(cat "$state/code" 2>/dev/null)" = 0 ] || fail "TOLVANE did not end normally after the failed run"
echo "ok"
