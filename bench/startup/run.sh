#!/usr/bin/env bash
# Start-up time of `mrw version` against a C++ iostream hello-world built with the same flags.
# Usage: bench/startup/run.sh BUILD_DIR   (a Release build; MRW_BENCH_SMOKE=1 for a few runs only)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
home=$(mktemp -d /tmp/mrw-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
json="$home/startup.json"
warmup=50 runs=1000
[ "${MRW_BENCH_SMOKE:-}" = 1 ] && warmup=3 runs=10
# MRW_BENCH_BEFORE=<another build's mrw>: its start-up too, in the same run.
before=()
[ -n "${MRW_BENCH_BEFORE:-}" ] && before=(-n before "$MRW_BENCH_BEFORE version")
HOME="$home" hyperfine -N --warmup $warmup --runs $runs --export-json "$json" \
    -n hello "$build/bench/bench_hello" -n "mrw version" "$build/mrw version" "${before[@]}" >/dev/null
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
h, m = r["hello"]["median"] * 1e3, r["mrw version"]["median"] * 1e3
print(f"hello-world median: {h:.3f} ms")
print(f"mrw version median: {m:.3f} ms")
print(f"ratio: {m / h:.2f}x (target: within 1.5x)")
if "before" in r:
    b = r["before"]["median"] * 1e3
    print(f"before: mrw version median {b:.3f} ms, ratio {b / h:.2f}x")
PY
