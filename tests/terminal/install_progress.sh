#!/usr/bin/env bash
# INSTALL copying a large TOLVANE.EXE: its "Copying TOLVANE.EXE" line and the
# progress dots reach the terminal while the copy still runs (long work shows
# 25 times a second, not only when the program next waits for a key).
set -u
. "$(dirname "$0")/lib/tmux.sh"
. "$(dirname "$0")/lib/install.sh"
use_build "${1:-build}"
need "$disk/INSTALL.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"

source=$(temp_dir)     # drive A: a disk whose TOLVANE.EXE is large
hard=$(temp_dir)       # drive C:
session="tolvane-install-progress-$$"
copy_disk "$source" INSTALL.EXE GO.BAT MENUCOLS.DAT DEFAULT.DAT
size=$((400 * 1024 * 1024))
truncate -s "$size" "$source/TOLVANE.EXE"

start_session "$source" "A=$source:ro,C=$hard" "$source/INSTALL.EXE"
wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
answer_install a c ""
tmux send-keys -t "$session" Enter
seen=
for _ in $(seq 600); do
  if screen | grep -qE 'Copying TOLVANE\.EXE.*\.{5}'; then
    seen=yes
    copied=$(stat -c %s "$hard/TOLVANE/TOLVANE.EXE" 2>/dev/null || echo 0)
    break
  fi
  sleep 0.1
done
[ -n "$seen" ] || fail "no copying line with dots"
[ "$copied" -lt "$size" ] || fail "the line showed only after the copy ($copied bytes)"
wait_for "Tolvane is now installed on your hard disk" 120 || fail "the installation did not end"
[ "$(stat -c %s "$hard/TOLVANE/TOLVANE.EXE")" = "$size" ] || fail "the copy is not whole"
tmux send-keys -t "$session" Enter
expect_exit 0 "after the installation"
echo "ok"
