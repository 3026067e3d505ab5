#!/usr/bin/env bash
# DOS programs that use the screen, run by the machine's own processor in
# tmux at 80 x 25: the demo's BOXDEMO.COM from a menu entry (its window,
# colours and hidden cursor, arrow keys and a mouse click reaching it, Esc
# ending it, the menu back whole after it), a program that writes one cell
# and starts on the menu's screen, one that scrolls with INT 10h 06h, one that
# writes with 0Eh past the last row, one that sets a graphics mode (from a
# menu entry its line stays until a key). Skips
# (77) without nasm.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
programs="$build/tests/dos"
[ -e "$disk/BOXDEMO.COM" ] && [ -e "$programs/SCRLTEST.COM" ] || { echo "the DOS programs are not built (no nasm): skipped"; exit 77; }
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)       # drive C:
session="tolvane-dos-screen-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT BOXDEMO.COM
for p in SCRLTEST TTYTEST GFXTEST CELLMARK ASKKEY; do cp "$programs/$p.COM" "$work/"; done
drives="C=$work,Z=$build/z:ro"
cursor() { tmux display -p -t "$session" '#{cursor_x},#{cursor_y}'; }
row() { screen | sed -n "$1p"; }
coloured_row() { screen -e | sed -n "$1p"; }

# ---- A program that only writes and reads through DOS stays a stream: its
# line lands among the shell's, and the terminal is never taken.
start_command "$work" "echo before-it; $(program_line "$drives" "$build/z/COMMAND.COM" /C ASKKEY.COM); echo after-it"
wait_for "Press a key" || fail "ASKKEY did not ask"
sleep 0.3
tmux send-keys -t "$session" y
expect_exit 0 "after y and the echo"
[ "$(screen | grep -v '^$' | head -3 | tr '\n' '|')" = "before-it|Press a key|after-it|" ] ||
  fail "the DOS program's line is not between the shell's"

# ---- Straight from COMMAND: scrolling a window with INT 10h 06h.
start_session "$work" "$drives" "$build/z/COMMAND.COM" /C SCRLTEST.COM
wait_for "JJJJJJJJ" || fail "SCRLTEST drew nothing"
[ "$(row 1)" = "$(printf 'A%.0s' $(seq 80))" ] || fail "row 1 is not all A"
expected3="CCCCCCCCCCFFFFFFFFFFFFFFFFFFFFCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"
[ "$(row 3)" = "$expected3" ] || fail "the window did not scroll up 3 rows on row 3"
[ "$(row 7 | cut -c1-30)" = "GGGGGGGGGG                    " ] || fail "the rows the window left are not blank"
[ "$(row 9 | cut -c11-12)" = "II" ] || fail "a row under the window moved"
coloured_row 7 | grep -qE '\[(0;)?(41|48;5;124|48;2;170;0;0)' || fail "the blank rows are not on red"
[ "$(cursor)" = "5,20" ] || fail "the cursor is at $(cursor), not 5,20"
tmux send-keys -t "$session" Down
expect_exit 80 "after Down (its scan code)"

# ---- Teletype past the last row: the screen scrolls up once.
start_session "$work" "$drives" "$build/z/COMMAND.COM" /C TTYTEST.COM
wait_for "third" || fail "TTYTEST wrote nothing"
[ "$(row 23 | cut -c1-5)" = "first" ] || fail "the first line did not move up"
[ "$(row 24 | cut -c1-6)" = "second" ] || fail "the second line is not on row 24"
[ "$(row 25 | cut -c1-5)" = "third" ] || fail "the third line is not on the last row"
screen | grep -q "^top" && fail "the top row did not scroll away"
[ "$(cursor)" = "5,24" ] || fail "the cursor is at $(cursor), not after 'third'"
tmux send-keys -t "$session" x
expect_exit 0 "after a key"

# ---- A graphics mode: one clear line, the program ended.
start_session "$work" "$drives" "$build/z/COMMAND.COM" /C GFXTEST.COM
expect_exit 1 "after setting mode 11h"
screen | grep -q "needs a graphics screen" || fail "no line about the graphics screen"
screen | grep -q "DOSRUNNER=dosbox" || fail "the line does not name DOSRUNNER=dosbox"

# ---- From the menu.
write_menu "$work/KERLOM.DAT" "DOS screen test menu" \
  'name=Window demo|drive=C|path=\|command1=BOXDEMO.COM|mode=R' \
  'name=One cell|drive=C|path=\|command1=CELLMARK.COM|mode=R' \
  'name=Graphics|drive=C|path=\|command1=GFXTEST.COM|mode=R'
start_session "$work" "$drives" DOSEMS=off "$build/z/COMMAND.COM" GO.BAT
wait_for "DOS screen test menu" || fail "no menu"
steady_screen || fail "the menu did not settle"
menu=$(screen -e | head -24)

