#!/usr/bin/env bash
# Lays out a demo folder from the distribution disk and starts TOLVANE there.
set -eu
build=${1:-build}
disk="$build/disk"
if [ ! -x "$disk/TOLVANE.EXE" ]; then
  echo "TOLVANE is not built yet: $disk/TOLVANE.EXE is missing." >&2
  exit 1
fi
demo="$build/demo"
mkdir -p "$demo"
for f in TOLVANE.EXE GO.BAT MENUCOLS.DAT; do
  [ -e "$disk/$f" ] && cp -f "$disk/$f" "$demo/$f"
done
[ -e "$demo/KERLOM.DAT" ] || { [ -e "$disk/DEFAULT.DAT" ] && cp "$disk/DEFAULT.DAT" "$demo/KERLOM.DAT"; } || true
cd "$demo"
export DOSDRIVES="${DOSDRIVES:-C=$(pwd),Z=$(cd ../z && pwd):ro}"
exec ./TOLVANE.EXE "$@"
