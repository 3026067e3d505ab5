#!/usr/bin/env bash
# Runs every benchmark built under bench/ and prints what each measured.
set -eu
build=${1:-build}
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "No benchmarks are built yet."
