"""Stress rounds per second: `mrw stress` against the classic shell loop on the same three programs."""
import os, statistics, subprocess, sys, time

mrw, root = sys.argv[1], sys.argv[2]
GEN = ("#include <cstdio>\n#include <random>\n"
       "int main(){std::random_device rd;std::mt19937 g(rd());printf(\"%u %u\\n\",g()%1000,g()%1000);}\n")
SUM = "#include <cstdio>\nint main(){long long a,b;if(scanf(\"%lld %lld\",&a,&b)!=2)return 1;printf(\"%lld\\n\",a+b);}\n"
# The classic loop: generate, run both, compare, stop at the first difference.
LOOP = ('for ((i = 1; i <= {n}; i++)); do ./gen.exe > in.txt; ./brute.exe < in.txt > ans.txt; '
        './p.exe < in.txt > out.txt; cmp -s ans.txt out.txt || {{ echo "differs in round $i"; exit 1; }}; done')
SMALL, LARGE, RUNS = 20, 520, 5

d = os.path.join(root, "p")
os.makedirs(d)
for name, text in (("gen.cpp", GEN), ("brute.cpp", SUM), ("p.cpp", SUM)):
    with open(os.path.join(d, name), "w") as f:
        f.write(text)
subprocess.run([mrw, "init"], cwd=d, check=True, stdout=subprocess.DEVNULL)

# The shell loop gets the programs mrw builds: the helpers without optimisation, the solution with -O2.
base = os.path.join(root, "base")
os.makedirs(base)
for src, exe, opt in (("gen.cpp", "gen.exe", "-O0"), ("brute.cpp", "brute.exe", "-O0"), ("p.cpp", "p.exe", "-O2")):
    subprocess.run(["g++", "-std=c++17", opt, os.path.join(d, src), "-o", os.path.join(base, exe), "-g"], check=True)


def timed(cmd, cwd):
    t = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def rate(cmd_for):
    """Rounds per second from the difference of a short and a long run: start-up and compiles cancel."""
    rates = []
    for _ in range(RUNS):
        small, large = timed(cmd_for(SMALL), d), timed(cmd_for(LARGE), d)
        rates.append((LARGE - SMALL) / (large - small))
    return statistics.median(rates)


mrw_rate = rate(lambda n: [mrw, "stress", str(n)])
shell_rate = rate(lambda n: ["bash", "-c", f"cd {base} && " + LOOP.format(n=n)])
print(f"stress rounds per second: mrw {mrw_rate:.0f}/s; bash loop with cmp {shell_rate:.0f}/s; "
      f"ratio {mrw_rate / shell_rate:.2f}x (target >= 1.5x)")
