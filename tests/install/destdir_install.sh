#!/usr/bin/env bash
# make install into a temporary DESTDIR: every file in place, the programs
# stripped, no build path in any installed file; the installed tolvane
# answers --version and --help (-V, -h) in the GNU form and refuses a wrong
# command line with one line and exit code 2 before anything else; a
# settings file that is no regular file and a drive map without what the
# menu needs are refused with one line; the manual page formats without a
# warning; the installed COMMAND runs a DOS program, and no installed program
# links the Unicorn library (a test-only dependency of the build); make
# uninstall leaves no file and no folder behind.
#   destdir_install.sh SOURCE BUILD
set -u
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
dest=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

make -s -C "$src" install BUILD="$build" DESTDIR="$dest" PREFIX=/usr >"$dest.log" 2>&1 ||
  { cat "$dest.log"; rm -f "$dest.log"; fail "make install"; }
rm -f "$dest.log"
for f in bin/tolvane lib/tolvane/disk/TOLVANE.EXE lib/tolvane/disk/INSTALL.EXE lib/tolvane/disk/GO.BAT \
         lib/tolvane/disk/MENUCOLS.DAT lib/tolvane/disk/DEFAULT.DAT lib/tolvane/disk/TOOLS.DAT \
         lib/tolvane/z/COMMAND.COM libexec/tolvane/MENUTEXT.EXE share/man/man1/tolvane.1 \
         share/man/man1/COMMAND.COM.1 share/man/man1/INSTALL.EXE.1 share/man/man1/MENUTEXT.EXE.1 \
         share/doc/tolvane/copyright share/doc/tolvane/README.md share/doc/tolvane/CHANGELOG \
         share/bash-completion/completions/tolvane; do
  [ -f "$dest/usr/$f" ] || fail "not installed: /usr/$f"
done
while read -r f; do
  [ -z "$f" ] || cmp -s "$build/disk/$f" "$dest/usr/lib/tolvane/disk/DOS/$f" || fail "DOS set: $f not installed"
done < "$build/dos-set.txt"
cmp -s "$src/debian/copyright" "$dest/usr/share/doc/tolvane/copyright" ||
  fail "the installed copyright file is not the package's (debian/copyright)"
grep -q "^License: Expat" "$dest/usr/share/doc/tolvane/copyright" || fail "the copyright file names no licence"
# Small: the whole installed tree within 8 MiB (a sanitizer build, never
# shipped, is some times larger).
if ! grep -q '^SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  size=$(du -sb "$dest/usr" | cut -f1)
  [ "$size" -le $((8 * 1024 * 1024)) ] || fail "the installed tree is $size bytes, more than 8 MiB"
fi
for f in bin/tolvane lib/tolvane/disk/TOLVANE.EXE lib/tolvane/disk/INSTALL.EXE lib/tolvane/z/COMMAND.COM \
         libexec/tolvane/MENUTEXT.EXE; do
  readelf -S "$dest/usr/$f" | grep -qE '\.symtab|\.debug_' && fail "not stripped: /usr/$f"
done
# (A sanitizer build is never shipped: its run time keeps each source's own
# name for its reports.)
if ! grep -q '^SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  found=$(grep -rlF -e "$src" -e "$build" "$dest" 2>/dev/null)
  [ -z "$found" ] || fail "a build path in: $found"
fi
tolvane="$dest/usr/bin/tolvane"

# The processor is part of the programs: nothing installed links or loads
# the Unicorn library, and the installed COMMAND runs a DOS program.
while IFS= read -r -d '' f; do
  cmp -s -n 4 "$f" <(printf '\177ELF') || continue
  readelf -d "$f" | grep -qi 'NEEDED.*unicorn' && fail "${f#"$dest"} links libunicorn"
  grep -qa 'libunicorn' "$f" && fail "${f#"$dest"} names libunicorn"
done < <(find "$dest/usr" -type f -print0)
if [ -f "$build/tests/dos/HELLO.COM" ]; then
  mkdir "$dest/c" && cp "$build/tests/dos/HELLO.COM" "$dest/c/"
  out=$(cd "$dest/c" && env -i PATH=/usr/bin:/bin DOSDRIVES=C="$dest/c" \
        timeout 30 "$dest/usr/lib/tolvane/z/COMMAND.COM" /C HELLO)
  [[ "$out" == *"Hello from DOS"* ]] || fail "the installed COMMAND does not run HELLO.COM: $out"
  rm -rf "$dest/c"
fi

out=$("$tolvane" --version) || fail "--version exit code $?"
[[ "$(printf '%s\n' "$out" | head -1)" =~ ^tolvane\ \(TOLVANE\)\ [0-9]+(\.[0-9]+)+$ ]] ||
  fail "--version is not 'tolvane (TOLVANE) VERSION': $out"
