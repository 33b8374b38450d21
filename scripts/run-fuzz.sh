#!/usr/bin/env bash
# Runs every libFuzzer target in a build folder for a bounded time on the project's seed corpus.
# Seeds live in tests/fuzz/<target>/ (made by the project), a target's dictionary, if it has one, in
# tests/fuzz/<target>.dict; new inputs go to a scratch folder.
set -euo pipefail
build=$1
seconds=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
count=0
for exe in "$build"/*_fuzz; do
  name=$(basename "$exe")
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  seeds="$root/tests/fuzz/$name"
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  dict=()
  [ -f "$seeds.dict" ] && dict=(-dict="$seeds.dict")
  echo "fuzz: $name for ${seconds}s"
  "$exe" -max_total_time="$seconds" -print_final_stats=0 -rss_limit_mb=2048 -artifact_prefix="$work/" \
    "${dict[@]}" "${args[@]}" \
    >"$work.log" 2>&1 || { cat "$work.log" | tail -60; echo "fuzz: $name FAILED"; exit 1; }
  count=$((count + 1))
done
echo "fuzz: $count targets ran clean"
