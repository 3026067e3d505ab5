#!/usr/bin/env bash
# A DOS program's console text into a pipe while COMMAND takes its keys
# from the terminal: the question reaches the pipe's reader before the
# program waits for the key that answers it, and the answer's echo and the
# reply follow in order. Skips (77) without nasm.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
programs="$build/tests/dos"
[ -e "$programs/STREAMS.COM" ] || { echo "the DOS programs are not built (no nasm): skipped"; exit 77; }
need "$build/z/COMMAND.COM"

work=$(temp_dir)       # drive C:
out="$(temp_dir)/out"  # what the pipe's reader got, off the drive
session="tolvane-stream-output-$$"
cp "$programs/STREAMS.COM" "$work/"

start_command "$work" "$(program_line "C=$work" "$build/z/COMMAND.COM" /C STREAMS P) | cat > '$out'"
for _ in $(seq 1 200); do
  grep -qF "Name? " "$out" 2>/dev/null && break
  sleep 0.1
done
grep -qF "Name? " "$out" 2>/dev/null || fail "the question did not reach the pipe before the wait for a key"
still_running || fail "the program ended before its answer"
tmux send-keys -t "$session" B o b Enter
expect_exit 0 "after the answer"
printf 'Name? Bob\rHello, Bob!\r\n' > "$out.expected"
cmp -s "$out" "$out.expected" || fail "the pipe got $(od -c "$out" | head -3)"
echo "stream output: ok"
