#!/usr/bin/env bash
# F1 on the main menu shows the help window; any key takes it down and the
# screen under it comes back exactly, colours included.
set -eu
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:?build directory}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT"

work=$(temp_dir)
session="tolvane-keys-help-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
exe="$work/TOLVANE.EXE"
: > "$work/KERLOM.DAT"   # an empty menu

start_session "$work" "C=$work,Z=$build/z:ro" DOSCLOCK=1992-03-02T09:00:00 TERM=xterm-256color "$exe"
wait_for "Quenbys' TOLVANE  Version 2.4"
steady_screen || fail "the main screen did not settle"
# Rows 1 to 24 with their colours: the clock on row 25 ticks on.
before=$(screen -e | head -24)

tmux send-keys -t "$session" F1
wait_for "H E L P"
shown=$(screen)
for line in "F1 context sensitive help" "F2 add, delete or edit menu entries" "F3 DOS directory screen" \
            "F4 run a DOS shell" "F5 setup Tolvane colours" "F6 add or edit menu titles" \
            "F7 go to DOS for one command" "Press Any Key to Exit"; do
  grep -qF -- "$line" <<<"$shown" || { echo "help window lacks: $line" >&2; echo "$shown" >&2; exit 1; }
done
# The function key lines stand at column 21 on rows 7 to 13.
row7=$(sed -n 7p <<<"$shown")
[ "${row7:20:25}" = "F1 context sensitive help" ] || { echo "row 7: $row7" >&2; exit 1; }

tmux send-keys -t "$session" F10
wait_gone "H E L P"
wait_screen "$before" 5 || fail "the screen did not come back as it was"

tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
echo "ok"
