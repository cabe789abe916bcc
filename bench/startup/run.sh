#!/usr/bin/env bash
# Start-up time of `mrw version` against a C++ iostream hello-world built with the same flags.
# Usage: bench/startup/run.sh BUILD_DIR   (a Release build; MRW_BENCH_SMOKE=1 for a few runs only)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
home=$(mktemp -d /tmp/mrw-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
# Ten rounds of each in turn, so that both see the same machine when its speed drifts.
rounds=10 warmup=5 runs=100
[ "${MRW_BENCH_SMOKE:-}" = 1 ] && rounds=1 warmup=3 runs=10
# MRW_BENCH_BEFORE=<another build's mrw>: its start-up too, in the same run.
before=()
[ -n "${MRW_BENCH_BEFORE:-}" ] && before=(-n before "$MRW_BENCH_BEFORE version")
for i in $(seq "$rounds"); do
    HOME="$home" hyperfine -N --warmup $warmup --runs $runs --export-json "$home/round-$i.json" \
        -n hello "$build/bench/bench_hello" -n "mrw version" "$build/mrw version" "${before[@]}" >/dev/null
done
python3 - "$home"/round-*.json <<'PY'
import json, statistics, sys
times = {}
for f in sys.argv[1:]:
    for x in json.load(open(f))["results"]:
        times.setdefault(x["command"], []).extend(x["times"])
med = {k: statistics.median(v) * 1e3 for k, v in times.items()}
h, m = med["hello"], med["mrw version"]
print(f"hello-world median: {h:.3f} ms")
print(f"mrw version median: {m:.3f} ms")
print(f"ratio: {m / h:.2f}x (target: within 1.5x)")
if "before" in med:
    print(f"before: mrw version median {med['before']:.3f} ms, ratio {med['before'] / h:.2f}x")
PY
