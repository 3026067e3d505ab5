#!/usr/bin/env bash
# At COMMAND's own prompt (the terminal held, console text written through),
# host names holding BS, CR, LF and BEL are listed by their DOS short names,
# and a text that carries such bytes (a variable's value) shows them as
# their CP437 glyphs, while the console's own CR, LF and BS keep their
# meaning: each name on a line of its own, Backspace mending the typed line.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
command_com="$build/z/COMMAND.COM"
need "$command_com"

session="tolvane-prompt-names-$$"
work=$(temp_dir)
touch "$work/A"$'\b'"B.TXT" "$work/C"$'\r'"D.TXT" "$work/E"$'\n'"F.TXT" "$work/G"$'\a'"H.TXT"

start_session "$work" "C=$work" DOSEMS=off TERM=xterm-256color "V=A"$'\b'"B"$'\a'"C" "$command_com"
wait_for 'C:\>' || fail "no DOS prompt"
tmux send-keys -t "$session" -l "DIR /BX"
tmux send-keys -t "$session" BSpace
tmux send-keys -t "$session" Enter
wait_for "G_H~1.TXT" || fail "the name with BEL is not listed by its short name"
s=$(screen)
for name in "A_B~1.TXT" "C_D~1.TXT" "E_F~1.TXT" "G_H~1.TXT"; do
  grep -qx "$name" <<<"$s" || fail "$name is not a line of its own: $s"
done
grep -q "^C:\\\\>DIR /B$" <<<"$s" || fail "Backspace did not mend the line: $s"
type_line "SET"
wait_for "V=A◘B•C" || fail "the variable's BS and BEL are not shown as glyphs: $(screen)"
type_line "EXIT"
expect_exit 0 "after EXIT"
echo "ok"
