#!/usr/bin/env bash
# INSTALL copies the distribution disk while TOLVANE.EXE from that same disk
# runs in another terminal: the host will not open a running program for
# writing, and INSTALL's open for reading and writing must still succeed.
set -u
. "$(dirname "$0")/lib/tmux.sh"
build=$(cd "${1:-build}" && pwd)
disk="$build/disk"
for f in "$disk/INSTALL.EXE" "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done

menu=$(mktemp -d)      # the running TOLVANE's drive C:
hard=$(mktemp -d)      # INSTALL's drive C:
state=$(mktemp -d)
running="tolvane-running-$$"
session="tolvane-install-busy-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; tmux kill-session -t "$running" 2>/dev/null; rm -rf "$menu" "$hard" "$state"' EXIT
printf 'leak:libtinfo\nleak:libncurses\n' > "$state/lsan.supp"
export LSAN_OPTIONS="suppressions=$state/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cp "$disk/DEFAULT.DAT" "$menu/KERLOM.DAT"
cp "$disk/MENUCOLS.DAT" "$menu/MENUCOLS.DAT"

tmux new-session -d -s "$running" -x 80 -y 25 \
  "cd '$menu' && LSAN_OPTIONS='$LSAN_OPTIONS' DOSDRIVES='C=$menu' '$disk/TOLVANE.EXE'; sleep 30"
session="$running" wait_for "TOLVANE demonstration menu" || { session="$running"; fail "TOLVANE did not start"; }

tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$disk' && LSAN_OPTIONS='$LSAN_OPTIONS' DOSDRIVES='A=$disk:ro,C=$hard' '$disk/INSTALL.EXE'; echo \$? > '$state/code'; sleep 30"
wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
tmux send-keys -t "$session" Enter
wait_for "Which disk drive are you installing Tolvane FROM?" || fail "no source question"
tmux send-keys -t "$session" Enter
wait_for "Enter disk drive to install Tolvane on" || fail "no destination question"
tmux send-keys -t "$session" Enter
wait_for "Enter directory drive to install Tolvane in" || fail "no directory question"
tmux send-keys -t "$session" Enter
wait_for "Press ENTER to confirm choices ESC to alter" || fail "no confirmation screen"
tmux send-keys -t "$session" Enter
wait_for "Tolvane is now installed on your hard disk" || fail "no success window while TOLVANE runs"
session="$running" screen | grep -qF "TOLVANE demonstration menu" || fail "the running TOLVANE went away"
tmux send-keys -t "$session" Space
for _ in $(seq 200); do [ -e "$state/code" ] && break; sleep 0.1; done
[ "$(cat "$state/code" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$state/code" 2>/dev/null)"
for f in TOLVANE.EXE GO.BAT MENUCOLS.DAT; do
  cmp -s "$disk/$f" "$hard/TOLVANE/$f" || fail "$f not copied byte for byte"
done
cmp -s "$disk/DEFAULT.DAT" "$hard/TOLVANE/KERLOM.DAT" || fail "DEFAULT.DAT not copied as KERLOM.DAT"
tmux send-keys -t "$running" Escape
echo "ok"
