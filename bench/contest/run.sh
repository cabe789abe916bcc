#!/usr/bin/env bash
# Contest judging against its ideal time, and the time and memory of HTML standings.
# Usage: bench/contest/run.sh BUILD_DIR [judge|html]...   (a Release build)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
shift || true
root=$(mktemp -d /tmp/mrw-bench-contest-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
mkdir -p "$HOME"
python3 "$(dirname "$0")/bench.py" "$build/mrw" "$root" "$@"
