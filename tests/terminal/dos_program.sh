#!/usr/bin/env bash
# A real DOS program from the menu, in tmux at 80 x 25 with the headless DOS
# emulator (no display): the demo's DOSINFO.COM on drive D: run from a
# RESIDENT entry gets its tail and directory and prints into the terminal; a
# batch entry's IF ERRORLEVEL lines see its exit code; F7 runs it as a single
# command with its output above the key-wait prompt. Skips (77) without
# dosbox or without DOSINFO.COM. The emulator runs under a time limit.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
command -v dosbox >/dev/null || { echo "dosbox is not installed: skipped"; exit 77; }
[ -e "$disk/DOSINFO.COM" ] || { echo "DOSINFO.COM is not built (no nasm): skipped"; exit 77; }
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }
# The emulator runs headless: the panes see no display.
unset DISPLAY WAYLAND_DISPLAY

work=$(temp_dir)       # drive C:
apps=$(temp_dir)       # drive D:
state=$(temp_dir)      # outside the machine
session="tolvane-dos-program-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT
mkdir "$apps/TOOLS"
copy_disk "$apps/TOOLS" DOSINFO.COM
printf '%s\r\n' '@ECHO OFF' 'DOSINFO.COM 3 ladder' 'IF ERRORLEVEL 4 GOTO HIGH' 'IF ERRORLEVEL 3 GOTO THREE' \
  'echo LEVEL-BELOW-THREE' 'GOTO WAIT' ':HIGH' 'echo LEVEL-ABOVE-THREE' 'GOTO WAIT' ':THREE' \
  'echo LEVEL-THREE' ':WAIT' 'head -n 1' > "$apps/TOOLS/LADDER.BAT"
printf '#!/bin/sh\nexec timeout --foreground -k 5 60 dosbox "$@"\n' > "$state/dosbox-limited"
chmod +x "$state/dosbox-limited"

write_menu "$work/KERLOM.DAT" "DOS program test menu" \
  'name=DOSINFO direct|drive=D|path=TOOLS|command1=DOSINFO.COM|parameters=12  two  blanks|mode=R' \
  'name=Errorlevel ladder|drive=D|path=TOOLS|command1=LADDER.BAT|mode=R'

start_session "$work" "C=$work,D=$apps,Z=$build/z:ro" DOSEMS=off "DOSRUNNER=$state/dosbox-limited" \
  "$build/z/COMMAND.COM" GO.BAT
# Everything written to the terminal, also what the menu draws over at once.
pane_log "$state/terminal.log"
wait_for "DOS program test menu" || fail "no menu"
sleep 0.3

# ---- RESIDENT: the tail with its blanks, the entry's directory, in the terminal.
tmux send-keys -t "$session" a
for _ in $(seq 300); do
  grep -qF "Current directory: D:\\TOOLS" "$state/terminal.log" 2>/dev/null && break
  sleep 0.1
done
grep -qF "Command tail: [ 12  two  blanks]" "$state/terminal.log" || fail "the tail did not reach the DOS program"
grep -qF "Current directory: D:\\TOOLS" "$state/terminal.log" || fail "the DOS program did not run in D:\\TOOLS"
grep -qF "DOS version 5.00" "$state/terminal.log" || fail "the DOS program saw another DOS version"
wait_for "DOS program test menu" || fail "no menu after the RESIDENT run"

# ---- A batch entry: its IF ERRORLEVEL lines see the exit code 3.
tmux send-keys -t "$session" b
wait_for "LEVEL-" 30 || fail "the ladder batch file did not finish"
screen | grep -qF "Command tail: [ 3 ladder]" || fail "no DOS program output above the ladder"
screen | grep -q "^LEVEL-THREE" || fail "IF ERRORLEVEL did not see exit code 3"
tmux send-keys -t "$session" Enter
wait_for "DOS program test menu" || fail "no menu after the batch entry"
sleep 0.3

# ---- F7: the program's output, then the key-wait prompt under it.
tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:" || fail "no command line box"
type_line 'D:\TOOLS\DOSINFO.COM 9 from F7'
wait_for "Press any key to return to TOLVANE" 30 || fail "no key-wait prompt after F7"
out=$(screen)
said=$(grep -n "Command tail: \[ 9 from F7\]" <<<"$out" | head -1 | cut -d: -f1)
prompt=$(grep -n "Press any key to return to TOLVANE" <<<"$out" | head -1 | cut -d: -f1)
[ -n "$said" ] && [ "$prompt" -gt "$said" ] || fail "the F7 output is not above the prompt"
grep -qF "Current directory: C:\\" <<<"$out" || fail "F7 did not run in TOLVANE's directory"
tmux send-keys -t "$session" x
wait_for "DOS program test menu" || fail "no menu after F7"
sleep 0.3

tmux send-keys -t "$session" Escape
expect_exit 0 "from GO.BAT after Esc"
echo "ok"
