#!/usr/bin/env bash
# COMMAND running a line (COMMAND /C), as TOLVANE runs an entry's commands,
# still takes the terminal's keys: a batch file's PAUSE waits for a key and
# goes on after it, DEL *.* asks and N keeps the files while Y deletes them,
# and Ctrl-C at a running batch loop asks "Terminate batch job (Y/N)?" and Y
# ends it. After each run the terminal is as it was (the shell reads a line).
# With standard input no terminal (/dev/null, a pipe) nothing waits and the
# question gets no answer, even with the output on the terminal.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
command_com="$build/z/COMMAND.COM"
need "$command_com"

session="tolvane-command-keys-$$"
work=$(temp_dir)
printf '@ECHO OFF\r\nECHO before-the-pause\r\nPAUSE\r\nECHO after-the-pause\r\n' > "$work/PAUSER.BAT"
printf '@ECHO OFF\r\n:top\r\nECHO looping\r\nGOTO top\r\n' > "$work/LOOP.BAT"
mkdir "$work/JUNK"
touch "$work/JUNK/A.TXT" "$work/JUNK/B.TXT"

# run ARGS...: COMMAND with ARGS in the pane; afterwards the shell reads a
# line in the terminal's own mode and echoes it, so a terminal left in raw
# mode shows (the line would not echo, Enter would not end it).
run() { run_from "" "$@"; }
# run_from FROM ARGS...: the same with standard input redirected (FROM goes
# before the command: "</dev/null", "printf '' |").
run_from() {
  local from=$1
  shift
  start_command "$work" "$from env $(_quote_all "LSAN_OPTIONS=$LSAN_OPTIONS" "DOSDRIVES=C=$work" "$command_com" "$@")" \
    'read -r line; echo "shell-read:$line"'
}
# The shell after COMMAND reads a line as the terminal was.
check_terminal_back() {
  tmux send-keys -t "$session" -l "typed-back"
  wait_for "typed-back" 5 || fail "the terminal does not echo after $1"
  tmux send-keys -t "$session" Enter
  wait_for "shell-read:typed-back" || fail "the terminal was not given back after $1"
}
# wait_raw: COMMAND has put the terminal into raw mode, so it is in a key
# wait (it does so for a wait alone).
wait_raw() {
  local tty
  tty=$(tmux display -p -t "$session" '#{pane_tty}')
  for _ in $(seq 1 100); do
    stty -a -F "$tty" 2>/dev/null | grep -q -- "-icanon" && return 0
    sleep 0.1
  done
  return 1
}

# ---- PAUSE in a batch file waits for a key, then the batch goes on.
run /C PAUSER
wait_for "Press any key to continue . . ." || fail "PAUSE did not ask for a key"
wait_raw || fail "COMMAND did not wait for a key at PAUSE"
screen | grep -q "after-the-pause" && fail "the batch went on before a key"
tmux send-keys -t "$session" x
wait_for "after-the-pause" || fail "the batch did not go on after a key"
expect_exit 0 "after PAUSE"
check_terminal_back "PAUSE"

# ---- DEL *.*: N keeps the files, Y deletes them.
run /C DEL 'JUNK\*.*'
wait_for "Are you sure (Y/N)?" || fail "DEL *.* did not ask"
tmux send-keys -t "$session" n Enter
expect_exit 0 "after N to DEL *.*"
[ -e "$work/JUNK/A.TXT" ] && [ -e "$work/JUNK/B.TXT" ] || fail "N to DEL *.* deleted files"
check_terminal_back "DEL's question"

run /C DEL 'JUNK\*.*'
wait_for "Are you sure (Y/N)?" || fail "DEL *.* did not ask again"
tmux send-keys -t "$session" y Enter
expect_exit 0 "after Y to DEL *.*"
[ -e "$work/JUNK/A.TXT" ] || [ -e "$work/JUNK/B.TXT" ] && fail "Y to DEL *.* kept files"

# ---- Ctrl-C at a running batch loop asks; Y ends the batch.
run /C LOOP
wait_for "looping" || fail "the batch loop did not start"
tmux send-keys -t "$session" C-c
wait_for "Terminate batch job (Y/N)?" || fail "Ctrl-C did not ask to end the batch job"
still_running || fail "COMMAND ended at Ctrl-C without an answer"
tmux send-keys -t "$session" y
expect_exit 0 "after Y to Terminate batch job"
check_terminal_back "the batch loop"

# ---- Standard input not a terminal: PAUSE goes straight on, DEL asks and
# takes the end of input as no.
touch "$work/JUNK/C.TXT"
run_from "</dev/null" /C PAUSER
expect_exit 0 "with PAUSE and no terminal to read"
screen | grep -q "after-the-pause" || fail "PAUSE without a terminal did not go on"
run_from "printf '' |" /C DEL 'JUNK\*.*'
expect_exit 0 "with DEL's question and an empty pipe"
[ -e "$work/JUNK/C.TXT" ] || fail "DEL *.* with an empty pipe deleted the files"
echo "ok"
