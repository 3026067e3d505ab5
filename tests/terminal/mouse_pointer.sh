#!/usr/bin/env bash
# The pointer is absolute on the menu, in tmux (SGR reports) and inside GNU
# screen (the old ESC [ M form): whatever is highlighted, a left click on
# entry G runs G; a click outside the 80 x 25 image, or on no entry, does
# nothing, and the right button there does not end TOLVANE.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT"

work=$(temp_dir)
session="tolvane-pointer-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
entries=()
for letter in A B C D E F G H; do entries+=("name=Entry $letter|drive=C|path=\\|command1=RUN-$letter|mode=B"); done
write_menu "$work/KERLOM.DAT" "Pointer test menu" "${entries[@]}"
marker_line() { screen | grep -n '►' | head -1; }

# A report of the pointer at (column, row) from 1: SGR, or the old form.
report() {   # report FORM BUTTON COLUMN ROW (BUTTON: 0 left, 2 right, 35 a move)
  if [ "$1" = sgr ]; then
    tmux send-keys -t "$session" -l $'\e[<'"$2;$3;$4M"
  else
    local bytes
    bytes=$(printf '\\x%02x\\x%02x\\x%02x' $((32 + $2)) $((32 + $3)) $((32 + $4)))
    tmux send-keys -t "$session" -l $'\e[M'"$(printf "$bytes")"
  fi
}

check() {   # check FORM: the session runs TOLVANE in a pane of 100 x 30
  local form=$1 g_row g_column
  wait_for "Pointer test menu" || fail "$form: no menu"
  wait_for "►A" || fail "$form: no highlight on A"
  tmux send-keys -t "$session" Down
  wait_for "►C" || fail "$form: Down did not highlight C"
  g_row=$(screen | grep -n ' G Entry G' | cut -d: -f1)
  g_column=$(screen | grep ' G Entry G' | python3 -c 'import sys; print(sys.stdin.read().index("G Entry G") + 1)')
  [ -n "$g_row" ] || fail "$form: entry G not found"
  # Beside the image, and on the menu's frame: nothing happens.
  report "$form" 0 90 28
  report "$form" 2 90 28
  report "$form" 0 2 2
  sleep 0.5
  still_running || fail "$form: a click beside the image ended TOLVANE"
  marker_line | grep -q '►C' || fail "$form: a click on no entry moved the highlight: $(marker_line)"
  # The pointer onto G's label and a left click there: G runs.
  report "$form" 35 $((g_column + 3)) "$g_row"
  wait_for "►G" || fail "$form: the pointer on G did not highlight it"
  report "$form" 0 $((g_column + 3)) "$g_row"
  expect_exit 0 "($form) after the click on G"
  grep -q "RUN-G" "$work/CHOICES.BAT" || fail "$form: the click ran another entry: $(tr -d '\r' < "$work/CHOICES.BAT")"
}

# The pane is made 100 x 30 before the program starts: GNU screen keeps its
# window at the size it started with when the display grows at that moment.
start_at_100x30() {
  rm -f "$work/go"
  start_command "$work" "while [ ! -e '$work/go' ]; do sleep 0.05; done; $1"
  tmux resize-window -t "$session" -x 100 -y 30
  touch "$work/go"
}
program=$(program_line "C=$work" DOSCLOCK=1992-03-02T13:05:09 "$work/TOLVANE.EXE")
start_at_100x30 "$program"
check sgr

if command -v screen >/dev/null; then
  rm -f "$work/CHOICES.BAT"
  printf 'startup_message off\n' > "$work/screenrc"
  mkdir -m 700 "$work/sockets"
  start_at_100x30 "SCREENDIR='$work/sockets' screen -c '$work/screenrc' -S tolvane-$$ $program"
  check old
fi
echo "ok"
