#!/usr/bin/env bash
# The machine in a real terminal (tmux, 80 x 25): the probe program's glyphs
# and colours read back with capture-pane, typed keys decoded into BIOS key
# words, a too-small terminal and its recovery, SIGTERM, and the terminal
# left as it was found.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
probe="$build/tests/terminal/term_probe"
need "$probe"

state=$(temp_dir)
session="tolvane-probe-$$"

start() {   # start [ENV=value ...]
  start_session "$state" "C=$state" "$@" "$probe"
  wait_for "TERMINAL PROBE" || fail "probe did not start"
}
probe_pid() { pgrep -P "$(tmux display -p -t "$session" '#{pane_pid}')" -x term_probe; }
exit_status() {   # waits for the probe to end; prints its exit status
  wait_exit || echo "alive"
}

# ---- glyphs and placement
start
s=$(screen)
line() { printf '%s\n' "$s" | sed -n "${1}p"; }
[ "$(line 2)" = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂" ] || fail "control-range glyphs: $(line 2)"
[ "$(line 3)" = "╔═╗║╚╝┌─┐│└┘░▒▓█·►" ] || fail "frames and shades: $(line 3)"
[[ "$(line 25)" == BOTTOM*RIGHT ]] || fail "row 25: $(line 25)"
[ "${#s}" -gt 0 ] && [ "$(line 25 | cut -c75-79)" = "RIGHT" ] || fail "RIGHT not at column 75"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"

# ---- colours: yellow on blue, white on red, black on light grey
e=$(tmux capture-pane -p -e -t "$session" | sed -n 4p)
case "$e" in
  *"48;5;19m"*YELLOW*|*"44m"*YELLOW*|*"44;"*YELLOW*) ;;
  *) fail "no blue background before YELLOW: $(printf '%s' "$e" | cat -v)" ;;
esac
case "$e" in *"48;5;124m"WHITE*|*"41m"WHITE*|*"41;"*WHITE*) ;; *) fail "no red background: $(printf '%s' "$e" | cat -v)";; esac

# ---- keys
tmux send-keys -t "$session" F1
wait_for "LAST KEY 3B00" || fail "F1"
keys=(F2 F3 F4 F5 F6 F7 F8 F9 F10 Up Down Left Right Home End PPage NPage IC DC C-Left C-Right Enter BSpace Tab C-c M-e M-d M-p)
want=(3C00 3D00 3E00 3F00 4000 4100 4200 4300 4400 4800 5000 4B00 4D00 4700 4F00 4900 5100 5200 5300 7300 7400 1C0D 0E08 0F09 2E03 1200 2000 1900)
for i in "${!keys[@]}"; do
  tmux send-keys -t "$session" "${keys[$i]}"
  wait_for "LAST KEY ${want[$i]}" || fail "${keys[$i]} did not give ${want[$i]}"
done
# Esc on its own is Esc once the short wait is over; a letter after it, typed later, is a letter.
tmux send-keys -t "$session" Escape
wait_for "LAST KEY 011B" || fail "Esc alone"
sleep 0.2
tmux send-keys -t "$session" x
wait_for "LAST KEY 2D78" || fail "x after Esc"

# ---- a terminal too small shows a notice, and growing again brings the screen back
tmux resize-window -t "$session" -x 70 -y 20
wait_for "at least 80 x 24" || fail "no notice in a 70 x 20 terminal"
# Keys typed at the notice would act on a screen nobody sees: they are dropped.
pid=$(probe_pid)
before=$(bytes_read "$pid")
tmux send-keys -t "$session" y
wait_bytes_read "$pid" "$before" || fail "the key typed at the notice was not read"
tmux resize-window -t "$session" -x 80 -y 25
wait_for "TERMINAL PROBE" || fail "screen not back after growing"
wait_for "LAST KEY 2D78" || fail "state lost by the resize"
# Larger: the screen stays at the top left.
written=$(bytes_written "$pid")
tmux resize-window -t "$session" -x 100 -y 30
wait_bytes_written "$pid" "$written" || fail "no redraw in a larger terminal"
for _ in $(seq 50); do [[ "$(screen | sed -n 1p)" == "TERMINAL PROBE"* ]] && break; sleep 0.1; done
[[ "$(screen | sed -n 1p)" == "TERMINAL PROBE"* ]] || fail "not at the top left of a larger terminal"
tmux resize-window -t "$session" -x 80 -y 25

# ---- hand-over: the child's output on the main screen, console text under
# it, and the screen taken back at the next draw
tmux send-keys -t "$session" h
wait_for "AFTER THE RUN" || fail "console text after the run not shown"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "still on the alternate screen after the hand-over"
s=$(screen)
child=$(printf '%s\n' "$s" | grep -n "CHILD OUTPUT" | cut -d: -f1)
after=$(printf '%s\n' "$s" | grep -n "AFTER THE RUN" | cut -d: -f1)
[ -n "$child" ] && [ -n "$after" ] && [ "$after" -gt "$child" ] || fail "console text not under the child's output"
tmux send-keys -t "$session" z
wait_for "LAST KEY 2C7A" || fail "key after the hand-over"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "screen not taken back"
wait_for "TERMINAL PROBE" || fail "no full redraw after taking the screen back"

