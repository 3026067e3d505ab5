#!/usr/bin/env bash
# INSTALL in an 80 x 24 terminal: the welcome window and the questions in
# view, and on the confirmation screen its prompt on row 25 (the heading on
# row 1 is what goes); a copy made there is whole.
set -u
. "$(dirname "$0")/lib/tmux.sh"
. "$(dirname "$0")/lib/install.sh"
use_build "${1:-build}"
need "$disk/INSTALL.EXE" "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"

floppy=$(temp_dir)
copy_disk "$floppy"
hard=$(temp_dir)
session="tolvane-short-install-$$"
start_session "$floppy" "A=$floppy:ro,C=$hard" DOSCLOCK=1993-03-09T10:00:00 "$floppy/INSTALL.EXE"
wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
tmux resize-window -t "$session" -x 80 -y 24
wait_for "Press ENTER to continue or ESC to exit" || fail "the welcome window is cut"
answer_install "" "" ""
s=$(screen)
[ "$(printf '%s\n' "$s" | wc -l)" = 24 ] || fail "not 24 rows"
[[ "$(printf '%s\n' "$s" | sed -n 24p)" == *"Press ENTER to confirm choices ESC to alter"* ]] ||
  fail "the confirmation's prompt is not on the last row"
[[ "$(printf '%s\n' "$s" | sed -n 5p)" == *"Drive to install Tolvane FROM"* ]] || fail "the answers moved"
tmux send-keys -t "$session" Enter
wait_for "Press any key to exit" || fail "no final window"
tmux send-keys -t "$session" x
expect_exit 0 "after the final window"
cmp -s "$floppy/TOLVANE.EXE" "$hard/TOLVANE/TOLVANE.EXE" || fail "TOLVANE.EXE not copied whole"
echo "ok"
