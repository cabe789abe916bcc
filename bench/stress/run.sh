#!/usr/bin/env bash
# Stress rounds per second of `mrw stress` against a serial and a fair shell loop (generator, brute force,
# solution) on the same binaries.
# Usage: bench/stress/run.sh BUILD_DIR   (a Release build; MRW_BENCH_SMOKE=1: a few rounds only)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
root=$(mktemp -d /tmp/mrw-bench-stress-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
mkdir -p "$HOME"
python3 "$(dirname "$0")/bench.py" "$build/mrw" "$root"
