#!/usr/bin/env bash
# What each terminal's entry is told: a terminal without cursor addressing
# (TERM=dumb) gets one clear line and exit code 2, and nothing else is sent
# to it; one without an alternate screen (TERM=linux) is drawn on its only
# screen, which is cleared when TOLVANE ends; and after a SIGKILL of the menu
# under GO.BAT, the screen COMMAND puts back has its cursor where it was, so
# what follows lands under the text from before.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)
state=$(temp_dir)
session="tolvane-entries-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT
write_menu "$work/KERLOM.DAT" "Terminal entries menu" 'name=Inert entry|drive=C|path=\|command1=NOTHING'
drives="C=$work,Z=$build/z:ro"

# ---- TERM=dumb: one line, exit code 2, no control sequence.
start_command "$work" "while [ ! -e '$state/go' ]; do sleep 0.05; done; \
$(program_line "$drives" TERM=dumb "$work/TOLVANE.EXE")"
log="$state/dumb.log"
pane_log "$log"
touch "$state/go"
expect_exit 2 "on TERM=dumb"
wait_for "cannot." || fail "no line naming what is missing"
screen | grep -q "TERM=dumb" || fail "the line does not name the terminal"
log_settled "$log"
pane_log_stop
LC_ALL=C grep -q $'\e' "$log" && fail "control sequences sent to a terminal that cannot move its cursor"
[ "$(grep -c . <<<"$(screen)")" = 1 ] || fail "more than one line"

# ---- TERM=linux: no alternate screen asked for, the screen cleared at the end.
rm -f "$state/go"
start_command "$work" "while [ ! -e '$state/go' ]; do sleep 0.05; done; \
$(program_line "$drives" TERM=linux "$work/TOLVANE.EXE")"
log="$state/linux.log"
pane_log "$log"
touch "$state/go"
wait_for "Terminal entries menu" || fail "no menu on TERM=linux"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc on TERM=linux"
wait_gone "Terminal entries menu" || fail "the last frame stayed on the screen"
LC_ALL=C grep -qF $'\e[?1049h' "$log" && fail "an alternate screen asked of a terminal without one"

# ---- SIGKILL of the menu: what follows lands under the text from before.
start_command "$work" "echo BEFORE-THE-MENU; $(program_line "$drives" "$build/z/COMMAND.COM" GO.BAT); echo AFTER-THE-MENU"
wait_for "Terminal entries menu" || fail "no menu under GO.BAT"
tty=$(tmux display -p -t "$session" '#{pane_tty}')
menu=$(ps -o pid=,comm= -t "$tty" | awk '$2 == "TOLVANE.EXE" { print $1 }')
[ -n "$menu" ] || fail "no TOLVANE process"
kill -KILL "$menu"
wait_for "AFTER-THE-MENU" || fail "GO.BAT did not go on after the kill"
s=$(screen)
before=$(grep -n "BEFORE-THE-MENU" <<<"$s" | cut -d: -f1)
after=$(grep -n "AFTER-THE-MENU" <<<"$s" | cut -d: -f1)
[ -n "$before" ] && [ "$after" -gt "$before" ] && [ "$after" -le $((before + 2)) ] ||
  fail "the text after the kill is not under the text before it (rows $before and $after)"
echo "ok"
