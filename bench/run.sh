#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark programs of the build and the whole-process
# scripts (bench/*/run.sh). Usage: bench/run.sh [build folder]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export KEEPSAKE_HOME="$home"

for program in "$build"/bench/*/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
for script in "$here"/*/run.sh; do
  [ -f "$script" ] || continue
  echo "== $script"
  bash "$script" "$build"
done
