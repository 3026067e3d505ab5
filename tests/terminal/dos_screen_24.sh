#!/usr/bin/env bash
# A full-screen DOS program in a terminal shrunk to 80 x 24 while it runs
# shows the 24 rows that matter: BOXDEMO.COM, which hides the cursor and keeps its status line on
# row 25, shows rows 2-25 (its window one row up, the status line at the
# bottom), and a mouse click lands on the row it is shown on, run straight
# from COMMAND and from a TOLVANE entry; a program that writes with INT 10h
# 0Eh past the last row keeps its cursor's row in view. Skips (77) without
# nasm.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
programs="$build/tests/dos"
[ -e "$disk/BOXDEMO.COM" ] && [ -e "$programs/TTYTEST.COM" ] || { echo "the DOS programs are not built (no nasm): skipped"; exit 77; }
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)       # drive C:
session="tolvane-dos-screen-24-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT BOXDEMO.COM
cp "$programs/TTYTEST.COM" "$work/"
drives="C=$work,Z=$build/z:ro"
row() { screen | sed -n "$1p"; }
shrink() { tmux resize-window -t "$session" -x 80 -y 24; }

# check_boxdemo WHEN: the window one row up, the status line on the last
# row, and a click on the pane's row of the fourth item chooses it.
check_boxdemo() {
  wait_for "Esc ends" || fail "no status line $1"
  shrink
  for _ in $(seq 50); do row 5 | grep -q "TOLVANE DOS window" && row 24 | grep -q "Esc ends" && break; sleep 0.1; done
  row 5 | grep -qF "▒╔═══════════ TOLVANE DOS window ═══════════╗▒" || fail "the window's top is not on row 5 $1"
  row 24 | grep -q "Esc ends" || fail "the status line is not on the last row $1"
  # The fourth item is on row 12 of the screen, row 11 of the pane.
  tmux send-keys -t "$session" -l $'\e[<0;30;11M'
  tmux send-keys -t "$session" -l $'\e[<0;30;11m'
  wait_for "Chosen:  Back up drive C:" || fail "the click did not land on the row shown $1"
  tmux send-keys -t "$session" Escape
}

start_session "$work" "$drives" "$build/z/COMMAND.COM" /C BOXDEMO.COM
check_boxdemo "from COMMAND"
expect_exit 0 "after Esc in BOXDEMO"

write_menu "$work/KERLOM.DAT" "DOS screen test menu" 'name=Window demo|drive=C|path=\|command1=BOXDEMO.COM|mode=R'
start_session "$work" "$drives" DOSEMS=off "$build/z/COMMAND.COM" GO.BAT
wait_for "DOS screen test menu" || fail "no menu"
steady_screen || fail "the menu did not settle"
tmux send-keys -t "$session" a
wait_for "TOLVANE DOS window" || fail "BOXDEMO did not draw its window from the menu"
check_boxdemo "from the menu"
wait_for "DOS screen test menu" || fail "no menu after BOXDEMO"
tmux send-keys -t "$session" Escape
expect_exit 0 "from GO.BAT after Esc"

# Teletype output past the last row: the cursor's row stays in view.
start_session "$work" "$drives" "$build/z/COMMAND.COM" /C TTYTEST.COM
wait_for "third" || fail "TTYTEST did not write its lines"
shrink
for _ in $(seq 50); do row 24 | grep -q "^third" && break; sleep 0.1; done
row 24 | grep -q "^third" || fail "the cursor's row is not the last row shown"
y=$(tmux display -p -t "$session" '#{cursor_y}')
[ "$y" = 23 ] || fail "the cursor is not on the last row (row $y)"
tmux send-keys -t "$session" Enter
expect_exit 0 "after TTYTEST"
echo "ok"
