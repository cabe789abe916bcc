"""Figures for judging; prints each with its baseline and the ratio."""
import os, shutil, signal, statistics, subprocess, sys, time, json

mrw, root = sys.argv[1], sys.argv[2]
# MRW_BENCH_SMOKE=1: tiny sizes, so that the tests can check the benchmark still runs.
SMOKE = os.environ.get("MRW_BENCH_SMOKE") == "1"
SAMPLES, RUNS, LIMIT_SAMPLES, ENDLESS, STOPS = (10, 1, 2, 2, 1) if SMOKE else (400, 5, 20, 8, 5)
APLUSB = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;printf(\"%lld\\n\",a+b);}\n"
LOOP = "int main(){volatile unsigned long x=0;for(;;)x++;}\n"


def project(name, source, samples, threads=8, tl="1.00"):
    d = os.path.join(root, name)
    os.makedirs(d)
    with open(os.path.join(d, name + ".cpp"), "w") as f:
        f.write(source)
    for i in range(1, samples + 1):
        with open(os.path.join(d, f"{i}.in"), "w") as f:
            f.write(f"{i} {2 * i}\n")
        with open(os.path.join(d, f"{i}.out"), "w") as f:
            f.write(f"{3 * i}\n")
    subprocess.run([mrw, "init"], cwd=d, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([mrw, "config", "threads", str(threads)], cwd=d, stdout=subprocess.DEVNULL)
    subprocess.run([mrw, "config", "time", tl], cwd=d, stdout=subprocess.DEVNULL)
    return d


def timed(cmd, cwd, runs=RUNS):
    best = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, shell=isinstance(cmd, str))
        best.append(time.perf_counter() - t)
    return statistics.median(best)


# 1. Overhead against compiling and running the same files with xargs -P8 and cmp.
d400 = project("sum400", APLUSB, SAMPLES)
d1 = project("sum1", APLUSB, 1)
t400 = timed([mrw, "judge"], d400)
t1 = timed([mrw, "judge"], d1)
base = ("g++ -std=c++17 -O2 sum400.cpp -o sum400.exe -g && ls *.in | sed 's/\\.in$//' | "
        "xargs -P8 -I{} sh -c './sum400.exe < {}.in > /tmp/$$.{}.o; cmp -s /tmp/$$.{}.o {}.out; rm -f /tmp/$$.{}.o'")
tb = timed(base, d400)
print(f"judge {SAMPLES} samples, 8 workers: {t400 * 1e3:.0f} ms; compile + xargs -P8 + cmp: {tb * 1e3:.0f} ms; "
      f"ratio {t400 / tb:.2f}x (target <= 1.2x)")

# The cost of one more sample, (tN - t1) / (N - 1), against its floor: a small C harness running the same
# program on the same files from 8 threads (posix_spawn in a group of its own, wait4 with rusage, output
# through a pipe compared in memory). The two are measured in turns, so both see the same machine.
floor = os.path.join(root, "floor")
subprocess.run(["gcc", "-O2", "-pthread", os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor.c"),
                "-o", floor], check=True)
for d, n in ((d400, SAMPLES), (d1, 1)):
    got = subprocess.run([floor, os.path.join(d, os.path.basename(d) + ".exe"), d, str(n), "8"],
                         capture_output=True, text=True, check=True).stdout.strip()
    assert got == str(n), f"floor harness matched {got} of {n}"


def turns(runs=1 if SMOKE else 25):
    """Each turn times mrw and the floor on both projects one after the other; the median over the turns
    of each turn's tN - t1 is taken, so a drift of the machine's speed meanwhile cancels out."""
    mine, low = [], []
    for _ in range(runs):
        t = {}
        for d, n in ((d400, SAMPLES), (d1, 1)):
            t["m", n] = timed([mrw, "judge"], d, runs=1)
            t["f", n] = timed([floor, os.path.join(d, os.path.basename(d) + ".exe"), d, str(n), "8"], d, runs=1)
        mine.append(t["m", SAMPLES] - t["m", 1])
        low.append(t["f", SAMPLES] - t["f", 1])
    med = statistics.median
    return med(mine) / (SAMPLES - 1), med(low) / (SAMPLES - 1)


per_mrw, per_floor = turns()
print(f"one more sample: mrw {per_mrw * 1e3:.3f} ms, floor {per_floor * 1e3:.3f} ms "
      f"((t{SAMPLES} - t1) / {SAMPLES - 1}); ratio {per_mrw / per_floor:.2f}x (target <= 1.25x)")

# 2. Kill latency: WallMS of a TLE run minus the limit, median over 20 runs.
dl = project("loop", LOOP, LIMIT_SAMPLES, threads=1, tl="0.20")
subprocess.run([mrw, "judge"], cwd=dl, stdout=subprocess.DEVNULL)
with open(os.path.join(dl, ".mrw", "history.json")) as f:
    points = json.load(f)[-1]["points"]
over = [p["WallMS"] - 200 for p in points if p["Verdict"] == "TLE"]
print(f"kill latency at the limit: median {statistics.median(over):.0f} ms over {len(over)} runs (target <= 5 ms)")

# 3. Ctrl+C latency with 8 endless samples, until no process of the run is left.
dc = project("spin", LOOP, ENDLESS, threads=8, tl="60")
lat = []
for _ in range(STOPS):
    p = subprocess.Popen([mrw, "judge"], cwd=dc, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 30
    while time.time() < deadline:
        out = subprocess.run(["pgrep", "-f", "spin.exe"], capture_output=True, text=True).stdout.split()
        if len(out) >= ENDLESS:
            break
        time.sleep(0.01)
    t = time.perf_counter()
    p.send_signal(signal.SIGINT)
    while True:
        alive = subprocess.run(["pgrep", "-f", "spin.exe"], capture_output=True).returncode == 0
        if p.poll() is not None and not alive:
            break
        time.sleep(0.001)
    lat.append(time.perf_counter() - t)
print(f"Ctrl+C until no process is left: median {statistics.median(lat) * 1e3:.0f} ms (target <= 100 ms)")
