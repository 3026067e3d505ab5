#!/usr/bin/env bash
# INSTALL with its distribution disk expected in floppy drive A:, which has
# no disk (its folder is missing): the first copy shows "Drive A: is not
# ready."; the disk is put in (the folder made and filled), Space retries,
# and INSTALL goes on to its success window and copies every file.
set -u
. "$(dirname "$0")/lib/tmux.sh"
. "$(dirname "$0")/lib/install.sh"
use_build "${1:-build}"
exe="$disk/INSTALL.EXE"
need "$exe" "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"

work=$(temp_dir)         # C: (current) and, once the disk is in, A:
floppy="$work/floppy"
hard=$(temp_dir)         # D:
session="tolvane-floppy-$$"
mkdir "$work/c"

start_session "$work/c" "A=$floppy:floppy1440,C=$work/c,D=$hard" "$exe"
wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
answer_install "" d ""
tmux send-keys -t "$session" Enter
wait_for "Drive A: is not ready." || fail "no not-ready window for the empty floppy drive"
screen | grep -qF "Check the disk and close the door." || fail "no second line in the window"

mkdir "$floppy"
copy_disk "$floppy" TOLVANE.EXE GO.BAT MENUCOLS.DAT DEFAULT.DAT
tmux send-keys -t "$session" Space
wait_for "Tolvane is now installed on your hard disk" || fail "INSTALL did not go on after the retry"
tmux send-keys -t "$session" Space
expect_exit 0 "after the installation"
for f in TOLVANE.EXE GO.BAT MENUCOLS.DAT; do
  cmp -s "$disk/$f" "$hard/TOLVANE/$f" || fail "$f not copied byte for byte"
done
cmp -s "$disk/DEFAULT.DAT" "$hard/TOLVANE/KERLOM.DAT" || fail "DEFAULT.DAT not copied as KERLOM.DAT"
echo "ok"
