#!/usr/bin/env bash
# TOLVANE under GO.BAT as a job of an interactive bash: started in the
# background it stops at once, before it touches the terminal, and uses no
# processor while stopped; `fg` draws the menu; `kill -TSTP` of the menu's
# own pid stops the whole job (COMMAND does not continue it); Esc ends the
# job with exit code 0 and leaves the shell a cooked terminal.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)
session="tolvane-background-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT
write_menu "$work/KERLOM.DAT" "Background job menu" 'name=Inert entry|drive=C|path=\|command1=NOTHING'

start_command "$work" "env PS1='SHELL-READY\$ ' bash --norc --noprofile -i"
wait_for "SHELL-READY" || fail "the shell did not start"
tty=$(tmux display -p -t "$session" '#{pane_tty}')
alternate() { tmux display -p -t "$session" '#{alternate_on}'; }
pid_of() { ps -o pid=,comm= -t "$tty" | awk -v n="$1" '$2 == n { print $1 }'; }
stopped() { grep -q '^State:.*T' "/proc/$1/status" 2>/dev/null; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wait_stopped() {
  for _ in $(seq 200); do stopped "$1" && stopped "$2" && return 0; sleep 0.05; done
  return 1
}
shell_line() { tmux send-keys -t "$session" -l "$1"; tmux send-keys -t "$session" Enter; }

shell_line "$(program_line "C=$work,Z=$build/z:ro" "$build/z/COMMAND.COM" GO.BAT) &"
for _ in $(seq 200); do [ -n "$(pid_of TOLVANE.EXE)" ] && break; sleep 0.05; done
menu=$(pid_of TOLVANE.EXE)
command=$(pid_of COMMAND.COM)
[ -n "$menu" ] && [ -n "$command" ] || fail "the job did not start TOLVANE"
wait_stopped "$menu" "$command" || fail "started in the background, the job did not stop"
[ "$(alternate)" = 0 ] || fail "the stopped job took the screen"
screen | grep -q "Background job menu" && fail "the stopped job drew its menu"
before=$(( $(cpu_ticks "$menu") + $(cpu_ticks "$command") ))
sleep 1
after=$(( $(cpu_ticks "$menu") + $(cpu_ticks "$command") ))
[ "$after" -le $((before + 1)) ] || fail "the stopped job used the processor ($before -> $after ticks)"
shell_line "jobs"
wait_for "Stopped" || fail "the shell does not see the job stopped"

shell_line "clear; fg"
wait_for "Background job menu" || fail "fg did not draw the menu"
[ "$(alternate)" = 1 ] || fail "fg did not take the screen"

# The menu's own pid: the job stops, COMMAND with it, and stays stopped.
kill -TSTP "$menu"
wait_stopped "$menu" "$command" || fail "kill -TSTP did not stop the job"
sleep 0.5
stopped "$menu" || fail "the stop of the menu was undone"
wait_for "Stopped" || fail "the shell does not see the job stopped after kill -TSTP"
shell_line "clear; fg"
wait_for "Background job menu" || fail "fg after kill -TSTP did not draw the menu"

tmux send-keys -t "$session" Escape
wait_for "SHELL-READY" || fail "Esc did not end the job"
shell_line 'echo "JOB-EXIT=$?"; stty -a | tr -s " ;\n" " " | sed "s/^/MODES /"'
wait_for "JOB-EXIT=" || fail "no exit code"
screen | grep -q "JOB-EXIT=0" || fail "the job did not end with exit code 0"
wait_for "MODES " || fail "no modes"
modes=" $(screen -J | grep '^MODES speed') "
[[ "$modes" == *" icanon "* && "$modes" == *" echo "* ]] || fail "the shell's terminal is not cooked: $modes"
echo "ok"
