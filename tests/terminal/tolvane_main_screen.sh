#!/usr/bin/env bash
# TOLVANE.EXE from the distribution disk in tmux at 80 x 25: the main screen
# of the demo menu (banner, date, DOS version, the box, the clock), a letter
# opens the sub-menu, Esc goes back, Esc ends; then the exit code and files.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/DEFAULT.DAT" "$disk/MENUCOLS.DAT"

work=$(temp_dir)       # drive C:
session="tolvane-main-$$"
cp "$disk/DEFAULT.DAT" "$work/KERLOM.DAT"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
exe="$work/TOLVANE.EXE"

start_session "$work" "C=$work,Z=$build/z:ro" DOSCLOCK=1992-03-02T13:05:09 DOSVER=5.0 "$exe"

wait_for "Quenbys' TOLVANE  Version 2.4" || fail "no banner"
wait_for "p.m." || fail "no clock"
s=$(screen)
line() { printf '%s\n' "$s" | sed -n "${1}p"; }
[[ "$(line 1)" == *"Quenbys' TOLVANE  Version 2.4"* ]] || fail "banner not on row 1"
[[ "$(line 2)" == "Monday March 2, 1992"* ]] || fail "date not at row 2, column 1"
[[ "$(line 2)" == *"DOS Version 5.0"* ]] || fail "DOS version missing"
[[ "$(line 25)" == *":"??" p.m."* ]] || fail "clock missing on row 25"
printf '%s\n' "$s" | grep -q '╔' || fail "no double-line box"
printf '%s\n' "$s" | grep -q '░' || fail "no shaded background"
printf '%s\n' "$s" | grep -q 'TOLVANE demonstration menu' || fail "first title missing"
printf '%s\n' "$s" | grep -q 'A Command shell (bash)' || fail "entry A missing"
tmux capture-pane -p -e -t "$session" | grep -q $'\e\[' || fail "no colours on the screen"

tmux send-keys -t "$session" e     # the sub-menu entry: TOOLS.DAT, new and empty
for _ in $(seq 200); do [ -e "$work/TOOLS.DAT" ] && ! screen | grep -q 'Command shell' && break; sleep 0.1; done
[ -e "$work/TOOLS.DAT" ] || fail "sub-menu file not created"
screen | grep -q 'Command shell' && fail "sub-menu not shown"
wait_for "P " || fail "sub-menu has no slots"

tmux send-keys -t "$session" Escape
wait_for "A Command shell (bash)" || fail "Esc did not come back to the top menu"
sleep 0.3
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
[ -e "$work/CHOICES.BAT" ] && [ ! -s "$work/CHOICES.BAT" ] || fail "CHOICES.BAT is not empty"
[ ! -s "$work/TOOLS.DAT" ] || fail "TOOLS.DAT is not empty"
cmp -s "$disk/DEFAULT.DAT" "$work/KERLOM.DAT" || fail "KERLOM.DAT changed"
echo "ok"
