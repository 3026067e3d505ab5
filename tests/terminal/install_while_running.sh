#!/usr/bin/env bash
# INSTALL copies the distribution disk while TOLVANE.EXE from that same disk
# runs in another terminal: the host will not open a running program for
# writing, and INSTALL's open for reading and writing must still succeed.
set -u
. "$(dirname "$0")/lib/tmux.sh"
. "$(dirname "$0")/lib/install.sh"
use_build "${1:-build}"
need "$disk/INSTALL.EXE" "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"

menu=$(temp_dir)       # the running TOLVANE's drive C:
hard=$(temp_dir)       # INSTALL's drive C:
running="tolvane-running-$$"
session="tolvane-install-busy-$$"
cp "$disk/DEFAULT.DAT" "$menu/KERLOM.DAT"
copy_disk "$menu" MENUCOLS.DAT

# The disk's own TOLVANE.EXE runs in a session of its own; INSTALL copies it.
tmux new-session -d -s "$running" -x 80 -y 25 -c "$menu" "$(program_line "C=$menu" "$disk/TOLVANE.EXE"); sleep 30"
session="$running" wait_for "TOLVANE demonstration menu" || { session="$running"; fail "TOLVANE did not start"; }

start_session "$disk" "A=$disk:ro,C=$hard" "$disk/INSTALL.EXE"
wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
answer_install "" "" ""
tmux send-keys -t "$session" Enter
wait_for "Tolvane is now installed on your hard disk" || fail "no success window while TOLVANE runs"
session="$running" screen | grep -qF "TOLVANE demonstration menu" || fail "the running TOLVANE went away"
tmux send-keys -t "$session" Space
expect_exit 0 "after the installation"
for f in TOLVANE.EXE GO.BAT MENUCOLS.DAT; do
  cmp -s "$disk/$f" "$hard/TOLVANE/$f" || fail "$f not copied byte for byte"
done
cmp -s "$disk/DEFAULT.DAT" "$hard/TOLVANE/KERLOM.DAT" || fail "DEFAULT.DAT not copied as KERLOM.DAT"
tmux send-keys -t "$running" Escape
echo "ok"
