#!/usr/bin/env bash
# The window's first paint beside a bare Qt window's: the time from exec to the first changed pixels at the
# window's centre (paint_probe), on one Xvfb display with openbox, each start with a fresh HOME, the two
# taken in turns so both see the same machine. Medians in milliseconds.
# Usage: bench/startup/paint.sh BUILD_DIR   (a Release build; MRW_BENCH_SMOKE=1 for a few starts only)
set -euo pipefail
build=$(realpath "${1:-build/bench}")
work=$(mktemp -d /tmp/mrw-bench-paint-XXXXXX)
xpid="" wmpid=""
cleanup() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
rounds=30 warmup=2
[ "${MRW_BENCH_SMOKE:-}" = 1 ] && rounds=2 warmup=1

# A display of its own: the lowest free number from 90 on.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
xpid=$!
export DISPLAY=":$n"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wmpid=$!
probe="$build/bench/bench_paint_probe"
"$probe" --wait-wm
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
one() {  # NAME COMMAND...: one start with a fresh HOME; appends "painted mapped" to $work/NAME
    local name=$1 home
    shift
    home=$(mktemp -d "$work/home-XXXXXX")
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" "$probe" "$@" >>"$work/$name"
    rm -rf "$home"
}
before=()
[ -n "${MRW_BENCH_BEFORE:-}" ] && before=("$MRW_BENCH_BEFORE")
for i in $(seq $((warmup + rounds))); do
    [ "$i" -eq $((warmup + 1)) ] && rm -f "$work/mrw" "$work/bare" "$work/before"
    one mrw "$build/mrw" gui
    one bare "$build/bench/bench_bare_window"
    [ ${#before[@]} -gt 0 ] && one before "${before[0]}" gui
done
python3 - "$work" <<'PY'
import os, statistics, sys
work = sys.argv[1]
def med(name, col=0):
    rows = [l.split() for l in open(os.path.join(work, name)) if l.strip()]
    return statistics.median(float(r[col]) for r in rows)
w, b = med("mrw"), med("bare")
print(f"window first paint: {w:.0f} ms, bare Qt window: {b:.0f} ms")
print(f"first paint ratio: {w / b:.2f}x (target: within 1.5x); mapped after {med('mrw', 1):.0f} ms and {med('bare', 1):.0f} ms")
if os.path.exists(os.path.join(work, "before")):
    print(f"before: window first paint {med('before'):.0f} ms, ratio {med('before') / b:.2f}x")
PY
