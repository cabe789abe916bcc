"""Figures for contests: judging time against its ideal, and the standings at scale against their floor.

Usage: bench.py MRW ROOT [judge|standings]...   (both parts without a part name)
ROOT is an empty scratch folder; HOME must point into it.
"""
import concurrent.futures, json, os, random, re, shutil, statistics, subprocess, sys, time

mrw, root = sys.argv[1], sys.argv[2]
parts = sys.argv[3:] or ["judge", "standings"]
# MRW_BENCH_SMOKE=1: tiny sizes, so that the tests can check the benchmark still runs.
SMOKE = os.environ.get("MRW_BENCH_SMOKE") == "1"
# MRW_BENCH_BEFORE=<another build's mrw>: its standings figures too, on the same files in the same run.
BEFORE = os.environ.get("MRW_BENCH_BEFORE", "")
contests = os.path.join(os.environ["HOME"], ".mrwprofile", "contests")

# Spins about 50 ms of wall-clock time, then answers twice its input.
SPIN = r"""#include <cstdio>
#include <ctime>
// %(who)s
static double now() { timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
int main() { long long n; if (scanf("%%lld", &n) != 1) return 1; double start = now();
  volatile unsigned long x = 0; while (now() - start < 0.05) x++; printf("%%lld\n", 2 * n); }
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def judge_part(players=30, problems=4, tests=20):
    if SMOKE:
        players, problems, tests = 2, 1, 2
    up = os.path.join(root, "up")
    for p in range(1, problems + 1):
        for t in range(1, tests + 1):
            write(f"{up}/data/p{p}/{t}.in", f"{p * 100 + t}\n")
            write(f"{up}/data/p{p}/{t}.ans", f"{2 * (p * 100 + t)}\n")
    sources = []
    for i in range(1, players + 1):
        for p in range(1, problems + 1):
            path = f"{up}/source/player{i:02d}/p{p}.cpp"
            write(path, SPIN % {"who": f"player{i:02d} p{p}"})
            sources.append(path)
    subprocess.run([mrw, "contest", "add", up, "bench"], check=True, stdout=subprocess.DEVNULL)

    # The same compiles as the judge's, as many at once as it runs, each timed on its own; done before and
    # after the judging and averaged, so a machine whose load changes meanwhile skews the ideal less.
    exe_dir = os.path.join(root, "exe")
    os.makedirs(exe_dir)

    def compile_all(workers):
        def one(i_src):
            i, src = i_src
            t = time.perf_counter()
            subprocess.run(["g++", "-std=c++17", "-O2", src, "-o", os.path.join(exe_dir, f"{i}.exe"), "-g"],
                           check=True)
            return time.perf_counter() - t

        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            return sum(pool.map(one, enumerate(sources)))

    # The judge's worker count: gui_judge_parallel is unset, so processors - 1 in 1..8.
    workers = min(max((os.cpu_count() or 1) - 1, 1), 8)
    before = compile_all(workers)
    t0 = time.perf_counter()
    out = subprocess.run([mrw, "contest", "judge", "bench"], check=True, capture_output=True, text=True).stdout
    wall = time.perf_counter() - t0
    judged = int(re.search(r"(\d+) 并发", out).group(1))
    if judged != workers:
        print(f"  (the judge ran {judged} workers, the compiles before it {workers})")
        workers = judged
    compiles = (before + compile_all(workers)) / 2
    with open(os.path.join(contests, "bench", "result.json")) as f:
        result = json.load(f)
    runs = [t["time_ms"] / 1000 for r in result["results"] for t in (r.get("tests") or [])]
    verdicts = {t["verdict"] for r in result["results"] for t in (r.get("tests") or [])}
    ideal = (compiles + sum(runs)) / workers
    print(f"contest judge, {players} players x {problems} problems x {tests} tests of ~50 ms, {workers} workers "
          f"(verdicts {'/'.join(sorted(verdicts))}):")
    print(f"  wall {wall:.2f} s; compiles {compiles:.1f} s + runs {sum(runs):.1f} s over {workers} workers = "
          f"ideal {ideal:.2f} s; ratio {wall / ideal:.3f}x (target <= 1.25x)")


def contest_files(folder, players, problems, tests, seed=1):
    """A judged contest in our own file forms, written result by result (a 400 MB result never lies whole
    in memory here either): half the problems scored by four subtasks of every mode, 3 % failed compiles."""
    rnd = random.Random(seed)
    names = [f"P{p:02d}" for p in range(1, problems + 1)]
    people = [f"player{i:05d}" for i in range(1, players + 1)]
    cfg_problems = []
    per = max(tests // 4, 1)
    for p, name in enumerate(names):
        prob = {"name": name, "title": name, "time_ms": 1000, "mem_mb": 256,
                "tests": [{"id": str(t), "subtask": -1, "score": 5} for t in range(1, tests + 1)], "subtasks": None}
        if p % 2 == 0:
            ids = [str(t) for t in range(1, tests + 1)]
            prob["subtasks"] = [{"name": f"S{k + 1}", "score": 25, "mode": mode, "tests": ids[k * per:k * per + per]}
                                for k, mode in enumerate(["all", "any", "sum", "all"])]
        cfg_problems.append(prob)
    cfg = {"name": os.path.basename(folder), "imported_at": "2024-01-01 00:00:00", "source_dir": "/nowhere",
           "problems": cfg_problems, "players": [{"name": n} for n in people],
           "sources": [{"player": n, "problem": p, "path": f"source/{n}/{p}.cpp"} for n in people for p in names]}
    write(os.path.join(folder, "contest.json"), json.dumps(cfg, indent=2) + "\n")

    def indent(text, by):
        return text.replace("\n", "\n" + " " * by)

    with open(os.path.join(folder, "result.json"), "w") as f:
        f.write('{\n  "contest_name": %s,\n  "judged_at": "2024-01-01 00:00:01",\n  "problems": %s,\n  "results": [' %
                (json.dumps(cfg["name"]), indent(json.dumps(names, indent=2), 2)))
        first = True
        for n in people:
            skill = rnd.random()
            for prob in cfg_problems:
                if rnd.random() < 0.03:
                    res = {"player": n, "problem": prob["name"], "score": 0,
                           "compile_log": f"{prob['name']}.cpp:3:1: error: expected ';'", "compile_ok": False,
                           "subtasks": None}
                else:
                    outs = []
                    for t in prob["tests"]:
                        v = "AC" if rnd.random() < skill else rnd.choice(["WA", "TLE", "RE", "MLE"])
                        outs.append({"id": t["id"], "verdict": v, "time_ms": rnd.randint(0, 900), "mem_mb": 3.5})
                    by_id = {o["id"]: o for o in outs}
                    subs, score = None, 0
                    if prob["subtasks"]:
                        subs = []
                        for s in prob["subtasks"]:
                            listed = [by_id[i] for i in s["tests"]]
                            k = sum(o["verdict"] == "AC" for o in listed)
                            if s["mode"] == "any":
                                awarded, passed = (s["score"], True) if k else (0, False)
                            elif s["mode"] == "sum":
                                awarded, passed = k * s["score"] / len(listed), k == len(listed)
                            else:
                                awarded, passed = (s["score"], True) if k == len(listed) else (0, False)
                            score += awarded
                            subs.append({"name": s["name"], "score": s["score"], "awarded": awarded,
                                         "mode": s["mode"], "passed": passed, "tests": listed})
                    else:
                        score = sum(t["score"] for t in prob["tests"] if by_id[t["id"]]["verdict"] == "AC")
                    res = {"player": n, "problem": prob["name"], "score": score, "compile_ok": True,
                           "subtasks": subs, "tests": outs}
                f.write(("" if first else ",") + "\n    " + indent(json.dumps(res, indent=2), 4))
                first = False
        f.write("\n  ]\n}\n")
    return os.path.getsize(os.path.join(folder, "result.json")) / 2**20


def measure(commands, repeat):
    """Median wall time and largest peak memory (MB) of each named command over repeat runs, taken in
    turns so that a change of load meanwhile reaches all of them alike. Each run is started by a small
    launcher, so that its peak is its own (not this Python process's, inherited at fork)."""
    launcher = os.path.join(os.path.dirname(mrw), "bench", "bench_run_measured")
    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    for _ in range(repeat):
        for name, cmd in commands.items():
            done = subprocess.run([launcher] + cmd, capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit(f"{' '.join(cmd)} failed: status {done.returncode}\n{done.stderr}")
            seconds, kib = done.stdout.split()
            times[name].append(float(seconds))
            peaks[name].append(int(kib) / 1024)
    return {name: (statistics.median(times[name]), max(peaks[name])) for name in commands}


def standings_part():
    """The terminal table and the HTML page of a judged contest, at two sizes ten times apart, beside the
    floor: the same result.json through the same JSON reader, keeping nothing. Then the smaller one's
    terminal table again with the larger contest in the same profile, which a look-up by name must not read."""
    sizes = [(20, 3, 4), (200, 3, 4)] if SMOKE else [(1000, 10, 20), (10000, 10, 20)]
    floor_exe = os.path.join(os.path.dirname(mrw), "bench", "bench_json_floor")
    figures, folders, alone = [], [], {}
    for players, problems, tests in sizes:
        name = f"standings-{players}"
        folder = os.path.join(contests, name)
        folders.append(folder)
        size_mb = contest_files(folder, players, problems, tests)
        html = os.path.join(root, name + ".html")
        result = os.path.join(folder, "result.json")
        commands = {"term": [mrw, "contest", "rank", name], "html": [mrw, "contest", "rank", name, "-w", html],
                    "floor": [floor_exe, result], "floor recursive": [floor_exe, result, "recursive"]}
        if BEFORE:
            commands["before term"] = [BEFORE, "contest", "rank", name]
            commands["before html"] = [BEFORE, "contest", "rank", name, "-w", html + ".before"]
        if len(folders) > 1:
            # The first contest's table, now beside this one, in the same turns.
            first = os.path.basename(folders[0])
            commands["first beside"] = [mrw, "contest", "rank", first]
            if BEFORE:
                commands["before first beside"] = [BEFORE, "contest", "rank", first]
        m = measure(commands, 1 if SMOKE else 9 if players <= 1000 else 3)
        (t_term, m_term), (t_html, m_html), (t_floor, m_floor) = m["term"], m["html"], m["floor"]
        t_rec = m["floor recursive"][0]
        if len(folders) == 1:
            alone = m
        print(f"standings, {players} players x {problems} problems x {tests} tests (result.json {size_mb:.1f} MB):")
        print(f"  terminal table: median {t_term * 1e3:.0f} ms, peak memory {m_term:.1f} MB")
        print(f"  table + HTML ({os.path.getsize(html) / 2**20:.1f} MB): median {t_html * 1e3:.0f} ms, "
              f"peak memory {m_html:.1f} MB")
        print(f"  floor, result.json through the same JSON reader keeping nothing: median {t_floor * 1e3:.0f} ms, "
              f"peak memory {m_floor:.1f} MB; terminal table {t_term / t_floor:.2f}x, HTML {t_html / t_floor:.2f}x")
        print(f"  floor in the standings' reading mode (recursive, not iterative): median {t_rec * 1e3:.0f} ms; "
              f"terminal table {t_term / t_rec:.2f}x, HTML {t_html / t_rec:.2f}x")
        if BEFORE:
            (b_term, bm_term), (b_html, bm_html) = m["before term"], m["before html"]
            print(f"  before ({BEFORE}): terminal table: median {b_term * 1e3:.0f} ms, peak memory {bm_term:.1f} MB; "
                  f"table + HTML: median {b_html * 1e3:.0f} ms, peak memory {bm_html:.1f} MB")
        if len(folders) > 1:
            t_beside = m["first beside"][0]
            line = (f"  beside a contest of 10x the players: the {sizes[0][0]}-player terminal table median "
                    f"{t_beside * 1e3:.0f} ms (alone {alone['term'][0] * 1e3:.0f} ms)")
            if BEFORE:
                line += (f"; before: {m['before first beside'][0] * 1e3:.0f} ms "
                         f"(alone {alone['before term'][0] * 1e3:.0f} ms)")
            print(line)
        figures.append((t_term, m_term, t_html, m_html))
        for page in (html, html + ".before"):
            if os.path.exists(page):
                os.remove(page)
    for folder in folders:
        shutil.rmtree(folder)
    (a, am, b, bm), (c, cm, d, dm) = figures
    print(f"  10x the players: terminal table {c / a:.1f}x the time and {cm / am:.1f}x the peak memory, "
          f"HTML {d / b:.1f}x and {dm / bm:.1f}x (linear growth: about 10x, the memory less for its fixed part)")
    print(f"targets at {sizes[0][0]} players: terminal table and HTML each <= 200 ms, <= 1.4x the floor and "
          f"<= 128 MB peak")


for part in parts:
    {"judge": judge_part, "standings": standings_part}[part]()
