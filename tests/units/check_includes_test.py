#!/usr/bin/env python3
"""The include check refuses each kind of wrong-way include, on a small tree
of units laid out in a temporary folder, and lets the right ones through."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

GRAPH = """\
unit host host public private
unit x86 machine/x86 public private
unit machine machine public private host x86
unit toolkit toolkit public machine private
unit menu programs/menu public toolkit machine private
unit editors programs/editors public menu toolkit machine private
unit launch programs/launch public menu toolkit machine private
unit shell programs/shell public editors launch menu toolkit machine private
unit cli cli public private host
private_header machine/dos_state.h
host_header unistd.h
host_header sys/.*
host_header iostream
"""

HEADERS = ['host/files.h', 'machine/dos.h', 'machine/x86/x86.h', 'machine/dos_state.h', 'machine/rt_internal.h',
           'toolkit/toolkit.h', 'programs/menu/menu_file.h', 'programs/editors/titles.h',
           'programs/launch/launcher.h', 'programs/shell/main_loop.h', 'cli/folders.h']

# (file the include is in, the include line, the fault expected or None)
CASES = [
    ('programs/shell/new.cpp', '#include "../../host/files.h"', 'climbs out'),
    ('programs/shell/new.cpp', '#include "host/files.h"', 'shell does not use host'),
    ('programs/shell/new.cpp', '#include "machine/rt_internal.h"', 'private to machine'),
    ('programs/shell/new.cpp', '#include "machine/dos_state.h"', 'private to machine'),
    ('programs/shell/new.cpp', '#include <unistd.h>', 'host interface'),
    ('programs/shell/new.cpp', '#  include <sys/stat.h>', 'host interface'),
    ('toolkit/new.cpp', '#include <iostream>', 'host interface'),
    ('toolkit/new.cpp', '#include "host/files.h"', 'toolkit does not use host'),
    ('programs/menu/new.cpp', '#include "programs/shell/main_loop.h"', 'menu does not use shell'),
    ('programs/launch/new.cpp', '#include "programs/editors/titles.h"', 'launch does not use editors'),
    ('programs/menu/new.cpp', '#include "titles.h"', 'no header of a unit'),
    ('programs/menu/new.cpp', '#include "programs/other.h"', 'no header of a unit'),
    ('newunit/new.cpp', '#include <string>', 'in no unit'),
    ('machine/new.h', '#include "host/files.h"', 'machine uses privately'),
    ('machine/new.h', '#include "machine/rt_internal.h"', 'names its private header'),
    ('programs/shell/new.h', '#include "host/files.h"', 'shell does not use host'),
    # A unit nested in another's folder is a unit of its own, both ways.
    ('machine/x86/new.cpp', '#include "machine/dos.h"', 'x86 does not use machine'),
    ('machine/x86/new.cpp', '#include <unistd.h>', 'host interface'),
    ('toolkit/new.cpp', '#include "machine/x86/x86.h"', 'toolkit does not use x86'),
    # The right ones.
    ('programs/shell/new.cpp', '#include "programs/menu/menu_file.h"', None),
    ('programs/shell/new.cpp', '#include "machine/dos.h"', None),
    ('programs/shell/new.cpp', '#include <string>', None),
    ('programs/launch/new.cpp', '#include "toolkit/toolkit.h"', None),
    ('machine/new.cpp', '#include "host/files.h"', None),
    ('machine/new.cpp', '#include "machine/x86/x86.h"', None),
    ('machine/x86/new.cpp', '#include "x86.h"', None),
    ('machine/new.cpp', '#include "machine/rt_internal.h"', None),
    ('machine/new.cpp', '#include <unistd.h>', None),
    ('machine/new_internal.h', '#include "host/files.h"', None),
    ('machine/dos_state.h', '#include "host/files.h"', None),
    ('programs/launch/new.h', '#include "programs/menu/menu_file.h"', None),
    ('cli/new.cpp', '#include "folders.h"', None),
    ('cli/new.cpp', '#include <sys/stat.h>', None),
]


def run_case(file, line):
    with tempfile.TemporaryDirectory() as top:
        src = os.path.join(top, 'src')
        for header in HEADERS:
            os.makedirs(os.path.join(src, os.path.dirname(header)), exist_ok=True)
            open(os.path.join(src, header), 'w').close()
        os.makedirs(os.path.join(src, os.path.dirname(file)), exist_ok=True)
        with open(os.path.join(src, file), 'w') as f:
            f.write('// a new file\n' + line + '\n')
        graph = os.path.join(top, 'units.txt')
        with open(graph, 'w') as f:
            f.write(GRAPH)
        return check_includes.check(graph, src)


def main():
    failed = 0
    for file, line, expected in CASES:
        faults = run_case(file, line)
        if expected is None:
            ok = not faults
        else:
            ok = len(faults) == 1 and expected in faults[0] and faults[0].startswith(file)
        if not ok:
            failed += 1
            print(f'FAIL {file}: {line}: expected {expected or "no fault"}, got {faults}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
