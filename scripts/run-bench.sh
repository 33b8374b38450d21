#!/usr/bin/env bash
# Runs every benchmark program of a Release build.
set -euo pipefail
build=$1
shopt -s nullglob
for exe in "$build"/bench/*_bench; do
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2
done
