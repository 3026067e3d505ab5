#!/usr/bin/env bash
# Control and high bytes in a menu file never reach the terminal as control
# codes: in tmux at 80 x 25, an entry name holding ESC [2J, BEL, CR, LF and
# 9Bh and a title holding 0Eh and FEh show as their CP437 glyphs, and the
# screen around them stays as drawn.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
need "$disk/TOLVANE.EXE" "$disk/MENUCOLS.DAT"

work=$(temp_dir)
session="tolvane-glyphs-$$"

# Entry 1's name (9 bytes) at offset 0, title line 1 (2 bytes) at 2934.
{
  printf '\x09\x1b[2J\x07X\x9b\x0d\x0a'
  head -c $((2934 - 10)) /dev/zero
  printf '\x02\x0e\xfe'
  head -c $((3032 - 2937)) /dev/zero
} > "$work/KERLOM.DAT"
copy_disk "$work" TOLVANE.EXE MENUCOLS.DAT
exe="$work/TOLVANE.EXE"

start_session "$work" "C=$work" DOSCLOCK=1992-03-02T13:05:09 "$exe"
# The clock is drawn while the menu waits for a key: the screen is up.
wait_for "p.m." || fail "the main screen did not come up"
s=$(screen)
printf '%s\n' "$s" | grep -qF 'A ←[2J•X¢♪◙' || fail "entry name not shown as CP437 glyphs"
printf '%s\n' "$s" | grep -qF '♫■' || fail "title not shown as CP437 glyphs"
[[ "$(printf '%s\n' "$s" | sed -n 1p)" == *"Quenbys' TOLVANE  Version 2.4"* ]] || fail "banner gone"
[ "$(printf '%s\n' "$s" | wc -l)" -le 25 ] || fail "the screen scrolled"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"
echo "ok"
