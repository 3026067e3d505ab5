#!/usr/bin/env bash
# make install into a temporary DESTDIR: the installed tolvane answers
# --version and --help in the GNU form and refuses an unknown option with one
# line and exit code 2; the manual page formats without a warning; make
# uninstall leaves no file behind.
#   destdir_install.sh SOURCE BUILD
set -u
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

make -s -C "$src" install BUILD="$build" DESTDIR="$dest" PREFIX=/usr >"$dest.log" 2>&1 ||
  { cat "$dest.log"; rm -f "$dest.log"; fail "make install"; }
rm -f "$dest.log"
for f in bin/tolvane lib/tolvane/disk/TOLVANE.EXE lib/tolvane/disk/INSTALL.EXE lib/tolvane/disk/GO.BAT \
         lib/tolvane/disk/MENUCOLS.DAT lib/tolvane/disk/DEFAULT.DAT lib/tolvane/z/COMMAND.COM \
         lib/tolvane/MENUTEXT.EXE share/man/man1/tolvane.1; do
  [ -f "$dest/usr/$f" ] || fail "not installed: /usr/$f"
done
tolvane="$dest/usr/bin/tolvane"

out=$("$tolvane" --version) || fail "--version exit code $?"
[[ "$(printf '%s\n' "$out" | head -1)" =~ ^tolvane\ \(TOLVANE\)\ [0-9]+(\.[0-9]+)+$ ]] ||
  fail "--version is not 'tolvane (TOLVANE) VERSION': $out"
out=$("$tolvane" --help) || fail "--help exit code $?"
[[ "$out" == "Usage: tolvane "* ]] || fail "--help does not start with a usage line"
for word in --help --version --with-passwords export import export-colours import-colours; do
  printf '%s\n' "$out" | grep -q -- "$word" || fail "--help does not mention $word"
done

# Wrong command lines: one line on standard error, nothing on standard
# output, exit code 2.
while IFS='|' read -r args expect; do
  read -r -a words <<<"$args"
  out=$(HOME="$dest/nohome" "$tolvane" "${words[@]}" 2>"$dest/err"); code=$?
  err=$(cat "$dest/err")
  [ "$code" = 2 ] || fail "tolvane $args: exit code $code"
  [ -z "$out" ] || fail "tolvane $args: wrote to standard output: $out"
  [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "tolvane $args: not one line: $err"
  [[ "$err" == "tolvane: "*"$expect"* ]] || fail "tolvane $args: $err"
done <<'CASES'
--frobnicate|--frobnicate
-x export|-x
import|text file is missing
import a b c|too many arguments
export a b|too many arguments
import --with-passwords a|--with-passwords
A.DAT B.DAT|too many arguments
menus/A.DAT|without '/'
CASES
rm -f "$dest/err"
[ ! -e "$dest/nohome" ] || fail "a wrong command line laid out a folder"

# The settings file: each malformed line is one message naming the file, the
# line and the variable, exit code 2, and nothing is laid out.
conf="$dest/config/tolvane/tolvane.conf"
mkdir -p "$dest/config/tolvane" "$dest/home"
while IFS='|' read -r text line variable; do
  printf '# settings\nDOSVER=5.0\n%s\n' "$text" > "$conf"
  err=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
        "$tolvane" 2>&1 >/dev/null </dev/null); code=$?
  [ "$code" = 2 ] || fail "settings '$text': exit code $code"
  [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "settings '$text': not one line: $err"
  [[ "$err" == "tolvane: $conf:$line: $variable"* ]] || fail "settings '$text': $err"
  [ ! -e "$dest/data" ] || fail "settings '$text': the folder was laid out"
done <<'CASES'
DOSEMS=lots|3|DOSEMS
DOSVIDEO=purple|3|DOSVIDEO
DOSCOLOUR=mono|3|DOSCOLOUR
just words|3|just words
CASES
# Control bytes of the file reach the terminal escaped.
printf 'DOSVER=5.0\nX\033]0;T\007Y=1\n' > "$conf"
err=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
      "$tolvane" 2>&1 >/dev/null </dev/null)
[[ "$err" == *'X\x1B]0;T\x07Y: not a setting'* ]] || fail "the settings' control bytes are not escaped: $err"
[[ "$err" != *$'\033'* && "$err" != *$'\007'* ]] || fail "a control byte of the settings reached the terminal"
rm -rf "$dest/config" "$dest/home"

page="$dest/usr/share/man/man1/tolvane.1"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
elif command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
else
  fail "neither man nor groff is installed"
fi
[ -z "$warnings" ] || fail "the manual page gives warnings: $warnings"
printf '%s\n' "$rendered" | grep -q "SYNOPSIS" || fail "the manual page did not format"

# The installed programs find their own Z: beside the disk, not the build's:
# a file only the installed z/ holds is seen on Z:.
touch "$dest/usr/lib/tolvane/z/MARK.TXT"
mkdir -p "$dest/c"
out=$(cd "$dest/c" && DOSDRIVES="C=$dest/c" "$dest/usr/lib/tolvane/z/COMMAND.COM" /C "DIR /B Z:\MARK.TXT")
[[ "$out" == *MARK.TXT* ]] || fail "the installed COMMAND.COM's Z: is not its own folder: $out"
rm -rf "$dest/usr/lib/tolvane/z/MARK.TXT" "$dest/c"

make -s -C "$src" uninstall BUILD="$build" DESTDIR="$dest" PREFIX=/usr || fail "make uninstall"
left=$(find "$dest" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstall: $left"
echo "ok"
