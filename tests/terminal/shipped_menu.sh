#!/usr/bin/env bash
# The menu as it ships, run for real: the installed tolvane in tmux at
# 80 x 25 with a fresh home, as a new user meets it. Every entry of the main
# menu and of its "More tools" sub-menu runs and comes back to a menu: the
# host programs on D: (bash, top, less, df), a BATCH entry whose GO brings
# the menu back, the DOS prompt on Z:, the way back by a sub-menu entry, and
# the DOS demo's batch file in C:\DOS (its DOS program runs on the machine's
# own processor) and the full-screen DOS window BOXDEMO.COM.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
for program in bash top less df; do
  [ -x "/usr/bin/$program" ] || { echo "/usr/bin/$program is not installed: skipped"; exit 77; }
done

tmp=$(temp_dir)
session="tolvane-shipped-$$"
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null || { echo "FAIL: install"; exit 1; }
mkdir -p "$tmp/home"
start_command "$tmp" "env -u DOSDRIVES -u COMSPEC HOME='$tmp/home' XDG_DATA_HOME='$tmp/data' \
  XDG_CONFIG_HOME='$tmp/config' LSAN_OPTIONS='$LSAN_OPTIONS' '$tmp/root/usr/bin/tolvane'"

main_menu() { wait_for "F DOS program (built-in CPU)" || fail "no main menu $1"; }
tools_menu() { wait_for "E Back to the main menu" || fail "no More tools menu $1"; }
key() { tmux send-keys -t "$session" "$@"; }

main_menu "at the start"

# A: bash, RESIDENT.
key A
wait_gone "F DOS program (built-in CPU)" || fail "entry A did not start"
type_line 'echo "entry-A-$((6 * 7))"'
wait_for "entry-A-42" || fail "the shell of entry A did not run the line"
type_line exit
main_menu "after entry A"

# B: top.
key B
wait_for "load average" || fail "entry B did not start top"
key q
main_menu "after entry B"

# C: less on /etc/os-release.
key C
wait_for "NAME=" || fail "entry C did not show /etc/os-release"
key q
main_menu "after entry C"

# D: bash with the menu unloaded; GO brings it back.
key D
wait_gone "F DOS program (built-in CPU)" || fail "entry D did not start"
type_line 'echo "entry-D-$((6 * 7))"'
wait_for "entry-D-42" || fail "the shell of entry D did not run the line"
type_line exit
main_menu "after entry D"

# E: the sub-menu, titled, with its own entries.
key E
wait_for "More tools" || fail "entry E did not open the sub-menu"
tools_menu "after entry E"

key A
wait_for '>' || fail "tools entry A gave no DOS prompt"
type_line 'ECHO from-the-prompt'
wait_for "from-the-prompt" || fail "the DOS prompt did not run ECHO"
type_line EXIT
tools_menu "after tools entry A"

key B
wait_for "processor" || fail "tools entry B did not show /proc/cpuinfo"
key q
tools_menu "after tools entry B"

key C
wait_for "proc /proc" || fail "tools entry C did not show /proc/mounts"
key q
tools_menu "after tools entry C"

key D
wait_for "Filesystem" || fail "tools entry D did not run df"
wait_for "Press any key to continue" || fail "tools entry D did not pause"
key x
main_menu "after tools entry D"

key E
tools_menu "on opening it again"
key E
main_menu "after tools entry E"
key E
tools_menu "on opening it a third time"
key Escape
main_menu "after Esc on the sub-menu"

# F: the DOS demo's batch file.
key F
wait_for "DOSINFO ended with exit code 7, as its tail asked." || fail "entry F did not run DOSINFO.COM"
wait_for "Press any key to continue" || fail "entry F did not pause"
key x
main_menu "after entry F"

# G: the full-screen DOS window, left with Esc.
key G
wait_for "TOLVANE DOS window" || fail "entry G did not draw BOXDEMO's window"
key Escape
main_menu "after entry G"

key Escape
expect_exit 0 "after Esc on the main menu"
echo "ok"
