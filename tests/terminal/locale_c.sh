#!/usr/bin/env bash
# TOLVANE under LC_ALL=C: the screen is drawn in ASCII and the terminal's
# alternate character set, and no byte of 80h-9Fh (control codes to such a
# terminal) is ever sent; typed keys still work.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/DEFAULT.DAT" "$disk/MENUCOLS.DAT"

work=$(temp_dir)
session="tolvane-locale-$$"
cp "$disk/DEFAULT.DAT" "$work/KERLOM.DAT"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
log="$work/pane.log"

start_session "$work" "C=$work,Z=$build/z:ro" LC_ALL=C TERM=xterm-256color "$work/TOLVANE.EXE"
wait_for "Quenbys' TOLVANE  Version 2.4" || fail "no banner"
pane_log "$log"
tmux resize-window -t "$session" -x 90 -y 26   # a whole frame again, into the log
wait_for "A Command shell (bash)" || fail "menu not drawn again"
tmux send-keys -t "$session" F1
wait_for "H E L P" || fail "no help window"
tmux send-keys -t "$session" x
wait_gone "H E L P" || fail "help did not close"
log_settled "$log"
pane_log_stop
[ -s "$log" ] || fail "nothing logged"
if LC_ALL=C grep -q $'[\x80-\x9f]' "$log"; then
  fail "bytes of 80h-9Fh sent: $(LC_ALL=C grep -o $'[\x80-\x9f]' "$log" | head -3 | od -An -tx1)"
fi
LC_ALL=C grep -qF $'\e(0' "$log" || fail "the frame is not drawn with the alternate character set"
screen -e | grep -qF $'\x0e' || fail "no box lines shown in the alternate set"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
echo "ok"
