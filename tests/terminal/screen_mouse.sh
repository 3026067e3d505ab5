#!/usr/bin/env bash
# TOLVANE inside GNU screen, which speaks only the old mouse form (ESC [ M
# and three bytes): a wheel turn there moves the highlight, and the report's
# bytes are never typed as keys (its column byte would be a letter that runs
# an entry).
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/DEFAULT.DAT" "$disk/MENUCOLS.DAT"
command -v screen >/dev/null || { echo "GNU screen is not installed"; exit 77; }

work=$(temp_dir)
session="tolvane-screen-$$"
cp "$disk/DEFAULT.DAT" "$work/KERLOM.DAT"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
printf 'startup_message off\n' > "$work/screenrc"
mkdir -m 700 "$work/sockets"

start_command "$work" "SCREENDIR='$work/sockets' screen -c '$work/screenrc' -S tolvane-$$ \
  $(program_line "C=$work,Z=$build/z:ro" DOSCLOCK=1992-03-02T13:05:09 "$work/TOLVANE.EXE")"
wait_for "A Command shell (bash)" || fail "TOLVANE did not start inside screen"
marker_row() { screen | grep -n '►' | head -1 | cut -d: -f1; }
before=$(marker_row)
# Wheel down at column 40, row 12, as the old form gives it: button 1+64,
# then 32 + column ('H') and 32 + row (',').
tmux send-keys -t "$session" -l $'\e[Ma'"H,"
for _ in $(seq 50); do [ "$(marker_row)" != "$before" ] && break; sleep 0.1; done
[ "$(marker_row)" != "$before" ] || fail "the wheel did not move the highlight"
screen | grep -q 'A Command shell (bash)' || fail "the menu went: the report was typed as keys"
# Esc ends it (under screen an Esc soon after start-up is sometimes not
# seen; it is tried a few times, this test is about the mouse).
for _ in 1 2 3 4 5; do
  tmux send-keys -t "$session" Escape
  sleep 1
  still_running || break
done
expect_exit 0 "after Esc"
echo "ok"
