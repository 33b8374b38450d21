#!/usr/bin/env bash
# Runs every benchmark program of a Release build, then prints one table of the jobs measured
# against a peer: our time, the peer's time, the ratio (ours / peer), the goal and whether it is
# met. The programs report those jobs as SUMMARY lines (bench/bench_summary.h).
set -euo pipefail
build=$1
shopt -s nullglob
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for exe in "$build"/bench/*_bench; do
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2 | tee -a "$summary" | { grep -v '^SUMMARY' || true; }
done
echo
echo "== summary (ratio = our time / the peer's time, measured in the same run)"
grep '^SUMMARY' "$summary" | awk -F'\t' '
  BEGIN {
    printf "%-40s %10s  %-20s %10s %7s %6s  %s\n", "job", "ours ms", "peer", "peer ms", "ratio",
           "goal", "met"
  }
  {
    ratio = ($5 > 0) ? $3 / $5 : 0
    goal = $6 + 0
    met = (goal > 0) ? ((ratio <= goal) ? "yes" : "NO") : "-"
    goalText = (goal > 0) ? sprintf("%.2f", goal) : "-"
    printf "%-40s %10.2f  %-20s %10.2f %7.2f %6s  %s\n", $2, $3, $4, $5, ratio, goalText, met
  }'
