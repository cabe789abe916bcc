"""Figures for judging; prints each with its baseline and the ratio."""
import os, select, shutil, signal, statistics, subprocess, sys, time, json

mrw, root = sys.argv[1], sys.argv[2]
# MRW_BENCH_SMOKE=1: tiny sizes, so that the tests can check the benchmark still runs.
SMOKE = os.environ.get("MRW_BENCH_SMOKE") == "1"
SAMPLES, RUNS, LIMIT_SAMPLES, ENDLESS, STOPS = (10, 1, 2, 2, 1) if SMOKE else (400, 5, 20, 8, 5)
APLUSB = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;printf(\"%lld\\n\",a+b);}\n"
# Prints 1 MiB: 65,536 lines of 16 bytes, the same for every input.
BIG = ("#include <cstdio>\n#include <cstring>\nstatic char out[1 << 20];\n"
       "int main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;"
       "for(int i=0;i<65536;i++)std::snprintf(out+16*i,17,\"%015d\\n\",i);"
       "fwrite(out,1,sizeof out,stdout);}\n")
BIG_SAMPLES = 4 if SMOKE else 100
LOOP = "int main(){volatile unsigned long x=0;for(;;)x++;}\n"


def project(name, source, samples, threads=8, tl="1.00", answer=None):
    d = os.path.join(root, name)
    os.makedirs(d)
    with open(os.path.join(d, name + ".cpp"), "w") as f:
        f.write(source)
    for i in range(1, samples + 1):
        with open(os.path.join(d, f"{i}.in"), "w") as f:
            f.write(f"{i} {2 * i}\n")
        with open(os.path.join(d, f"{i}.out"), "w") as f:
            f.write(answer if answer is not None else f"{3 * i}\n")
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


def turns(big, one, samples, runs=1 if SMOKE else 25):
    """Each turn times mrw and the floor on both projects one after the other; the median over the turns
    of each turn's tN - t1 is taken, so a drift of the machine's speed meanwhile cancels out."""
    mine, low = [], []
    for _ in range(runs):
        t = {}
        for d, n in ((big, samples), (one, 1)):
            t["m", n] = timed([mrw, "judge"], d, runs=1)
            t["f", n] = timed([floor, os.path.join(d, os.path.basename(d) + ".exe"), d, str(n), "8"], d, runs=1)
        mine.append(t["m", samples] - t["m", 1])
        low.append(t["f", samples] - t["f", 1])
    med = statistics.median
    return med(mine) / (samples - 1), med(low) / (samples - 1)


per_mrw, per_floor = turns(d400, d1, SAMPLES)
print(f"one more sample: mrw {per_mrw * 1e3:.3f} ms, floor {per_floor * 1e3:.3f} ms "
      f"((t{SAMPLES} - t1) / {SAMPLES - 1}); ratio {per_mrw / per_floor:.2f}x (target <= 1.25x)")

# The same with an output of 1 MiB per sample: reading it through the pipe and comparing it with the answer.
big_answer = "".join(f"{i:015d}\n" for i in range(65536))
dbig = project("big", BIG, BIG_SAMPLES, answer=big_answer)
dbig1 = project("big1", BIG, 1, answer=big_answer)
for d, n in ((dbig, BIG_SAMPLES), (dbig1, 1)):
    subprocess.run([mrw, "judge"], cwd=d, stdout=subprocess.DEVNULL, check=True)
    got = subprocess.run([floor, os.path.join(d, os.path.basename(d) + ".exe"), d, str(n), "8"],
                         capture_output=True, text=True, check=True).stdout.strip()
    assert got == str(n), f"floor harness matched {got} of {n} big outputs"
    with open(os.path.join(d, ".mrw", "history.json")) as f:
        verdicts = {p["Verdict"] for p in json.load(f)[-1]["points"]}
    assert verdicts == {"AC"}, f"mrw judged the big outputs {verdicts}"
big_mrw, big_floor = turns(dbig, dbig1, BIG_SAMPLES, runs=1 if SMOKE else 15)
print(f"one more sample, 1 MiB output: mrw {big_mrw * 1e3:.3f} ms, floor {big_floor * 1e3:.3f} ms "
      f"((t{BIG_SAMPLES} - t1) / {BIG_SAMPLES - 1}); ratio {big_mrw / big_floor:.2f}x (target <= 1.25x)")

# 2. Kill latency: WallMS of a TLE run minus the limit, median over 20 runs.
dl = project("loop", LOOP, LIMIT_SAMPLES, threads=1, tl="0.20")
subprocess.run([mrw, "judge"], cwd=dl, stdout=subprocess.DEVNULL)
with open(os.path.join(dl, ".mrw", "history.json")) as f:
    points = json.load(f)[-1]["points"]
over = [p["WallMS"] - 200 for p in points if p["Verdict"] == "TLE"]
print(f"kill latency at the limit: median {statistics.median(over):.0f} ms over {len(over)} runs (target <= 5 ms)")

# 3. Ctrl+C latency with 8 endless samples, until no process of the run is left: the run's processes
# (mrw and everything below it) are each watched through a pidfd, which turns readable as it ends, so
# the figure is the stop's own and not the period of a poll.
def descendants(root_pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def spinning():
    """The endless programs running now, by their process name (a compile's command lines name spin.exe too)."""
    return subprocess.run(["pgrep", "-x", "spin.exe"], capture_output=True, text=True).stdout.split()


dc = project("spin", LOOP, ENDLESS, threads=8, tl="60")
lat, program_lat, watched = [], [], []
for _ in range(STOPS):
    p = subprocess.Popen([mrw, "judge"], cwd=dc, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Setting up: until every endless program runs (polled; this wait is not timed).
    deadline = time.time() + 30
    while time.time() < deadline and len(set(spinning()) & set(map(str, descendants(p.pid)))) < ENDLESS:
        time.sleep(0.01)
    fds, programs = [], set()
    running = set(spinning())
    for pid in descendants(p.pid):
        try:
            fds.append(os.pidfd_open(pid))
        except ProcessLookupError:
            continue
        if str(pid) in running:
            programs.add(fds[-1])
    poller = select.poll()
    for fd in fds:
        poller.register(fd, select.POLLIN)
    t = time.perf_counter()
    p.send_signal(signal.SIGINT)
    left, give_up, programs_left = len(fds), time.time() + 30, len(programs)
    while left and time.time() < give_up:
        for fd, _ in poller.poll(1000):
            poller.unregister(fd)
            left -= 1
            if fd in programs:
                programs_left -= 1
                if programs_left == 0:
                    program_lat.append(time.perf_counter() - t)
    lat.append(time.perf_counter() - t)
    assert left == 0, f"{left} processes of the run were still there 30 s after Ctrl+C"
    watched.append(len(fds))
    for fd in fds:
        os.close(fd)
    p.wait()
    assert not spinning(), "a program of the run outlived it"
print(f"Ctrl+C until no process is left: median {statistics.median(lat) * 1e3:.1f} ms, the {ENDLESS} programs "
      f"gone after {statistics.median(program_lat) * 1e3:.1f} ms (the run's {int(statistics.median(watched))} "
      f"processes, each watched through a pidfd; target <= 100 ms)")
