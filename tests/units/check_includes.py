#!/usr/bin/env python3
"""Checks every include under a source folder against the graph of the units.

    check_includes.py UNITS_TXT SRC_DIR

UNITS_TXT is what CMake writes (build/units.txt): a line
`unit NAME FOLDER public USES... private USES...` per unit, then the
private headers and the host headers. An include is refused when it climbs
out of its folder (`..`), names a unit the including unit does not use,
names another unit's private header (`*_internal.h` or one listed), names
in a public header a private header or a unit that the unit uses only
privately (what a public header includes, its users would), or, in a unit
that does not reach the host, names a host interface (POSIX, the terminal
library, host streams). A source file outside every unit's folder is
refused too, so a new folder gets its place in the graph first.
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def read_graph(path):
    units, private_headers, host_headers = {}, set(), []
    with open(path, encoding='utf-8') as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            if words[0] == 'unit':
                name, folder = words[1], words[2]
                rest = words[3:]
                split = rest.index('private')
                units[name] = {'folder': folder, 'public': rest[1:split], 'private': rest[split + 1:]}
            elif words[0] == 'private_header':
                private_headers.add(words[1])
            elif words[0] == 'host_header':
                host_headers.append(re.compile(words[1]))
    return units, private_headers, host_headers


def passed_on(units):
    """The units each unit's public headers may include: itself and what it
    uses publicly, with what those pass on in turn."""
    out = {}

    def walk(name, seen=()):
        if name not in out:
            if name in seen:
                raise SystemExit(f'the units use each other in a circle: {" -> ".join(seen + (name,))}')
            if name not in units:
                raise SystemExit(f'{seen[-1]} uses {name}, which is no unit')
            found = {name}
            for use in units[name]['public']:
                found |= walk(use, seen + (name,))
            out[name] = found
        return out[name]

    for name in units:
        walk(name)
    return out


def reachable(units, exported):
    """The units each unit may include: itself, what it uses, and what
    those pass on through their public uses (as the libraries link)."""
    reach = {}
    for name, unit in units.items():
        out = {name}
        for use in unit['public'] + unit['private']:
            if use not in units:
                raise SystemExit(f'unit {name} uses {use}, which is no unit')
            out |= exported[use]
        reach[name] = out
    return reach


def owner(path, units):
    """The unit whose folder holds `path` (relative to src/), the deepest one."""
    best = None
    for name, unit in units.items():
        folder = unit['folder']
        if path.startswith(folder + '/') and (best is None or len(folder) > len(units[best]['folder'])):
            best = name
    return best


def is_public_header(path, private_headers):
    return path.endswith(('.h', '.hpp')) and not is_private(path, private_headers)


def is_private(header, private_headers):
    return header.endswith('_internal.h') or header in private_headers


def check(graph_path, src):
    units, private_headers, host_headers = read_graph(graph_path)
    exported = passed_on(units)
    reach = reachable(units, exported)
    faults = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, file)
            path = os.path.relpath(full, src).replace(os.sep, '/')
            unit = owner(path, units)
            if unit is None:
                faults.append(f'{path}: lies in no unit\'s folder')
                continue
            with open(full, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    fault = check_include(unit, path, match.group(1), match.group(2),
                                          units, reach, private_headers, host_headers, src)
                    if not fault and is_public_header(path, private_headers):
                        fault = check_public_include(unit, match.group(2), units, exported, private_headers)
                    if fault:
                        faults.append(f'{path}:{number}: {match.group(2)}: {fault}')
    return faults


def check_include(unit, path, bracket, header, units, reach, private_headers, host_headers, src):
    if '..' in header.split('/'):
        return 'climbs out of its folder'
    target = owner(header, units)
    if target is None:
        if bracket == '"':
            if '/' in header or not os.path.exists(os.path.join(src, os.path.dirname(path), header)):
                return 'is no header of a unit'
            return None
        if 'host' not in reach[unit] and any(p.fullmatch(header) for p in host_headers):
            return f'is a host interface, and {unit} lies above the machine'
        return None
    if target not in reach[unit]:
        return f'{unit} does not use {target}'
    if target != unit and is_private(header, private_headers):
        return f'is private to {target}'
    return None


def check_public_include(unit, header, units, exported, private_headers):
    """What a public header may include beyond the rest: nothing its users
    could not include themselves."""
    target = owner(header, units)
    if target == unit and is_private(header, private_headers):
        return f'a public header of {unit} names its private header'
    if target and target not in exported[unit]:
        return f'a public header of {unit} names {target}, which {unit} uses privately'
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    faults = check(sys.argv[1], sys.argv[2])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