tmux send-keys -t "$session" a
wait_for "TOLVANE DOS window" || fail "BOXDEMO did not draw its window"
wait_for "Esc ends" || fail "no status line"
# The pane shows 24 of the 25 rows: find the window's rows on it.
top=$(screen | grep -n "TOLVANE DOS window" | cut -d: -f1)
row "$top" | grep -qF "▒╔═══════════ TOLVANE DOS window ═══════════╗▒" || fail "the window's top line is wrong"
row $((top + 13)) | grep -qF "▒╚══════════════════════════════════════════╝▒" || fail "the window's bottom line is wrong"
first=$((top + 3))
red='(41|48;5;124|48;2;170;0;0)m'
coloured_row "$first" | grep -qE "$red Edit a text file" || fail "the first item is not highlighted"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 0 ] || fail "the cursor shows over the window"
tmux send-keys -t "$session" Down
for _ in $(seq 50); do coloured_row $((first + 1)) | grep -qE "$red Copy" && break; sleep 0.1; done
coloured_row $((first + 1)) | grep -qE "$red Copy" || fail "Down did not move the highlight"
tmux send-keys -t "$session" Enter
wait_for "Chosen:  Copy the floppy disk" || fail "Enter did not choose the second item"
# A click on the fourth item, reported as xterm's SGR mouse form.
tmux send-keys -t "$session" -l $'\e[<0;30;'$((first + 3))'M'
tmux send-keys -t "$session" -l $'\e[<0;30;'$((first + 3))'m'
wait_for "Chosen:  Back up drive C:" || fail "the click did not reach the program"
tmux send-keys -t "$session" Escape
wait_for "DOS screen test menu" || fail "no menu after BOXDEMO"
wait_screen "$menu" || fail "the menu did not come back whole"

# A program that only writes video memory and the cursor in the data area.
tmux send-keys -t "$session" b
for _ in $(seq 100); do screen | grep -q "X$" && break; sleep 0.1; done
screen | grep -q "X$" || fail "the cell written into video memory did not show"
[ "$(cursor)" = "10,5" ] || fail "the cursor the program put in the data area is at $(cursor)"
tmux send-keys -t "$session" x
wait_screen "$menu" || fail "the menu did not come back whole after CELLMARK"

# The graphics line stays to be read, under the usual prompt, until a key.
tmux send-keys -t "$session" c
wait_for "Press any key to return to TOLVANE" || fail "no key prompt after the graphics line"
screen | grep -q "needs a graphics screen" || fail "the graphics line is not there to read"
sleep 0.5
screen | grep -q "needs a graphics screen" || fail "the graphics line went before a key"
tmux send-keys -t "$session" x
wait_screen "$menu" || fail "the menu did not come back whole after the graphics line"
tmux send-keys -t "$session" Escape
expect_exit 0 "from GO.BAT after Esc"

# ---- Hand-over: from the DOS prompt, a second COMMAND /C runs the program
# as a stream; the program starts on the prompt's screen, and what it left
# stays, the prompt going on below its cursor as DOS's does.
start_session "$work" "$drives" "$build/z/COMMAND.COM"
wait_for 'C:\>' || fail "no prompt"
type_line "ECHO marker-line"
wait_for "marker-line" || fail "ECHO did not answer"
type_line 'Z:\COMMAND.COM /C CELLMARK.COM'
for _ in $(seq 100); do screen | grep -q "X$" && break; sleep 0.1; done
row 1 | grep -q "^C:.>ECHO marker-line  *X$" || fail "the program did not start on the prompt's screen"
row 2 | grep -q "^marker-line" || fail "the prompt's output is gone under the program"
[ "$(cursor)" = "10,5" ] || fail "the cursor is at $(cursor), not where the program put it"
tmux send-keys -t "$session" x
for _ in $(seq 50); do [ "$(cursor)" = "4,6" ] && break; sleep 0.1; done
[ "$(cursor)" = "4,6" ] || fail "the prompt did not come back under the program's cursor ($(cursor))"
row 1 | grep -q "X$" || fail "what the program left did not stay"
# Run by the prompt's own machine: the same, back on the terminal's normal screen.
type_line CLS
type_line CELLMARK
for _ in $(seq 100); do screen | grep -q "X$" && break; sleep 0.1; done
[ "$(cursor)" = "10,5" ] || fail "the cursor is at $(cursor), not where CELLMARK put it"
tmux send-keys -t "$session" x
for _ in $(seq 50); do [ "$(cursor)" = "4,6" ] && break; sleep 0.1; done
[ "$(cursor)" = "4,6" ] || fail "the prompt did not come back under CELLMARK's cursor ($(cursor))"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "the prompt stayed on the alternate screen"
row 1 | grep -q "X$" || fail "what CELLMARK left did not stay"
type_line EXIT
expect_exit 45 "after EXIT (the last program's code: the scan code of x)"
echo "ok"
