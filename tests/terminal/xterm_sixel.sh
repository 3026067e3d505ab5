#!/usr/bin/env bash
# GFXDEMO.COM in a real xterm started with -ti vt340 (on a virtual X server):
# the terminal's answers choose sixel by themselves, the picture is one sixel
# image at 4:3 in the cells of the window's own size, its colours those of
# the adapter (the top left pixel colour 32, full red; the square white),
# and the end of the program gives the terminal back. What xterm was sent
# is logged by script(1) between the two. Skips (77) without xterm, Xvfb,
# script or nasm.
set -u
. "$(dirname "$0")/lib/tmux.sh"
use_build "${1:-build}"
for p in xterm Xvfb script python3; do command -v $p >/dev/null || { echo "no $p: skipped"; exit 77; }; done
[ -e "$disk/GFXDEMO.COM" ] || { echo "GFXDEMO.COM is not built (no nasm): skipped"; exit 77; }
need "$build/z/COMMAND.COM"

work=$(temp_dir)
copy_disk "$work" GFXDEMO.COM
log="$test_tmp/typescript"

# A display of our own: Xvfb picks a free number and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$test_tmp/display" >/dev/null 2>&1 &
xvfb=$!
at_exit "kill $xvfb 2>/dev/null"
for _ in $(seq 50); do [ -s "$test_tmp/display" ] && break; sleep 0.1; done
[ -s "$test_tmp/display" ] || fail "Xvfb did not start"
display=":$(cat "$test_tmp/display")"

# The program runs three seconds and is then ended by SIGTERM, as a user's kill would.
inner="cd $work && exec timeout -s TERM 3 env DOSDRIVES=C=$work,Z=$build/z:ro $build/z/COMMAND.COM /C GFXDEMO.COM"
DISPLAY=$display timeout 30 xterm -ti vt340 -geometry 80x25 -e script -q -c "$inner" "$log" >/dev/null 2>&1
[ -s "$log" ] || fail "nothing was logged"

python3 - "$log" <<'PY' || fail "the sixel image is not the picture"
import re, sys
data = open(sys.argv[1], 'rb').read()
num = re.compile(r'\d+')

def decode(body):
    m = re.match(r'"1;1;(\d+);(\d+)', body)
    assert m, "no raster attributes"
    w, h = int(m.group(1)), int(m.group(2))
    regs, colour, x, y, pixels = {}, 0, 0, 0, {}
    i = m.end()
    while i < len(body):
        c = body[i]
        if c == '#':
            n = num.match(body, i + 1); colour = int(n.group()); i = n.end()
            if i < len(body) and body[i] == ';':
                parts = re.match(r';2;(\d+);(\d+);(\d+)', body[i:]); regs[colour] = tuple(map(int, parts.groups())); i += parts.end()
        elif c == '$': x = 0; i += 1
        elif c == '-': x = 0; y += 6; i += 1
        else:
            rep = 1
            if c == '!':
                n = num.match(body, i + 1); rep = int(n.group()); i = n.end(); c = body[i]
            bits = ord(c) - 63
            for k in range(rep):
                for b in range(6):
                    if bits >> b & 1: pixels[(x + k, y + b)] = regs[colour]
            x += rep; i += 1
    return w, h, pixels

images, at = [], 0
while (start := data.find(b'\x1bP', at)) >= 0:
    end = data.index(b'\x1b\\', start)
    images.append(decode(data[data.index(b'q', start) + 1:end].decode()))
    at = end
assert images, "no sixel image: the terminal's answers did not choose sixel"
# The first image is the whole picture, 4:3 within a pixel's rounding of
# whole cells; the square may come in a later one, the cells it changed
# (a slow build sends the first frame before the program draws it).
w, h, pixels = images[0]
assert abs(w * 3 - h * 4) <= 3 * 8 * 3, (w, h)
assert len(pixels) == w * h, ("pixels drawn", len(pixels), w * h)
assert pixels[(0, 0)] == (100, 0, 0), pixels[(0, 0)]
assert any((100, 100, 100) in set(p.values()) for _, _, p in images), "no white"
PY
grep -qa $'\e\\[?1049l' "$log" || fail "the terminal's alternate screen was not left"
echo "ok"
