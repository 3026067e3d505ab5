#!/usr/bin/env bash
# F7 runs one command through the host shell and waits for a key under its
# output; F4 opens the DOS prompt, a host shell is a line away, and `exit`
# comes back to the menu.
set -eu
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:?build directory}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT"

work=$(temp_dir)
session="tolvane-keys-dos-$$"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
exe="$work/TOLVANE.EXE"
: > "$work/KERLOM.DAT"   # an empty menu

start_session "$work" "C=$work,Z=$build/z:ro" SHELL=/bin/sh 'PS1=host$ ' TERM=xterm-256color "$exe"
wait_for "Quenbys' TOLVANE  Version 2.4"

# F7: the command line box, an echo through the host shell, the key-wait prompt.
tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:"
type_line "echo f7-said-hello"
wait_for "Press any key to return to TOLVANE"
out=$(screen)
said=$(grep -n "^f7-said-hello" <<<"$out" | head -1 | cut -d: -f1)
prompt=$(grep -n "Press any key to return to TOLVANE" <<<"$out" | head -1 | cut -d: -f1)
[ -n "$said" ] && [ "$prompt" -gt "$said" ] || { echo "prompt not under the output" >&2; echo "$out" >&2; exit 1; }
tmux send-keys -t "$session" x
wait_for "Quenbys' TOLVANE  Version 2.4"

# F4: the DOS prompt, with the user's shell one line away, until EXIT.
tmux send-keys -t "$session" F4
wait_for 'C:\>'
type_line "sh"
wait_for "host\$"
type_line 'echo in-the-shell-$((40+2)); exit'
wait_for "in-the-shell-42"
type_line "exit"
wait_for "Quenbys' TOLVANE  Version 2.4"

tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
echo "ok"
