#!/usr/bin/env bash
# Lays out a demo folder from the distribution disk and starts TOLVANE there,
# in this terminal.
#   tools/run-demo.sh [BUILD] [--direct [MENU-FILE]]
# The demo folder (BUILD/demo) is drive C:; drive D: is /usr/bin, where the
# demo menu's programs live, and Z: the machine's own drive with COMMAND.COM.
# C:\DOS holds the disk's DOS set, the files BUILD/dos-set.txt names (the
# DOS demo DOSDEMO.BAT and DOSINFO.COM, a real DOS program that runs on the
# machine's own processor, and BOXDEMO.COM, a full-screen DOS text program;
# without nasm the programs are left out).
# The menus (KERLOM.DAT, TOOLS.DAT) and MENUCOLS.DAT are laid out only when
# missing, so changes made in the menu survive the next start; remove
# BUILD/demo to start afresh.
# The demo starts through GO.BAT (TOLVANE, then CHOICES.BAT) under COMMAND, so
# BATCH-mode entries run and come back to the menu; --direct starts
# TOLVANE.EXE alone, with an optional menu file to show.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
go=1
if [ "${1:-}" = "--direct" ]; then go=0; shift; fi

disk="$build/disk"
for f in TOLVANE.EXE DEFAULT.DAT TOOLS.DAT MENUCOLS.DAT GO.BAT; do
  if [ ! -e "$disk/$f" ]; then
    echo "The distribution disk is not built yet: $disk/$f is missing (run: make build)." >&2
    exit 1
  fi
done

demo="$build/demo"
mkdir -p "$demo"
cp -f "$disk/TOLVANE.EXE" "$disk/GO.BAT" "$demo/"
[ -e "$demo/KERLOM.DAT" ] || cp "$disk/DEFAULT.DAT" "$demo/KERLOM.DAT"
for f in TOOLS.DAT MENUCOLS.DAT; do
  [ -e "$demo/$f" ] || cp "$disk/$f" "$demo/$f"
done
mkdir -p "$demo/DOS"
while read -r f; do
  [ -n "$f" ] && cp -f "$disk/$f" "$demo/DOS/"
done < "$build/dos-set.txt"

demo=$(cd "$demo" && pwd)
z=$(cd "$build/z" && pwd)
cd "$demo"
export DOSDRIVES="${DOSDRIVES:-C=$demo,D=/usr/bin:ro,Z=$z:ro}"
if [ "$go" = 1 ] && [ -x "$z/COMMAND.COM" ]; then
  exec "$z/COMMAND.COM" GO.BAT
fi
exec ./TOLVANE.EXE "$@"
