#!/usr/bin/env bash
# Two TOLVANEs in one folder, each in a tmux session of its own, both started
# on the same KERLOM.DAT: the first edits entry A and saves (F2, F10), then
# the second, which read the file before that save, edits entry B and saves.
# The menu file keeps both edits, and each instance ends normally.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT"

work=$(temp_dir)       # drive C:
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
: > "$work/ONE.EXE"
: > "$work/TWO.EXE"
write_menu "$work/KERLOM.DAT" "Shared menu" \
  'name=First|drive=C|path=\|command1=ONE.EXE|mode=R' \
  'name=Second|drive=C|path=\|command1=TWO.EXE|mode=R'

# use NAME: the session (and its exit code) the next commands act on.
use() {
  session="tolvane-two-$1-$$"
  exit_code_file="$test_tmp/exit-code-$1"
}

for who in one two; do
  use $who
  start_session "$work" "C=$work" DOSEMS=off "$work/TOLVANE.EXE"
  wait_for "Shared menu" || fail "no menu in the $who instance"
  wait_for "A First" || fail "no entries in the $who instance"
done

# The first instance edits entry A (highlighted at start) and saves.
use one
tmux send-keys -t "$session" F2
wait_for "PROGRAM INFORMATION SCREEN" || fail "no form on entry A"
tmux send-keys -t "$session" -l "QQ"
tmux send-keys -t "$session" F10
# The form closes once the menu file is saved.
wait_gone "PROGRAM INFORMATION SCREEN" || fail "the first instance's form did not close"
wait_for "QQ" || fail "entry A's edit not on the menu"

# The second, still showing the menu as it first read it, edits entry B.
use two
screen | grep -q "QQ" && fail "the second instance shows the first one's edit before it saved"
tmux send-keys -t "$session" Right F2
wait_for "PROGRAM INFORMATION SCREEN" || fail "no form on entry B"
tmux send-keys -t "$session" -l "ZZ"
tmux send-keys -t "$session" F10
wait_gone "PROGRAM INFORMATION SCREEN" || fail "the second instance's form did not close"
wait_for "ZZ" || fail "entry B's edit not on the menu"
wait_for "QQ" 5 || fail "the second instance does not show the first one's edit after its save"

python3 - "$work/KERLOM.DAT" <<'PY' || fail "the menu file lost an edit"
import sys
rec = open(sys.argv[1], "rb").read()
assert len(rec) == 3032, len(rec)
name = lambda i: rec[i * 41 + 1:i * 41 + 1 + rec[i * 41]].decode()
assert "QQ" in name(0), name(0)
assert "ZZ" in name(1), name(1)
assert "QQ" not in name(1) and "ZZ" not in name(0), (name(0), name(1))
PY

for who in one two; do
  use $who
  tmux send-keys -t "$session" Escape
  expect_exit 0 "after Esc in the $who instance"
done
echo "PASS"
