#!/usr/bin/env bash
# Keys typed while TOLVANE hands over to COMMAND go to COMMAND: F7, Esc (an
# empty command: the DOS prompt), and a second Esc 30 ms later, meant for
# the prompt. TOLVANE has read that Esc already; it must reach COMMAND first,
# not wait in TOLVANE for after the prompt, where it would end the menu.
# EXIT at the prompt comes back to the menu, which stays.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)
session="tolvane-typeahead-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
write_menu "$work/KERLOM.DAT" "Typeahead menu" 'name=First|drive=C|path=\|command1=ONE.EXE|mode=R'

start_session "$work" "C=$work,Z=$build/z:ro" DOSEMS=off TERM=xterm-256color "$work/TOLVANE.EXE"
wait_for "Typeahead menu" || fail "no menu"
sleep 0.3

tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:" || fail "no command box"
tmux send-keys -t "$session" Escape
sleep 0.03
tmux send-keys -t "$session" Escape
wait_for 'C:\>' 10 || fail "no DOS prompt"
sleep 0.3
tmux send-keys -t "$session" E X I T Enter
wait_for "Typeahead menu" 10 || fail "no menu after EXIT"
sleep 1
still_running || fail "TOLVANE ended: the Esc typed for the prompt was held for the menu"
screen | grep -q "Typeahead menu" || fail "the menu went"

tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc at the menu"
echo "ok"