[ "$("$tolvane" -V)" = "$out" ] || fail "-V is not --version"
version=$(sed -n 's/^project(TOLVANE VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$out" = "tolvane (TOLVANE) $version" ] || fail "--version is not the project's version $version: $out"
grep -q "^\.TH TOLVANE 1 .*\"TOLVANE $version\"" "$dest/usr/share/man/man1/tolvane.1" ||
  fail "the manual page does not carry version $version"
grep -q "PREFIX\|@" "$dest/usr/share/man/man1/tolvane.1" && fail "the manual page holds a placeholder"
grep -qF "/usr/lib/tolvane/" "$dest/usr/share/man/man1/tolvane.1" || fail "the manual page names no installed path"
out=$("$tolvane" --help) || fail "--help exit code $?"
[[ "$out" == "Usage: tolvane "* ]] || fail "--help does not start with a usage line"
[ "$("$tolvane" -h)" = "$out" ] || fail "-h is not --help"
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
exprot|unknown command 'exprot'
exprot --frobnicate|--frobnicate
tools extra|unknown command 'tools'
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
DOSDRIVES=Q=/nonexistent/folder|3|DOSDRIVES: drive Q: no folder '/nonexistent/folder'
CASES

# A settings file that is no regular file: refused at once, never waited on.
rm -f "$conf"
mkfifo "$conf"
err=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
      timeout 10 "$tolvane" 2>&1 >/dev/null </dev/null); code=$?
[ "$code" = 2 ] || fail "a FIFO as tolvane.conf: exit code $code: $err"
[ "$err" = "tolvane: $conf: not a regular file" ] || fail "a FIFO as tolvane.conf: $err"
rm -f "$conf"

# Drive maps that leave the menu without its folder or without COMMAND.COM
# on Z: are refused with one line at start, before any terminal is needed.
mkdir -p "$dest/empty"
while IFS='|' read -r drives expect; do
  err=$(env -u COMSPEC HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
        DOSDRIVES="${drives//EMPTY/$dest/empty}" timeout 10 "$tolvane" 2>&1 >/dev/null </dev/null); code=$?
  [ "$code" = 2 ] || fail "DOSDRIVES=$drives: exit code $code: $err"
  [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "DOSDRIVES=$drives: not one line: $err"
  [[ "$err" == "tolvane: DOSDRIVES: "*"$expect"* ]] || fail "DOSDRIVES=$drives: $err"
done <<'CASES'
C=EMPTY|no drive holds the TOLVANE folder
c=EMPTY,D=/usr|no drive holds the TOLVANE folder
Z=EMPTY|holds no COMMAND.COM
Q=EMPTY:bogus|unknown option
CASES
rm -rf "$dest/config" "$dest/home" "$dest/data" "$dest/empty"

# On a new account an export reads the shipped menu and colours and lays out
# nothing; a text to import that is not there is told in the host's words.
for command in export export-colours "export TOOLS.DAT"; do
  out=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
        "$tolvane" $command 2>&1 </dev/null) || fail "tolvane $command on a new account: $out"
  [[ "$out" == "# TOLVANE "* ]] || fail "tolvane $command on a new account: $out"
done
err=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
      "$tolvane" export NOPE.DAT 2>&1 </dev/null)
[ "$err" = "tolvane: no menu file NOPE.DAT in $dest/data/tolvane" ] || fail "export NOPE.DAT: $err"
[ ! -e "$dest/data" ] || fail "an export laid out the folder: $(find "$dest/data")"
err=$(cd "$dest" && env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
      "$tolvane" import nosuch.txt 2>&1 </dev/null); code=$?
[ "$code" = 1 ] && [ "$err" = "tolvane: nosuch.txt: No such file or directory" ] || fail "import nosuch.txt: $code $err"

# The user's folder: laid out small, its TOLVANE.EXE a starter of the
# installed program that replaces a copy an older version left there, and
# follows the installation when it moves; what the user changed stays.
# (A menu file that is not there ends tolvane after the lay-out, before it
# needs a terminal.)
folder="$dest/data/tolvane"
mkdir -p "$folder"
cp "$dest/usr/lib/tolvane/disk/TOLVANE.EXE" "$folder/TOLVANE.EXE"
printf 'REM mine\r\n' > "$folder/GO.BAT"
lay_out() {
  err=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
        "$1" NOPE.DAT 2>&1 </dev/null); code=$?
  [ "$code" = 1 ] && [ "$err" = "tolvane: no menu file NOPE.DAT in $folder" ] || fail "tolvane NOPE.DAT: $code $err"
}
lay_out "$tolvane"
[ "$(du -sk "$folder" | cut -f1)" -lt 64 ] || fail "the laid-out folder is not small: $(du -sh "$folder")"
grep -qxF "exec '$dest/usr/lib/tolvane/disk/TOLVANE.EXE' \"\$@\"" "$folder/TOLVANE.EXE" ||
  fail "TOLVANE.EXE does not start the installed one: $(head -c 300 "$folder/TOLVANE.EXE")"
