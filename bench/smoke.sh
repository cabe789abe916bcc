#!/usr/bin/env bash
# A benchmark's smoke run: it must succeed and print each named figure; its numbers are not judged.
# Usage: smoke.sh [--figure REGEX]... -- COMMAND [ARGS]...
set -uo pipefail
figures=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  [ "$1" = "--figure" ] || { echo "smoke.sh: unknown option $1" >&2; exit 2; }
  figures+=("$2")
  shift 2
done
shift
out=$(MRW_BENCH_SMOKE=1 "$@" 2>&1)
code=$?
printf '%s\n' "$out"
if [ $code -ne 0 ]; then
  echo "smoke.sh: the benchmark failed with exit code $code" >&2
  exit 1
fi
for f in "${figures[@]}"; do
  if ! grep -Eq -- "$f" <<<"$out"; then
    echo "smoke.sh: no line matches: $f" >&2
    exit 1
  fi
done
