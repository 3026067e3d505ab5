#!/usr/bin/env python3
"""Turns the 8086 single-instruction tests (gzipped JSON, one file an opcode)
into one plain text fixture the C++ test reads without a JSON parser.

    python3 convert_8086_tests.py <folder of XX.json.gz and metadata.json> <output>

For each opcode file:
    FILE <name> <status> <flags mask>
and for each of its tests:
    T <name>
    B <instruction bytes, hex>
    I <ax bx cx dx cs ss ds es sp bp si di ip flags>
    M <address>:<byte> ...            the memory before
    F <register>=<value> ...          the registers after that changed
    N <address>:<byte> ...            the memory after
Numbers are hexadecimal. The status and mask come from metadata.json: for
a group opcode (XX.R) the entry of its ModRM reg field.
"""
import gzip
import json
import os
import sys

REGS = ["ax", "bx", "cx", "dx", "cs", "ss", "ds", "es", "sp", "bp", "si", "di", "ip", "flags"]


def Metadata_Entry(opcodes, name):
    opcode, _, reg = name.partition(".")
    entry = opcodes.get(opcode, {})
    if reg and "reg" in entry:
        entry = entry["reg"].get(reg, {})
    return entry.get("status", "normal"), entry.get("flags-mask", 0xFFFF)


def Ram(pairs):
    return " ".join("%x:%x" % (address, value) for address, value in pairs)


def main():
    folder, output = sys.argv[1], sys.argv[2]
    opcodes = json.load(open(os.path.join(folder, "metadata.json")))["opcodes"]
    names = sorted(f[: -len(".json.gz")] for f in os.listdir(folder) if f.endswith(".json.gz"))
    lines = []
    for name in names:
        status, mask = Metadata_Entry(opcodes, name)
        lines.append("FILE %s %s %x" % (name, status, mask))
        with gzip.open(os.path.join(folder, name + ".json.gz"), "rt") as f:
            tests = json.load(f)
        for test in tests:
            initial, final = test["initial"], test["final"]
            lines.append("T " + test["name"].replace("\n", " "))
            lines.append("B " + " ".join("%x" % b for b in test["bytes"]))
            lines.append("I " + " ".join("%x" % initial["regs"][r] for r in REGS))
            lines.append("M " + Ram(initial["ram"]))
            lines.append("F " + " ".join("%s=%x" % (r, v) for r, v in final["regs"].items()))
            lines.append("N " + Ram(final["ram"]))
    temporary = output + ".part"
    with open(temporary, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
