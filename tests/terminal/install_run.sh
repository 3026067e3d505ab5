#!/usr/bin/env bash
# INSTALL.EXE from a copy of the distribution disk in tmux at 80 x 25, the
# copy as drive A: (current, write-protected) and an empty folder as drive C:.
# The questions answered in lower case and a new directory name, the
# confirmation, the success window, the copies byte for byte and exit code 0;
# Esc at the welcome window ends with 1; the current drive as destination
# shows the error window and ends with 0, copying nothing.
set -u
. "$(dirname "$0")/lib/tmux.sh"
. "$(dirname "$0")/lib/install.sh"
use_build "${1:-build}"
need "$disk/INSTALL.EXE" "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$disk/DEFAULT.DAT"

floppy=$(temp_dir)     # drive A:, a copy of the disk
copy_disk "$floppy"
exe="$floppy/INSTALL.EXE"
hard=$(temp_dir)       # drive C:
session="tolvane-install-$$"

start() {
  start_session "$floppy" "A=$floppy:ro,C=$hard" DOSCLOCK=1993-03-09T10:00:00 DOSVER=3.30 "$exe"
  wait_for "Tolvane will now be installed on your hard disk" || fail "no welcome window"
}

# ---- A whole installation into C:\MENU.
start
s=$(screen)
line() { printf '%s\n' "$s" | sed -n "${1}p"; }
[[ "$(line 1)" == *"Tolvane Installation"* ]] || fail "no heading on row 1"
[[ "$(line 2)" == "Tuesday March 9, 1993"* ]] || fail "date not at row 2, column 1"
[[ "$(line 2)" == *"DOS Version 3.30" ]] || fail "DOS version not at the end of row 2"
printf '%s\n' "$s" | grep -q '╔' || fail "no double frame"
printf '%s\n' "$s" | grep -q '░' || fail "no shaded background"
tmux capture-pane -p -e -t "$session" | grep -q $'\e\[' || fail "no colours on the screen"

tmux send-keys -t "$session" Enter
wait_for "Which disk drive are you installing Tolvane FROM?" || fail "no source question"
tmux send-keys -t "$session" 7 a Enter      # the digit is refused
wait_for "Enter disk drive to install Tolvane on" || fail "no destination question"
tmux send-keys -t "$session" c Enter
wait_for "Enter directory drive to install Tolvane in" || fail "no directory question"
screen | grep -q "Which disk drive are you installing Tolvane FROM?" || fail "the source question's frame went"
for _ in 1 2 3 4 5 6 7; do tmux send-keys -t "$session" BSpace; done
tmux send-keys -t "$session" M e n u Enter
wait_for "Press ENTER to confirm choices ESC to alter" || fail "no confirmation screen"
s=$(screen)
[[ "$(line 6)" == *"Drive to install Tolvane FROM  "*"░A░"* ]] || fail "source not shown upper-cased"
[[ "$(line 8)" == *"installed ON is  "*"░C░"* ]] || fail "destination not shown upper-cased"
[[ "$(line 10)" == *"installed is  "*"░Menu░"* ]] || fail "directory not shown as typed"
tmux send-keys -t "$session" Enter
wait_for "Tolvane is now installed on your hard disk" || fail "no success window"
tmux send-keys -t "$session" Space
expect_exit 0 "after the installation"
for f in TOLVANE.EXE GO.BAT MENUCOLS.DAT; do
  cmp -s "$floppy/$f" "$hard/MENU/$f" || fail "$f not copied byte for byte"
done
cmp -s "$floppy/DEFAULT.DAT" "$hard/MENU/KERLOM.DAT" || fail "DEFAULT.DAT not copied as KERLOM.DAT"
[ -x "$hard/MENU/TOLVANE.EXE" ] || fail "the installed TOLVANE.EXE cannot be started"
[ "$(ls "$hard/MENU" | sort | tr '\n' ' ')" = "GO.BAT KERLOM.DAT MENUCOLS.DAT TOLVANE.EXE " ] ||
  fail "other files in C:\\MENU: $(ls "$hard/MENU")"

# ---- Esc at the welcome window.
rm -rf "${hard:?}"/*
start
tmux send-keys -t "$session" Escape
expect_exit 1 "after Esc at the welcome window"
[ -z "$(ls -A "$hard")" ] || fail "something was made after Esc"

# ---- The current drive A: as destination.
start
answer_install "" a ""
tmux send-keys -t "$session" Enter
wait_for "An error has occured in the installation procedure" || fail "no error window"
tmux send-keys -t "$session" Space
expect_exit 0 "after the error window"
[ -z "$(ls -A "$hard")" ] || fail "something was made on C:"
[ ! -e "$floppy/TOLVANE" ] || fail "a directory was made on the disk"
echo "ok"