# ---- q ends the program normally; the terminal is as it was
tmux send-keys -t "$session" q
st=$(exit_status)
[ "$st" = 0 ] || fail "exit status after q: $st"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen left on after q"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor left hidden after q"

# ---- SIGTERM ends through the exit chain with 128 + 15 and gives the terminal back
start
kill -TERM "$(probe_pid)"
st=$(exit_status)
[ "$st" = 143 ] || fail "exit status after SIGTERM: $st"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen left on after SIGTERM"
[ "$(tmux display -p -t "$session" '#{mouse_any_flag}')" = 0 ] || fail "mouse reporting left on after SIGTERM"

# ---- true colour with the CGA palette where the terminal says it has it
start COLORTERM=truecolor
e=$(tmux capture-pane -p -e -t "$session" | sed -n 4p)
case "$e" in *"48;2;0;0;170"*YELLOW*) ;; *) fail "true colour: $(printf '%s' "$e" | cat -v)";; esac
tmux send-keys -t "$session" q
[ "$(exit_status)" = 0 ] || fail "true colour run did not end"

# ---- monochrome: attributes as reverse, intensity and underline, no colours
start DOSVIDEO=mono
e=$(tmux capture-pane -p -e -t "$session" | sed -n 4p)
case "$e" in *"7m"BLACK*) ;; *) fail "mono reverse: $(printf '%s' "$e" | cat -v)";; esac
case "$e" in *"48;5"*|*"4[0-7]m"*) fail "colour codes in mono: $(printf '%s' "$e" | cat -v)";; esac
tmux send-keys -t "$session" q
[ "$(exit_status)" = 0 ] || fail "mono run did not end"

# ---- a run ended by a signal: nothing of it is left on the terminal, which
# is given back with the modes found (stty before and after, in the pane)
start_child() {   # start_child CHILD-COMMAND
  rm -f "$state/before" "$state/after" "$state/grandchild"
  printf '%s' "$1" > "$state/child"
  start_command "$state" \
    "stty -a > '$state/before'; env DOSDRIVES=C=$state PROBE_CHILD=\"\$(cat '$state/child')\" '$probe'" \
    "stty -a > '$state/after'"
  wait_for "TERMINAL PROBE" || fail "probe did not start"
  tmux send-keys -t "$session" r
  wait_for "CHILD RUNNING" || fail "the child did not start"
}
terminal_as_found() {   # terminal_as_found WHEN
  for _ in $(seq 200); do [ -s "$state/after" ] && break; sleep 0.1; done
  cmp -s "$state/before" "$state/after" || fail "terminal modes changed $1: $(diff "$state/before" "$state/after")"
  [ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen left on $1"
  [ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor left hidden $1"
}
# A grandchild in a process group of its own that ignores SIGTERM (as the
# jobs of an interactive shell are) still goes, within the grace time.
start_child "set -m; (trap '' TERM; exec sleep 300) & echo \$! > '$state/grandchild'; echo CHILD RUNNING; wait"
kill -TERM "$(probe_pid)"
st=$(exit_status)
[ "$st" = 143 ] || fail "exit status after SIGTERM during a run: $st"
gone() { for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
gc=$(cat "$state/grandchild")
gone "$gc" || { kill -KILL "$gc"; fail "the run's grandchild outlived the program"; }
terminal_as_found "after SIGTERM during a run"
for sig in HUP INT; do
  start_child "echo CHILD RUNNING; sleep 300"
  kill -$sig "$(probe_pid)"
  st=$(exit_status)
  want=$((128 + $(kill -l $sig)))
  [ "$st" = "$want" ] || fail "exit status after SIG$sig during a run: $st"
  terminal_as_found "after SIG$sig during a run"
done
# Ctrl-Z during a run cannot leave it stopped with the terminal; Ctrl-C
# typed during a run ends the run alone; the program goes on.
start_child "echo CHILD RUNNING; sleep 300"
tmux send-keys -t "$session" C-z
sleep 0.3
tmux send-keys -t "$session" C-c
wait_for "AFTER THE RUN" || fail "Ctrl-C during a run did not end the run"
# The program still reads keys: it answers one, and its process is there.
tmux send-keys -t "$session" w
wait_for "LAST KEY 1177" || fail "no key read after Ctrl-C during a run"
still_running && kill -0 "$(probe_pid)" 2>/dev/null || fail "Ctrl-C during a run ended the program"
tmux send-keys -t "$session" q
[ "$(exit_status)" = 0 ] || fail "q after a run"
terminal_as_found "after a run and q"

# ---- no terminal at all is a clear error
out=$(DOSDRIVES=C=$state "$probe" </dev/null 2>&1 >/dev/null)
rc=$?
[ "$rc" -ne 0 ] || fail "no terminal: exit status 0"
[[ "$out" == *terminal* ]] || fail "no terminal: no clear message ($out)"

echo "PASS"
