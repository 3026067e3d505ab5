#!/usr/bin/env bash
# A DOS graphics program in tmux at 80 x 25, which shows no images: the
# demo's GFXDEMO.COM (mode 13h) is drawn in colour blocks, the picture at
# its shape and centred, its colours those of the adapter's palette; its
# square moves; Esc gives the text screen back, from COMMAND and from the
# menu, whole, also after a program that ends in a graphics mode (12h,
# filled red through set/reset). Skips (77) without nasm.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
[ -e "$disk/GFXDEMO.COM" ] || { echo "GFXDEMO.COM is not built (no nasm): skipped"; exit 77; }
need "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$disk/MENUCOLS.DAT" "$build/z/COMMAND.COM"

work=$(temp_dir)       # drive C:
session="tolvane-dos-graphics-$$"
copy_disk "$work" TOLVANE.EXE GO.BAT MENUCOLS.DAT GFXDEMO.COM
cp "$build/tests/dos/GFXLEAVE.COM" "$work/"
drives="C=$work,Z=$build/z:ro"
coloured_row() { screen -e | sed -n "$1p"; }
blocks_shown() { screen | grep -q "▀"; }

# ---- Straight from COMMAND, the terminal asked what it shows (tmux: no sixel, no kitty).
start_command "$work" "$(program_line "$drives" "$build/z/COMMAND.COM" /C GFXDEMO.COM); echo after-it"
for _ in $(seq 100); do blocks_shown && break; sleep 0.1; done
blocks_shown || fail "GFXDEMO was not drawn in blocks"
# 4:3 in 80 x 25 cells of 1:2: 67 columns from column 7. The top left pixels
# are colour 32 of the default palette, full red; both halves of the first
# cell are, so it is a blank on red.
coloured_row 1 | grep -q "^      "$'\e\\[48;2;255;0;0m ' || fail "the picture's top left cell is not red: $(coloured_row 1 | head -c 80 | cat -v)"
screen -e | grep -q '38;2;255;255;255' || fail "neither the title nor the square is white"
before=$(screen -e)
sleep 0.5
[ "$(screen -e)" != "$before" ] || fail "the square did not move"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
wait_for "after-it" || fail "the shell did not go on"
screen | grep -q "▀" && fail "the picture stayed after the program"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "the alternate screen stayed on"

# ---- At the prompt, a program that ends in 12h: COMMAND goes on in text.
start_session "$work" "$drives" "$build/z/COMMAND.COM"
wait_for 'C:\>' || fail "no prompt"
type_line GFXLEAVE
for _ in $(seq 100); do screen -e | grep -q '48;2;170;0;0m' && break; sleep 0.1; done
screen -e | grep -q '48;2;170;0;0m' || fail "GFXLEAVE's red screen was not drawn at the prompt"
tmux send-keys -t "$session" x
type_line "ECHO back-in-text"
wait_for "back-in-text" || fail "the prompt's text did not show after a program that ended in 12h"
screen | grep -q "▀" && fail "the picture stayed under the prompt"
type_line EXIT
expect_exit 0 "after EXIT"

# ---- DOSGRAPHICS=off: the program ends with the line that names DOSBox.
start_session "$work" "$drives" DOSGRAPHICS=off "$build/z/COMMAND.COM" /C GFXDEMO.COM
expect_exit 1 "with DOSGRAPHICS=off"
screen | grep -q "DOSRUNNER=dosbox" || fail "no line naming DOSRUNNER=dosbox"

# ---- From the menu, and the menu back whole.
write_menu "$work/KERLOM.DAT" "DOS graphics test menu" \
  'name=Graphics demo|drive=C|path=\|command1=GFXDEMO.COM|mode=R' \
  'name=Ends in 12h|drive=C|path=\|command1=GFXLEAVE.COM|mode=R'
start_session "$work" "$drives" DOSEMS=off "$build/z/COMMAND.COM" GO.BAT
wait_for "DOS graphics test menu" || fail "no menu"
steady_screen || fail "the menu did not settle"
menu=$(screen -e | head -24)
tmux send-keys -t "$session" a
for _ in $(seq 100); do blocks_shown && break; sleep 0.1; done
blocks_shown || fail "GFXDEMO from the menu was not drawn"
tmux send-keys -t "$session" Escape
wait_for "DOS graphics test menu" || fail "no menu after GFXDEMO"
wait_screen "$menu" || fail "the menu did not come back whole"
tmux send-keys -t "$session" b
for _ in $(seq 100); do screen -e | grep -q '48;2;170;0;0m' && break; sleep 0.1; done
screen -e | grep -q '48;2;170;0;0m' || fail "GFXLEAVE's red screen was not drawn"
tmux send-keys -t "$session" x
wait_screen "$menu" || fail "the menu did not come back whole after a program that ended in 12h"
tmux send-keys -t "$session" Escape
expect_exit 0 "from GO.BAT after Esc"
echo "ok"
