#!/usr/bin/env bash
# The terminal as users have it around job control and resizes: a resize
# while a child has the screen is acted on when the screen is taken back; a
# stop gives the terminal back to the shell, and a continue (after the shell
# put the terminal in its line mode) takes it again and redraws everything.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
probe="$build/tests/terminal/term_probe"
need "$probe"

state=$(temp_dir)
session="tolvane-jobs-$$"
probe_pid() { pgrep -P "$(tmux display -p -t "$session" '#{pane_pid}')" -x term_probe; }
pane_tty() { tmux display -p -t "$session" '#{pane_tty}'; }
alternate() { tmux display -p -t "$session" '#{alternate_on}'; }

# ---- resizes while a child runs: smaller than the screen, then 80 x 24
for size in "70 20" "80 24"; do
  set -- $size
  rm -f "$state/go"
  start_command "$state" \
    "env DOSDRIVES=C=$state PROBE_CHILD=\"echo CHILD RUNNING; while [ ! -e '$state/go' ]; do sleep 0.05; done\" '$probe'"
  wait_for "TERMINAL PROBE" || fail "probe did not start"
  tmux send-keys -t "$session" r
  wait_for "CHILD RUNNING" || fail "the child did not start"
  tmux resize-window -t "$session" -x "$1" -y "$2"
  sleep 0.3
  touch "$state/go"
  wait_for "AFTER THE RUN" || fail "the run did not end"
  tmux send-keys -t "$session" z   # the next frame takes the screen back
  if [ "$1" = 70 ]; then
    wait_for "at least 80 x 24" || fail "no notice after a shrink to 70 x 20 during the run"
  else
    wait_for "LAST KEY 2C7A" || fail "no frame after the run"
    s=$(screen)
    [ "$(printf '%s\n' "$s" | wc -l)" = 24 ] || fail "not 24 rows"
    [[ "$(printf '%s\n' "$s" | sed -n 24p)" == BOTTOM*RIGHT ]] || fail "the 25 rows were drawn into 24 (wrapped)"
  fi
  if [ "$1" = 70 ]; then
    tmux send-keys -t "$session" Escape   # what the notice names: leaves
    [ "$(wait_exit)" = 1 ] || fail "Esc at the notice did not leave with exit code 1"
  else
    tmux send-keys -t "$session" q
    [ "$(wait_exit)" = 0 ] || fail "the probe did not end"
  fi
done

# ---- a stop and a continue, the terminal in line mode between them
start_command "$state" "env DOSDRIVES=C=$state '$probe'"
wait_for "TERMINAL PROBE" || fail "probe did not start"
pid=$(probe_pid)
kill -TSTP "$pid"
for _ in $(seq 100); do [ "$(alternate)" = 0 ] && break; sleep 0.1; done
[ "$(alternate)" = 0 ] || fail "the stop did not give the screen back"
grep -q '^State:.*T' "/proc/$pid/status" || fail "the program did not stop"
stty -F "$(pane_tty)" sane
kill -CONT "$pid"
for _ in $(seq 100); do [ "$(alternate)" = 1 ] && break; sleep 0.1; done
[ "$(alternate)" = 1 ] || fail "the screen was not taken again after the continue"
wait_for "TERMINAL PROBE" || fail "no redraw after the continue"
modes=$(stty -F "$(pane_tty)" -a)
[[ "$modes" == *" -icanon "* && "$modes" == *" -echo "* ]] || fail "still in line mode after the continue: $modes"
tmux send-keys -t "$session" w
wait_for "LAST KEY 1177" || fail "no key read after the continue"
screen | grep -q '^w' && fail "the key was echoed"
tmux send-keys -t "$session" q
[ "$(wait_exit)" = 0 ] || fail "q after the continue"
echo "ok"