[ "$(cat "$folder/GO.BAT")" = $'REM mine\r' ] || fail "the user's GO.BAT was replaced"
for f in KERLOM.DAT TOOLS.DAT MENUCOLS.DAT DOS/DOSDEMO.BAT; do [ -f "$folder/$f" ] || fail "not laid out: $f"; done
modes=$(cd "$folder" && stat -c '%a %n' KERLOM.DAT TOOLS.DAT DOS/* | grep -v '^600 [A-Z]*\.[A-Z]*$\|^644 DOS/')
[ -z "$modes" ] || fail "laid out with other modes (menus 600, the DOS set 644): $modes"
mv "$dest/usr" "$dest/moved"
lay_out "$dest/moved/bin/tolvane"
grep -qF "'$dest/moved/lib/tolvane/disk/TOLVANE.EXE'" "$folder/TOLVANE.EXE" || fail "TOLVANE.EXE did not follow the move"
mv "$dest/moved" "$dest/usr"
rm -rf "$dest/data" "$dest/home"

# Bash completion: the subcommands, the options, the menu files of the
# TOLVANE folder (the colour file where a colour scheme goes), the text to
# import, and nothing past a command's last argument.
mkdir -p "$dest/data/tolvane"
touch "$dest/data/tolvane/KERLOM.DAT" "$dest/data/tolvane/TOOLS.DAT" "$dest/data/tolvane/MENUCOLS.DAT" \
      "$dest/usr/bin/menu.txt"
complete_words() {
  (cd "$dest/usr/bin" && XDG_DATA_HOME="$dest/data" bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tolvane
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$dest/usr/share/bash-completion/completions/tolvane" "$@")
}
while IFS='|' read -r words expect; do
  read -r -a w <<<"$words"
  [ "${words: -1}" = " " ] && w+=("")
  got=$(complete_words tolvane "${w[@]}")
  [ "$got" = "$expect" ] || fail "completing 'tolvane $words': '$got', not '$expect'"
done <<'CASES'
ex|export export-colours |
--|--help --version |
T|TOOLS.DAT |
export --w|--with-passwords |
export K|KERLOM.DAT |
M| |
export M| |
export KERLOM.DAT | |
export-colours |MENUCOLS.DAT |
import m|menu.txt |
import menu.txt |KERLOM.DAT TOOLS.DAT |
import menu.txt KERLOM.DAT | |
import-colours menu.txt M|MENUCOLS.DAT |
KERLOM.DAT | |
CASES
rm -rf "$dest/data" "$dest/usr/bin/menu.txt"

# Control bytes of the file reach the terminal escaped.
mkdir -p "$(dirname "$conf")"
printf 'DOSVER=5.0\nX\033]0;T\007Y=1\n' > "$conf"
err=$(env -u DOSDRIVES HOME="$dest/home" XDG_CONFIG_HOME="$dest/config" XDG_DATA_HOME="$dest/data" \
      "$tolvane" 2>&1 >/dev/null </dev/null)
[[ "$err" == *'X\x1B]0;T\x07Y: not a setting'* ]] || fail "the settings' control bytes are not escaped: $err"
[[ "$err" != *$'\033'* && "$err" != *$'\007'* ]] || fail "a control byte of the settings reached the terminal"
rm -rf "$dest/config" "$dest/home"

for page in "$dest"/usr/share/man/man1/*.1; do
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  elif command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
  else
    fail "neither man nor groff is installed"
  fi
  [ -z "$warnings" ] || fail "$(basename "$page") gives warnings: $warnings"
  printf '%s\n' "$rendered" | grep -q "SYNOPSIS" || fail "$(basename "$page") did not format"
  grep -q "@[A-Z_]*@" "$page" && fail "$(basename "$page") holds a placeholder"
done

# The installed programs find their own Z: beside the disk, not the build's:
# a file only the installed z/ holds is seen on Z:.
touch "$dest/usr/lib/tolvane/z/MARK.TXT"
mkdir -p "$dest/c"
out=$(cd "$dest/c" && DOSDRIVES="C=$dest/c" "$dest/usr/lib/tolvane/z/COMMAND.COM" /C "DIR /B Z:\MARK.TXT")
[[ "$out" == *MARK.TXT* ]] || fail "the installed COMMAND.COM's Z: is not its own folder: $out"
rm -rf "$dest/usr/lib/tolvane/z/MARK.TXT" "$dest/c"

make -s -C "$src" uninstall BUILD="$build" DESTDIR="$dest" PREFIX=/usr || fail "make uninstall"
left=$(find "$dest/usr" -mindepth 1)
[ -z "$left" ] || fail "left after uninstall: $left"
echo "ok"
