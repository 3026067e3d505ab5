#!/usr/bin/env bash
# The Debian packages, built from a copy of the tree as a distribution would
# (dpkg-buildpackage -S, then -us -uc -b), then checked: lintian -EvIL
# +pedantic reports nothing that is not overridden with its reason; tolvane
# holds the programs, the manual pages, the copyright file, the README and
# the changelogs, tolvane-data (Architecture: all) the disk's data and the
# DOS set; the relations and fields a maintainer looks for are there; no
# file names the build's folder; the version is the project's; and nothing
# in them is or needs the Unicorn library (a test-only dependency of the
# build).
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
# A repository of the copy, so that what the builds leave can be told from
# what .gitignore covers.
(cd "$work/tolvane" && git init -q && git add -A) || fail "cannot make a repository of the copy"

version=$(sed -n 's/^project(TOLVANE VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
# The source package, from the tree alone (no orig tarball), without the
# build folders.
(cd "$work/tolvane" && dpkg-buildpackage -us -uc -S) >"$work/source.log" 2>&1 ||
  { tail -20 "$work/source.log"; fail "dpkg-buildpackage -S"; }
[ -f "$work/tolvane_$version.dsc" ] || fail "no source package tolvane_$version.dsc: $(ls "$work")"
leaked=$(tar -tf "$work/tolvane_$version.tar.xz" | grep -E '^tolvane/(build|obj-|debian/(tmp|tolvane|tolvane-data|\.debhelper)/)' | head -3)
[ -z "$leaked" ] || fail "build outputs in the source package: $leaked"

(cd "$work/tolvane" && DEB_BUILD_OPTIONS="nocheck parallel=6" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "dpkg-buildpackage"; }
deb="$work/tolvane_${version}_$(dpkg --print-architecture).deb"
data="$work/tolvane-data_${version}_all.deb"
[ -f "$deb" ] && [ -f "$data" ] || fail "no packages tolvane and tolvane-data of $version: $(ls "$work")"
left=$(cd "$work/tolvane" && git status --porcelain | grep '^??')
[ -z "$left" ] || fail "the package builds left files .gitignore does not cover: $left"

# Nothing a maintainer would have to explain: every tag lintian gives is
# overridden with its reason.
listing=$(dpkg-deb -c "$deb")
data_listing=$(dpkg-deb -c "$data")
tags=$(lintian -EvIL +pedantic --tag-display-limit 0 "$work"/tolvane_"$version"_*.changes 2>&1 |
       grep -E '^[EWIXP]: ')
[ -z "$tags" ] || fail "lintian: $tags"

contents=$(printf '%s\n%s\n' "$listing" "$data_listing" | awk '{print $6}')
for f in ./usr/bin/tolvane ./usr/lib/tolvane/disk/TOLVANE.EXE ./usr/lib/tolvane/disk/TOOLS.DAT \
         ./usr/lib/tolvane/disk/DOS/DOSDEMO.BAT ./usr/lib/tolvane/z/COMMAND.COM ./usr/libexec/tolvane/MENUTEXT.EXE \
         ./usr/share/man/man1/tolvane.1.gz ./usr/share/man/man1/COMMAND.COM.1.gz \
         ./usr/share/man/man1/INSTALL.EXE.1.gz ./usr/share/man/man1/MENUTEXT.EXE.1.gz \
         ./usr/share/doc/tolvane/copyright ./usr/share/doc/tolvane/README.md.gz \
         ./usr/share/doc/tolvane/changelog.gz \
         ./usr/share/doc/tolvane-data/copyright ./usr/share/bash-completion/completions/tolvane; do
  printf '%s\n' "$contents" | grep -qxF "$f" || fail "not in the packages: $f"
done
# The project's CHANGELOG beside the package's changelog (compressed once
# it is over 4 KiB).
printf '%s\n' "$contents" | grep -qE '^\./usr/share/doc/tolvane/CHANGELOG(\.gz)?$' || fail "not in the packages: CHANGELOG"
# The disk's data is tolvane-data's alone, its programs tolvane's.
for f in GO.BAT MENUCOLS.DAT DEFAULT.DAT TOOLS.DAT DOS/DOSINFO.COM; do
  printf '%s\n' "$data_listing" | grep -q " ./usr/lib/tolvane/disk/$f\$" || fail "tolvane-data does not hold $f"
  printf '%s\n' "$listing" | grep -q " ./usr/lib/tolvane/disk/$f\$" && fail "tolvane holds the data file $f"
done
printf '%s\n' "$data_listing" | grep -q '\.EXE$' && fail "tolvane-data holds a program"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "Depends has no shared library dependency: $depends"
[[ "$depends" == *libstdc++6* ]] || fail "the programs do not link the shared C++ run time: $depends"
[[ "$depends" == *"tolvane-data (= $version)"* ]] || fail "tolvane does not depend on its data: $depends"
[[ "$depends" != *less* && "$depends" != *procps* ]] || fail "what only demo entries run is a Depends: $depends"
[[ "$(dpkg-deb -f "$deb" Recommends)" == *less*procps* ]] || fail "less and procps are not recommended"
[ "$(dpkg-deb -f "$data" Architecture)" = all ] || fail "tolvane-data is not Architecture: all"
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "no Homepage field"
[[ "$(dpkg-deb -f "$deb" Maintainer)" != *example.org* ]] || fail "the Maintainer is a placeholder"
[[ "$(dpkg-deb -f "$deb" Suggests)" == *dosbox* ]] || fail "dosbox is not suggested"
for field in Depends Recommends Suggests Built-Using; do
  [[ "$(dpkg-deb -f "$deb" "$field")" != *unicorn* ]] || fail "$field names Unicorn: $(dpkg-deb -f "$deb" "$field")"
done
printf '%s\n' "$contents" | grep -qi unicorn && fail "a Unicorn file in the package"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$data" "$work/root"
cmp -s "$src/debian/copyright" "$work/root/usr/share/doc/tolvane/copyright" || fail "the copyright file is not debian/copyright"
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
