#!/usr/bin/env bash
# Judging overhead, kill latency at the time limit, and Ctrl+C latency of `mrw judge`.
# Usage: bench/judge/run.sh BUILD_DIR   (a Release build)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
mrw="$build/mrw"
root=$(mktemp -d /tmp/mrw-bench-judge-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
mkdir -p "$HOME"
python3 "$(dirname "$0")/bench.py" "$mrw" "$root"
