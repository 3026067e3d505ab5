#!/usr/bin/env bash
# The installed tolvane command in tmux at 80 x 25, with HOME and the XDG
# folders in a temporary place: the first start lays out the TOLVANE folder
# from the installed disk (TOLVANE.EXE there a starter of the installed one,
# the DOS set in DOS/) and shows the menu through GO.BAT, with the start
# time from the settings file and the home folder as H: (F7 runs a program
# from there through COMMAND on Z:); Esc ends it with code 0. A second start keeps
# the menu that is there (changed in between with tolvane import), and the
# environment wins over the settings file. tolvane MENU.DAT shows that menu
# of the folder, which Esc does not leave, as with TOLVANE.EXE's argument;
# a DOSDRIVES of the user's own changes the drives it names and keeps the
# others of the default map.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"

tmp=$(temp_dir)
session="tolvane-installed-$$"
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null || { echo "FAIL: install"; exit 1; }
tolvane="$tmp/root/usr/bin/tolvane"
home="$tmp/home"
data="$tmp/data"
mkdir -p "$home" "$tmp/config/tolvane"
printf '#!/bin/sh\necho "from-the-home-$((6 * 7))"\n' > "$home/HELLO.COM"
chmod +x "$home/HELLO.COM"
printf '# test settings\nDOSCLOCK=1993-03-09T10:00:00\n' > "$tmp/config/tolvane/tolvane.conf"
user_env="HOME='$home' XDG_DATA_HOME='$data' XDG_CONFIG_HOME='$tmp/config' LSAN_OPTIONS='$LSAN_OPTIONS'"

# start [ENV...] [-- ARGS...]: tolvane in a fresh tmux session, without the
# drives and clock of the machine the test runs on.
start() {
  local env=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do env+=("$1"); shift; done
  [ $# -gt 0 ] && shift && args=("$@")
  start_command "$tmp" "env -u DOSDRIVES -u DOSCLOCK $user_env ${env[*]} '$tolvane' ${args[*]}"
}

# ---- First start: the folder is laid out, the menu shows.
start
wait_for "TOLVANE demonstration menu" || fail "no menu on the first start"
wait_for "A Command shell (bash)" || fail "entry A missing"
screen | sed -n 2p | grep -q "^Tuesday March 9, 1993" || fail "the settings file's DOSCLOCK was not used"
disk="$tmp/root/usr/lib/tolvane/disk"
for f in GO.BAT MENUCOLS.DAT TOOLS.DAT $(cd "$disk" && ls DOS/*); do
  cmp -s "$disk/$f" "$data/tolvane/$f" || fail "$f not laid out from the disk"
done
cmp -s "$disk/DEFAULT.DAT" "$data/tolvane/KERLOM.DAT" || fail "DEFAULT.DAT not laid out as KERLOM.DAT"
# TOLVANE.EXE of the folder starts the installed one rather than being a copy.
[ "$(head -c 2 "$data/tolvane/TOLVANE.EXE")" = "#!" ] && grep -qF "'$disk/TOLVANE.EXE'" "$data/tolvane/TOLVANE.EXE" ||
  fail "the folder's TOLVANE.EXE does not start the installed one"
tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:" || fail "no F7 command box"
type_line 'H:\HELLO.COM'
wait_for "Press any key to return to TOLVANE" || fail "the F7 command did not run"
screen | grep -q "from-the-home-42" || fail "H: is not the home folder"
tmux send-keys -t "$session" x
wait_for "A Command shell (bash)" || fail "no menu after F7"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc"

# ---- The menu changed in between is kept; the environment wins.
env HOME="$home" XDG_DATA_HOME="$data" "$tolvane" export > "$tmp/menu.txt" || fail "export"
sed -i 's/TOLVANE demonstration menu/Kept between starts/' "$tmp/menu.txt"
env HOME="$home" XDG_DATA_HOME="$data" "$tolvane" import "$tmp/menu.txt" || fail "import"
start DOSCLOCK=1992-03-02T13:05:09
wait_for "Kept between starts" || fail "the second start did not keep the menu"
screen | grep -q "TOLVANE demonstration menu" && fail "the shipped menu came back"
screen | sed -n 2p | grep -q "^Monday March 2, 1992" || fail "the environment did not win over the settings file"
tmux send-keys -t "$session" Escape
expect_exit 0 "after Esc on the second start"

# ---- A menu file of the folder named on the command line.
printf '[menu]\ntitle1 = "The named menu"\n[entry 1]\nname = "Only entry"\n' > "$tmp/named.txt"
env HOME="$home" XDG_DATA_HOME="$data" "$tolvane" import "$tmp/named.txt" NAMED.DAT || fail "import NAMED.DAT"
mkdir -p "$tmp/tools"
start "DOSDRIVES='d=$tmp/tools:ro'" -- NAMED.DAT
wait_for "The named menu" || fail "tolvane NAMED.DAT did not show that menu"
wait_for "A Only entry" || fail "the named menu's entry is missing"
# Esc only redraws that menu; F1 after it shows that the program went on.
# The two go apart: Esc with F1 in one burst is Alt-F1, as a terminal that
# sends Alt as an Esc prefix would mean it.
tmux send-keys -t "$session" Escape
sleep 0.3
tmux send-keys -t "$session" F1
wait_for "F2 add, delete or edit menu entries" || fail "the named menu ended on Esc"
still_running || fail "tolvane NAMED.DAT ended on Esc"
tmux send-keys -t "$session" Escape
wait_for "A Only entry" || fail "no menu after the help window"
tmux send-keys -t "$session" F7
wait_for "Enter DOS Command:" || fail "no F7 command box on the named menu"
# ECHO is COMMAND's own; a host shell shows the variable.
line='sh -c '\''echo "[$DOSDRIVES]"'\'
type_line "$line"
wait_for "Press any key to return to TOLVANE" || fail "the F7 command did not run"
# The user's D: in place of the default one; C:, H: and Z: as by default.
real() { (cd "$1" && pwd -P); }
expected="[C=$(real "$data/tolvane"),d=$tmp/tools:ro,H=$(real "$home"),Z=$(real "$tmp/root/usr/lib/tolvane/z"):ro]"
[[ "$(screen | tr -d '\n')" == "$expected"* ]] || fail "DOSDRIVES d= did not change D: alone"

echo "ok"
