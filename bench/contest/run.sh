#!/usr/bin/env bash
# Contest judging against its ideal time, and the time and memory of the standings at scale.
# Usage: bench/contest/run.sh BUILD_DIR [judge|standings]...   (a Release build; MRW_BENCH_SMOKE=1: tiny)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
shift || true
root=$(mktemp -d /tmp/mrw-bench-contest-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
mkdir -p "$HOME"
python3 "$(dirname "$0")/bench.py" "$build/mrw" "$root" "$@"
