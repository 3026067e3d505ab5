#!/usr/bin/env bash
# INSTALL with its distribution disk expected in floppy drive A:, which has
# no disk (its folder is missing): the first copy shows "Drive A: is not
# ready."; the disk is put in (the folder made and filled), Space retries,
# and INSTALL goes on to its success window and copies every file.
set -u
. "$(dirname "$0")/lib/tmux.sh"
build=$(cd "${1:-build}" && pwd)
disk="$build/disk"
exe="$disk/INSTALL.EXE"
for f in "$exe" "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done

work=$(mktemp -d)        # C: (current) and, once the disk is in, A:
floppy="$work/floppy"
hard=$(mktemp -d)        # D:
state=$(mktemp -d)
session="tolvane-floppy-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work" "$hard" "$state"' EXIT
printf 'leak:libtinfo\nleak:libncurses\n' > "$state/lsan.supp"
export LSAN_OPTIONS="suppressions=$state/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir "$work/c"

tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$work/c' && LSAN_OPTIONS='$LSAN_OPTIONS' DOSDRIVES='A=$floppy:floppy1440,C=$work/c,D=$hard' '$exe'; echo \$? > '$state/code'; sleep 30"
wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
tmux send-keys -t "$session" Enter
wait_for "Which disk drive are you installing Tolvane FROM?" || fail "no source question"
tmux send-keys -t "$session" Enter
wait_for "Enter disk drive to install Tolvane on" || fail "no destination question"
tmux send-keys -t "$session" d Enter
wait_for "Enter directory drive to install Tolvane in" || fail "no directory question"
tmux send-keys -t "$session" Enter
wait_for "Press ENTER to confirm choices ESC to alter" || fail "no confirmation screen"
tmux send-keys -t "$session" Enter
wait_for "Drive A: is not ready." || fail "no not-ready window for the empty floppy drive"
screen | grep -qF "Check the disk and close the door." || fail "no second line in the window"

mkdir "$floppy"
cp "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT" "$floppy/"
tmux send-keys -t "$session" Space
wait_for "Tolvane is now installed on your hard disk" || fail "INSTALL did not go on after the retry"
tmux send-keys -t "$session" Space
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ "$(cat "$state/code" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$state/code" 2>/dev/null) after the installation"
for f in TOLVANE.EXE GO.BAT MENUCOLS.DAT; do
  cmp -s "$disk/$f" "$hard/TOLVANE/$f" || fail "$f not copied byte for byte"
done
cmp -s "$disk/DEFAULT.DAT" "$hard/TOLVANE/KERLOM.DAT" || fail "DEFAULT.DAT not copied as KERLOM.DAT"
echo "ok"
