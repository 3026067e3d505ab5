#!/usr/bin/env bash
# The Debian package, built from a copy of the tree as a distribution would
# (dpkg-buildpackage -us -uc -b), then checked: lintian reports no error, the
# package holds the programs, the manual, the licence as its copyright file,
# the README, the changelog and the DOS set, no file in it names the build's
# folder, its version is the project's, and nothing in it is or needs the
# Unicorn library (a test-only dependency of the build).
#   debian_package.sh SOURCE
# Skips (exit 77) where debhelper is missing, and inside the package's own
# build. The build here leaves out the package's tests (nocheck): they are
# the tests this one runs beside.
set -u
src=$(cd "$1" && pwd)
[ -n "${TOLVANE_PACKAGE_BUILD:-}" ] && { echo "inside the package build: skipped"; exit 77; }
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tree's own files: in a git checkout, those git knows or would take
# (not the build folders it ignores); elsewhere all but the build folders.
mkdir "$work/tolvane"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf -)
else
  (cd "$src" && tar --exclude='./build*' --exclude='./obj-*' --exclude='./debian/tolvane' \
     --exclude='./debian/.debhelper' -cf - .)
fi | tar -xf - -C "$work/tolvane" || fail "cannot copy the tree"

(cd "$work/tolvane" && DEB_BUILD_OPTIONS="nocheck parallel=6" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "dpkg-buildpackage"; }
version=$(sed -n 's/^project(TOLVANE VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb=$(ls "$work"/tolvane_"$version"-*_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package tolvane_${version}-*_*.deb: $(ls "$work")"

errors=$(lintian --no-tag-display-limit "$deb" "$work"/*.changes 2>&1 | grep '^E:')
[ -z "$errors" ] || fail "lintian: $errors"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/tolvane ./usr/lib/tolvane/disk/TOLVANE.EXE ./usr/lib/tolvane/disk/TOOLS.DAT \
         ./usr/lib/tolvane/disk/DOS/DOSDEMO.BAT ./usr/lib/tolvane/z/COMMAND.COM ./usr/lib/tolvane/MENUTEXT.EXE \
         ./usr/share/man/man1/tolvane.1.gz ./usr/share/doc/tolvane/copyright \
         ./usr/share/doc/tolvane/README.md ./usr/share/doc/tolvane/changelog.gz \
         ./usr/share/bash-completion/completions/tolvane; do
  printf '%s\n' "$contents" | grep -qxF "$f" || fail "not in the package: $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "Depends has no shared library dependency: $depends"
[[ "$(dpkg-deb -f "$deb" Suggests)" == *dosbox* ]] || fail "dosbox is not suggested"
for field in Depends Recommends Suggests Built-Using; do
  [[ "$(dpkg-deb -f "$deb" "$field")" != *unicorn* ]] || fail "$field names Unicorn: $(dpkg-deb -f "$deb" "$field")"
done
printf '%s\n' "$contents" | grep -qi unicorn && fail "a Unicorn file in the package"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
grep -q "MIT\|Expat" "$work/root/usr/share/doc/tolvane/copyright" || fail "the copyright file holds no licence"
[ "$("$work/root/usr/bin/tolvane" --version)" = "tolvane (TOLVANE) $version" ] || fail "--version is not $version"
# No installed program links or loads the Unicorn library.
while IFS= read -r -d '' f; do
  cmp -s -n 4 "$f" <(printf '\177ELF') || continue
  readelf -d "$f" | grep -qi 'NEEDED.*unicorn' && fail "${f#"$work/root"} links libunicorn"
  grep -qa 'libunicorn' "$f" && fail "${f#"$work/root"} names libunicorn"
done < <(find "$work/root" -type f -print0)
# The installed COMMAND runs a DOS program on the machine's own processor.
if [ -f "$src/tests/dos/hello.asm" ] && command -v nasm >/dev/null; then
  mkdir "$work/c"
  nasm -f bin -o "$work/c/HELLO.COM" "$src/tests/dos/hello.asm" || fail "nasm hello.asm"
  out=$(cd "$work/c" && env -i PATH=/usr/bin:/bin DOSDRIVES=C="$work/c" \
        timeout 30 "$work/root/usr/lib/tolvane/z/COMMAND.COM" /C HELLO)
  [[ "$out" == *"Hello from DOS"* ]] || fail "the installed COMMAND does not run HELLO.COM: $out"
fi
found=$(grep -rlF "$work/tolvane" "$work/root")
[ -z "$found" ] || fail "a build path in: $found"
echo "ok"
