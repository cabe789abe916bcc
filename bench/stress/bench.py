"""Stress rounds per second: `mrw stress` against two shell loops on the same three programs.

The serial loop is the classic one (generator, brute force, solution, then `cmp`); the fair loop is the
best a shell does with the same work: the brute force and the solution started side by side, their
outputs compared by a shell built-in. Both print their rate and mrw's ratio to it.
"""
import os, statistics, subprocess, sys, time

mrw, root = sys.argv[1], sys.argv[2]
# MRW_BENCH_SMOKE=1: tiny sizes, so that the tests can check the benchmark still runs.
SMOKE = os.environ.get("MRW_BENCH_SMOKE") == "1"
GEN = ("#include <cstdio>\n#include <random>\n"
       "int main(){std::random_device rd;std::mt19937 g(rd());printf(\"%u %u\\n\",g()%1000,g()%1000);}\n")
SUM = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;printf(\"%lld\\n\",a+b);}\n"
# Stop at the first difference, as mrw does.
SERIAL = ('for ((i = 1; i <= {n}; i++)); do ./gen.exe > in.txt; ./brute.exe < in.txt > ans.txt; '
          './p.exe < in.txt > out.txt; cmp -s ans.txt out.txt || {{ echo "differs in round $i"; exit 1; }}; done')
FAIR = ('for ((i = 1; i <= {n}; i++)); do ./gen.exe > in.txt; ./brute.exe < in.txt > ans.txt & '
        './p.exe < in.txt > out.txt; wait; read -rd "" a < ans.txt; read -rd "" b < out.txt; '
        '[[ $a == "$b" ]] || {{ echo "differs in round $i"; exit 1; }}; done')
# MRW_BENCH_BEFORE=<another build's mrw>: its rate too, in the same run.
BEFORE = os.environ.get("MRW_BENCH_BEFORE", "")
SMALL, LARGE, RUNS = (0, 10, 1) if SMOKE else (20, 520, 5)

d = os.path.join(root, "p")
os.makedirs(d)
for name, text in (("gen.cpp", GEN), ("brute.cpp", SUM), ("p.cpp", SUM)):
    with open(os.path.join(d, name), "w") as f:
        f.write(text)
subprocess.run([mrw, "init"], cwd=d, check=True, stdout=subprocess.DEVNULL)

# The shell loops get the programs mrw builds: the helpers without optimisation, the solution with -O2.
base = os.path.join(root, "base")
os.makedirs(base)
for src, exe, opt in (("gen.cpp", "gen.exe", "-O0"), ("brute.cpp", "brute.exe", "-O0"), ("p.cpp", "p.exe", "-O2")):
    subprocess.run(["g++", "-std=c++17", opt, os.path.join(d, src), "-o", os.path.join(base, exe), "-g"], check=True)


def timed(cmd, cwd):
    t = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def rates(commands):
    """Rounds per second of each command from the difference of a short and a long run, so that start-up
    and compiles cancel; the commands take turns in every repetition, so that a change of load meanwhile
    reaches all of them alike."""
    seen = {name: [] for name in commands}
    for _ in range(RUNS):
        for name, cmd_for in commands.items():
            # A smoke run times the long run alone, compiles included.
            small = timed(cmd_for(SMALL), d) if SMALL else 0
            large = timed(cmd_for(LARGE), d)
            seen[name].append((LARGE - SMALL) / (large - small))
    return {name: statistics.median(r) for name, r in seen.items()}


commands = {
    "mrw": lambda n: [mrw, "stress", str(n)],
    "serial": lambda n: ["bash", "-c", f"cd {base} && " + SERIAL.format(n=n)],
    "fair": lambda n: ["bash", "-c", f"cd {base} && " + FAIR.format(n=n)],
}
if BEFORE:
    commands["before"] = lambda n: [BEFORE, "stress", str(n)]
r = rates(commands)
print(f"stress rounds per second, {LARGE - SMALL} rounds of three programs of ~1 ms:")
print(f"  mrw stress: {r['mrw']:.0f}/s")
print(f"  serial loop (generator, brute, solution, cmp): {r['serial']:.0f}/s; ratio {r['mrw'] / r['serial']:.2f}x")
print(f"  fair loop (brute and solution side by side, compared by a shell built-in): {r['fair']:.0f}/s; "
      f"ratio {r['mrw'] / r['fair']:.2f}x (target >= 1.5x)")
if BEFORE:
    print(f"  before ({BEFORE}): {r['before']:.0f}/s; against the serial loop {r['before'] / r['serial']:.2f}x, "
          f"against the fair loop {r['before'] / r['fair']:.2f}x")
